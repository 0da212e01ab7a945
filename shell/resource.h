// Resource and command identifiers, shared by the code and res/pelno.rc.
// One number may name resources of different kinds (109: the class name
// string, the menu and the accelerator table).
#ifndef PELNO_RESOURCE_H
#define PELNO_RESOURCE_H

#define IDD_MAIN                101
#define IDS_TITLE               103
#define IDD_ABOUT               103
#define IDM_HELP_ABOUT          104
#define IDM_FILE_EXIT           105
#define IDI_MAIN                107
#define IDI_MAIN_SMALL          108
#define IDR_MAIN                109

// Roll buttons: IDC_ROLL_1D6 + n - 1 rolls n dice.
#define IDC_ROLL_1D6            1001
#define IDC_ROLL_2D6            1002
#define IDC_ROLL_3D6            1003
#define IDC_ROLL_4D6            1004
#define IDC_ROLL_5D6            1005

// The main dialog's result field and the About box's labels. IDOK,
// IDCANCEL (also the picture in both dialogs) and IDCLOSE (the main
// dialog's Close button) are the platform's own.
#ifndef IDC_STATIC
#define IDC_STATIC              (-1)
#endif

#endif
