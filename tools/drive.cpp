// Drives a running Pelno for the README's screenshots and the desktop test:
//   drive roll N     click the N-dice button, print the line
//   drive about      open the About box
//   drive rect WHAT  print the screen rectangle of "main" or "about"
//   drive focus [ID] print the identifier of the focused control; with ID,
//                    wait for it first and fail if it never comes
//   drive clear      empty the result field
//   drive text       wait for the result field to fill, print it
//   drive close      press the Close button
// It joins the Wine desktop named "Pelno" when there is one, the desktop
// that the screenshot script starts Pelno on, and finds its windows by title.
// Every wait, for a window, the focus or a text, is for the thing itself and
// has one deadline, two minutes, longer than a busy machine takes to start
// Pelno: it ends as soon as the thing is there.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include "resource.h"

static const DWORD kWaitMs = 120000;

// Whether the wait that began at START has time left; sleeps a moment first
// unless it is the first look.
static bool KeepWaiting(DWORD start, bool first)
{
    if (first)
        return true;
    Sleep(10);
    return GetTickCount() - start < kWaitMs;
}

static HWND WaitForDialog(const wchar_t *title)
{
    static bool joined;
    DWORD start = GetTickCount();
    for (bool first = true; KeepWaiting(start, first); first = false)
    {
        if (!joined)
        {
            HDESK desktop = OpenDesktopW(L"Pelno", 0, FALSE, GENERIC_ALL);
            joined = desktop && SetThreadDesktop(desktop);
        }
        HWND window = FindWindowW(L"#32770", title);
        if (window && IsWindowVisible(window))
            return window;
    }
    return NULL;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    HWND dialog = WaitForDialog(L"Pelno");
    if (!dialog)
    {
        fprintf(stderr, "drive: no Pelno dialog\n");
        return 1;
    }

    if (!wcscmp(argv[1], L"roll") && argc == 3)
    {
        int count = _wtoi(argv[2]);
        SendMessageW(GetDlgItem(dialog, IDC_ROLL_1D6 + count - 1), BM_CLICK, 0, 0);
        wchar_t line[32];
        GetWindowTextW(GetDlgItem(dialog, IDC_STATIC), line, 32);
        printf("%ls\n", line);
        return 0;
    }
    if (!wcscmp(argv[1], L"about"))
    {
        PostMessageW(dialog, WM_COMMAND, IDM_HELP_ABOUT, 0);
        return WaitForDialog(L"About") ? 0 : 1;
    }
    if (!wcscmp(argv[1], L"focus") && argc <= 3)
    {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        DWORD thread = GetWindowThreadProcessId(dialog, NULL);
        int id = 0;
        DWORD start = GetTickCount();
        for (bool first = true; KeepWaiting(start, first); first = false)
        {
            id = GetGUIThreadInfo(thread, &info) && info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0;
            if (argc == 2 || id == _wtoi(argv[2]))
                break;
        }
        printf("%d\n", id);
        return argc == 2 || id == _wtoi(argv[2]) ? 0 : 1;
    }
    if (!wcscmp(argv[1], L"clear"))
    {
        SetWindowTextW(GetDlgItem(dialog, IDC_STATIC), L"");
        return 0;
    }
    if (!wcscmp(argv[1], L"text"))
    {
        wchar_t line[32] = L"";
        DWORD start = GetTickCount();
        for (bool first = true; !line[0] && KeepWaiting(start, first); first = false)
            GetWindowTextW(GetDlgItem(dialog, IDC_STATIC), line, 32);
        printf("%ls\n", line);
        return line[0] ? 0 : 1;
    }
    if (!wcscmp(argv[1], L"close"))
    {
        PostMessageW(dialog, WM_COMMAND, IDCLOSE, 0);
        return 0;
    }
    if (!wcscmp(argv[1], L"rect") && argc == 3)
    {
        HWND window = !wcscmp(argv[2], L"about") ? WaitForDialog(L"About") : dialog;
        RECT rect;
        GetWindowRect(window, &rect);
        MapWindowPoints(HWND_DESKTOP, GetDesktopWindow(), (POINT *)&rect, 2);
        printf("%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
        return 0;
    }
    return 2;
}
