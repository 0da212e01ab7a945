// The entry: loads the title and class name, registers the main window's
// class, shows the main window for a moment, seeds the dice, hides the
// window again and runs the main dialog, which it owns.
#include "shell.h"
#include "resource.h"
#include "dice.h"

HINSTANCE g_instance;
static WCHAR g_title[100];
static WCHAR g_className[100];

static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
    {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static void RegisterMainClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
    windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_MAIN);
    windowClass.lpszClassName = g_className;
    windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN_SMALL));
    RegisterClassExW(&windowClass);
}

static BOOL OpenMainWindow(HINSTANCE instance, int showCommand)
{
    g_instance = instance;

    HWND window = CreateWindowExW(0, g_className, g_title, WS_CAPTION | WS_SYSMENU,
                                  CW_USEDEFAULT, 0, 300, 300, NULL, NULL, instance, NULL);
    if (!window)
        return FALSE;

    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SeedDice();
    ShowWindow(window, SW_HIDE);

    // Every way out of the dialog ends the process; this returns only when
    // the dialog cannot be created. Then the window goes too, so that its
    // quit message ends the message loop and the process with 0.
    DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_MAIN), window, MainDialogProc, 0);
    DestroyWindow(window);
    return TRUE;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    LoadStringW(instance, IDS_TITLE, g_title, 100);
    LoadStringW(instance, IDR_MAIN, g_className, 100);
    RegisterMainClass(instance);

    if (!OpenMainWindow(instance, showCommand))
        return 0;

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAIN));
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0))
    {
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return (int)message.wParam;
}
