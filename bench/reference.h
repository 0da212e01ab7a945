// Identifiers of the reference programs; the button and the text share
// Pelno's numbers so one driver clicks all of them. The reference dialog's
// own number is none of Pelno's, whose resources some variants carry too.
#ifndef PELNO_REFERENCE_H
#define PELNO_REFERENCE_H

#define IDD_REFERENCE           120
#define IDC_REFERENCE_BUTTON    1005
#define IDC_REFERENCE_TEXT      (-1)
#define IDR_REFERENCE_MENU      109   // the flashing floor's class menu

// The reference dialog with one part of Pelno's dialog (reference_parts.rc).
#define IDD_PART_MENU           121
#define IDD_PART_CONTROLS       122
#define IDD_PART_PICTURE        123
#define IDD_PART_STYLES         124

#ifndef RC_INVOKED
#include <windows.h>
INT_PTR CALLBACK ReferenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
#endif

#endif
