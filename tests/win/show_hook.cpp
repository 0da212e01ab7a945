// A WH_CALLWNDPROCRET hook that Wine loads into Pelno: logs each change of
// visibility (WM_SHOWWINDOW, or WM_WINDOWPOSCHANGED with a show or hide).
#include "show_hook.h"

static ShowLog *OpenLog()
{
    static ShowLog *log;
    if (!log)
    {
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(ShowLog), SHOW_LOG_NAME);
        log = (ShowLog *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ShowLog));
    }
    return log;
}

extern "C" __declspec(dllexport) LRESULT CALLBACK ShowHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT *message = (const CWPRETSTRUCT *)lParam;
    bool changed = message->message == WM_SHOWWINDOW ||
                   (message->message == WM_WINDOWPOSCHANGED &&
                    (((const WINDOWPOS *)message->lParam)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)));
    wchar_t name[16] = {};
    if (code == HC_ACTION && changed && GetParent(message->hwnd) == NULL && GetClassNameW(message->hwnd, name, 16))
    {
        ShowLog *log = OpenLog();
        BOOL mainWindow = !lstrcmpW(name, L"PELNO");
        if (log && log->count < 64 && (mainWindow || !lstrcmpW(name, L"#32770")))
        {
            ShowEvent &event = log->events[log->count++];
            event.mainWindow = mainWindow;
            event.visible = IsWindowVisible(message->hwnd);
            event.iconic = IsIconic(message->hwnd);
            event.zoomed = IsZoomed(message->hwnd);
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}
