// The floor with Pelno's way of starting: the reference dialog, owned by a
// main window that shows for a moment first. Its class has Pelno's style
// and a class menu; the 300 x 300 captioned window is shown with the
// start-up show command, painted and hidden before the dialog runs.
//
// Built with Pelno's resources it may do more of Pelno's work:
// FLASH_CLASS_ICONS gives the class Pelno's two icons, loaded as Pelno loads
// them, and FLASH_DIALOG names the dialog that it runs instead of the
// reference one (IDD_MAIN: Pelno's own).
#include <windows.h>

#include "reference.h"
#include "resource.h"

#ifndef FLASH_DIALOG
#define FLASH_DIALOG IDD_REFERENCE
#endif

static LRESULT CALLBACK FlashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = FlashWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_REFERENCE_MENU);
    windowClass.lpszClassName = L"FLASH";
#ifdef FLASH_CLASS_ICONS
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
    windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN_SMALL));
#endif
    RegisterClassExW(&windowClass);

    HWND window = CreateWindowExW(0, L"FLASH", L"Pelno", WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, 0, 300, 300,
                                  NULL, NULL, instance, NULL);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    ShowWindow(window, SW_HIDE);
    DialogBoxParamW(instance, MAKEINTRESOURCEW(FLASH_DIALOG), window, ReferenceDialogProc, 0);
    return 0;
}
