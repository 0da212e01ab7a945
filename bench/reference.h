// Identifiers of the reference programs; the button and the text share
// Pelno's numbers so one driver clicks all three.
#ifndef PELNO_REFERENCE_H
#define PELNO_REFERENCE_H

#define IDD_REFERENCE           101
#define IDC_REFERENCE_BUTTON    1005
#define IDC_REFERENCE_TEXT      (-1)
#define IDR_REFERENCE_MENU      109   // the flashing floor's class menu

#ifndef RC_INVOKED
#include <windows.h>
INT_PTR CALLBACK ReferenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
#endif

#endif
