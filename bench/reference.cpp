// The floor to measure Pelno against: the least Windows program that does
// the same job's skeleton. A dialog titled "Pelno" with one static and one
// button that sets its text; closing it ends the process with 0.
#include <windows.h>

#include "reference.h"

static INT_PTR CALLBACK ReferenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_REFERENCE_BUTTON)
        SetWindowTextW(GetDlgItem(dialog, IDC_REFERENCE_TEXT), L"6+6+6+6+6=30");
    else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
        EndDialog(dialog, 0);
    return FALSE;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_REFERENCE), NULL, ReferenceDialogProc, 0);
    return 0;
}
