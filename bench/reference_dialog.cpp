// The reference dialog's procedure, shared by both reference programs: its
// button sets the text, and closing it ends the dialog.
#include <windows.h>

#include "reference.h"

INT_PTR CALLBACK ReferenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_REFERENCE_BUTTON)
        SetWindowTextW(GetDlgItem(dialog, IDC_REFERENCE_TEXT), L"6+6+6+6+6=30");
    else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
        EndDialog(dialog, 0);
    return FALSE;
}
