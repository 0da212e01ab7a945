// The floor to measure Pelno against: the least Windows program that does
// the same job's skeleton. A dialog titled "Pelno" with one static and one
// button that sets its text; closing it ends the process with 0.
#include <windows.h>

#include "reference.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_REFERENCE), NULL, ReferenceDialogProc, 0);
    return 0;
}
