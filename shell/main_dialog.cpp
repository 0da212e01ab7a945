// The main dialog: five roll buttons, the result field, Close and the menu.
#include "shell.h"
#include "resource.h"
#include "dice.h"

// Does not return: ExitProcess ends the process with 0 whatever the result, so the DialogBoxParamW
// call that runs this dialog never gets to return.
static void EndProgram(HWND dialog, int result)
{
    EndDialog(dialog, result);
    ExitProcess(0);
}

static void ShowRoll(HWND dialog, int count)
{
    DiceLine line = RollLine(count);
    SetWindowTextW(GetDlgItem(dialog, IDC_STATIC), line.text);
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_INITDIALOG:
        return TRUE;

    case WM_COMMAND:
        // Esc and the title bar's close button arrive as IDCANCEL, through the default dialog
        // handling.
        switch (LOWORD(wParam))
        {
        case IDOK:
        case IDCANCEL:
        case IDCLOSE:
        case IDM_FILE_EXIT:
            EndProgram(dialog, LOWORD(wParam));
            break;

        case IDM_HELP_ABOUT:
            DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_ABOUT), dialog, AboutDialogProc, 0);
            break;

        case IDC_ROLL_1D6:
        case IDC_ROLL_2D6:
        case IDC_ROLL_3D6:
        case IDC_ROLL_4D6:
        case IDC_ROLL_5D6:
            // Relies on the five identifiers being consecutive: IDC_ROLL_3D6 gives 1003 - 1001 + 1
            // = 3 dice.
            ShowRoll(dialog, LOWORD(wParam) - IDC_ROLL_1D6 + 1);
            break;
        }
        return FALSE;
    }
    return FALSE;
}
