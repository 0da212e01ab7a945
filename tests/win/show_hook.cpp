// A WH_CALLWNDPROCRET hook that Wine loads into Pelno at its first window
// message (creating the main window). It logs each change of visibility
// (WM_SHOWWINDOW, or WM_WINDOWPOSCHANGED with a show or hide), each WM_PAINT
// of the main window and each dialog's answer to WM_INITDIALOG (which the
// dialog manager passes on from the dialog procedure as the window
// procedure's result); and, at the first message, reads the main
// window's class and points three of Pelno's imports (_time64,
// DialogBoxParamW, ExitProcess) at stand-ins that log the call and go on
// to the real function. Sent SHOW_MEASURE_MESSAGE, a dialog has its
// controls' texts measured, here where their fonts are.
#include "show_hook.h"
#include "resource.h"

#include <time.h>

// Maps the shared log on first use and hands back the same view afterwards. If the mapping fails,
// log stays null, so callers test for null and the next call tries again.
static ShowLog *OpenLog()
{
    static ShowLog *log;
    if (!log)
    {
        // INVALID_HANDLE_VALUE asks for memory backed by the page file, not a disk file. An
        // existing mapping of this name is opened instead of made anew, so both processes see one
        // log; new pages start zeroed, which makes count 0.
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(ShowLog), SHOW_LOG_NAME);
        log = (ShowLog *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ShowLog));
    }
    return log;
}

static void Log(LONG kind, HWND window, UINT value)
{
    ShowLog *log = OpenLog();
    // A full log drops new events and keeps the earliest. With 256 entries the last index written
    // is 255; one more would run into mainClass, which follows the array.
    if (!log || log->count >= (LONG)(sizeof(log->events) / sizeof(log->events[0])))
        return;
    ShowEvent &event = log->events[log->count++];
    event.kind = kind;
    wchar_t name[16] = {};
    // A null window leaves every flag 0.
    event.mainWindow = window && GetClassNameW(window, name, 16) && !lstrcmpW(name, L"PELNO");
    event.visible = window && IsWindowVisible(window);
    event.iconic = window && IsIconic(window);
    event.zoomed = window && IsZoomed(window);
    event.value = value;
}

// The import table slot of Pelno.exe that holds DLL!NAME.
static void **ImportSlot(const char *dll, const char *name)
{
    // NULL gives the module of the running program, not of this DLL. The offsets in its headers
    // count from this base.
    BYTE *base = (BYTE *)GetModuleHandleW(NULL);
    const IMAGE_NT_HEADERS *headers = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const IMAGE_IMPORT_DESCRIPTOR *entry = (const IMAGE_IMPORT_DESCRIPTOR *)(base + imports.VirtualAddress); entry->Name; entry++)
    {
        if (lstrcmpiA((const char *)(base + entry->Name), dll))
            continue;
        // The loader overwrites the FirstThunk array with addresses, so names are looked up in
        // OriginalFirstThunk. The two arrays run in parallel: the third name belongs to the third
        // slot.
        const IMAGE_THUNK_DATA *names = (const IMAGE_THUNK_DATA *)(base + entry->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + entry->FirstThunk);
        // An import by ordinal has no name to compare, so it is skipped before its value is used
        // as an offset.
        for (; names->u1.AddressOfData; names++, slots++)
            if (!IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) &&
                !lstrcmpA((const char *)((const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData))->Name, name))
                return (void **)&slots->u1.Function;
    }
    return NULL;
}

// Points the slot at REPLACEMENT and returns what it held.
static void *Redirect(const char *dll, const char *name, void *replacement)
{
    void **slot = ImportSlot(dll, name);
    if (!slot)
        return NULL;
    DWORD protection;
    // The page holding the slot may be read-only, and writing to it would then fault.
    VirtualProtect(slot, sizeof(void *), PAGE_READWRITE, &protection);
    void *original = *slot;
    *slot = replacement;
    VirtualProtect(slot, sizeof(void *), protection, &protection);
    return original;
}

typedef __time64_t(__cdecl *ClockFunction)(__time64_t *);
typedef INT_PTR(WINAPI *DialogBoxFunction)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
typedef void(WINAPI *ExitProcessFunction)(UINT);
static ClockFunction g_time64;
static DialogBoxFunction g_dialogBoxParam;
static ExitProcessFunction g_exitProcess;

static __time64_t __cdecl LoggedTime64(__time64_t *result)
{
    Log(WATCH_CLOCK_READ, NULL, 0);
    return g_time64(result);
}

static INT_PTR WINAPI LoggedDialogBoxParam(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC procedure, LPARAM value)
{
    // A modal dialog runs inside this call, so its own events come before the return in the log.
    INT_PTR result = g_dialogBoxParam(instance, name, owner, procedure, value);
    Log(WATCH_DIALOG_RETURNED, NULL, (UINT)(UINT_PTR)name);
    return result;
}

static void WINAPI LoggedExitProcess(UINT code)
{
    // Logged first, since ExitProcess does not come back.
    Log(WATCH_EXIT, NULL, code);
    g_exitProcess(code);
}

static void WatchFromNowOn(HWND mainWindow)
{
    ShowLog *log = OpenLog();
    if (!log)
        return;
    // The class is looked up under the instance that owns the window, not under this DLL's.
    HINSTANCE instance = (HINSTANCE)GetWindowLongPtrW(mainWindow, GWLP_HINSTANCE);
    WNDCLASSEXW record = {};
    record.cbSize = sizeof(record);
    WatchedClass &watched = log->mainClass;
    watched.found = GetClassInfoExW(instance, L"PELNO", &record);
    watched.style = record.style;
    watched.background = (UINT_PTR)record.hbrBackground;
    // LoadIconW returns the same shared handle for the same resource, so comparing handles is
    // enough. The null test keeps two missing icons from counting as a match.
    watched.iconIsMain = record.hIcon && record.hIcon == LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
    watched.smallIconIsMainSmall = record.hIconSm && record.hIconSm == LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN_SMALL));
    watched.cursorIsArrow = record.hCursor && record.hCursor == LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    watched.menuName = (UINT_PTR)record.lpszMenuName;

    g_time64 = (ClockFunction)Redirect("msvcrt.dll", "_time64", (void *)LoggedTime64);
    g_dialogBoxParam = (DialogBoxFunction)Redirect("user32.dll", "DialogBoxParamW", (void *)LoggedDialogBoxParam);
    g_exitProcess = (ExitProcessFunction)Redirect("kernel32.dll", "ExitProcess", (void *)LoggedExitProcess);
}

// The DrawTextW flags with which a control of this class and style draws its
// text, and whether it is one that shows a text at all.
static bool TextFormat(const wchar_t *className, LONG style, UINT *format)
{
    if (!lstrcmpiW(className, L"Static"))
    {
        switch (style & SS_TYPEMASK)
        {
        case SS_LEFT: *format = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK; break;
        case SS_CENTER: *format = DT_CENTER | DT_EXPANDTABS | DT_WORDBREAK; break;
        case SS_RIGHT: *format = DT_RIGHT | DT_EXPANDTABS | DT_WORDBREAK; break;
        case SS_SIMPLE: *format = DT_LEFT | DT_SINGLELINE; break;
        case SS_LEFTNOWORDWRAP: *format = DT_LEFT | DT_EXPANDTABS; break;
        default: return false; // a picture, a frame
        }
        if (style & SS_CENTERIMAGE)
            *format = (*format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_NOPREFIX)
            *format |= DT_NOPREFIX;
        return true;
    }
    if (!lstrcmpiW(className, L"Button"))
    {
        LONG type = style & BS_TYPEMASK;
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
            return false;
        *format = DT_CENTER | DT_VCENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
        return true;
    }
    return false;
}

static void MeasureTexts(HWND dialog)
{
    ShowLog *log = OpenLog();
    if (!log)
        return;
    TextMeasure &texts = log->texts;
    texts.count = 0;
    for (HWND control = GetWindow(dialog, GW_CHILD);
         control && texts.count < (LONG)(sizeof(texts.fits) / sizeof(texts.fits[0]));
         control = GetWindow(control, GW_HWNDNEXT))
    {
        TextFit &fit = texts.fits[texts.count++];
        ZeroMemory(&fit, sizeof(fit));
        fit.id = GetDlgCtrlID(control);
        GetClassNameW(control, fit.className, 16);
        fit.style = GetWindowLongW(control, GWL_STYLE);
        GetWindowTextW(control, fit.text, 64);
        fit.measured = TextFormat(fit.className, fit.style, &fit.format);
        if (!fit.measured)
            continue;
        RECT room;
        GetClientRect(control, &room);
        if (!lstrcmpiW(fit.className, L"Button"))
            InflateRect(&room, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        fit.room.cx = room.right - room.left;
        fit.room.cy = room.bottom - room.top;
        HFONT font = (HFONT)SendMessageW(control, WM_GETFONT, 0, 0);
        HDC dc = GetDC(control);
        HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        fit.lineHeight = metrics.tmHeight;
        // (Centred or put at the bottom of a rectangle of no height, a line
        // would be measured from the middle or the bottom, at half its
        // height or none: where it goes does not change its size.)
        RECT needed = {0, 0, fit.room.cx, 0};
        DrawTextW(dc, fit.text, -1, &needed, (fit.format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        fit.needed.cx = needed.right - needed.left;
        fit.needed.cy = needed.bottom - needed.top;
    }
    InterlockedExchange(&texts.done, 1);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK ShowHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    static bool watching;
    const CWPRETSTRUCT *message = (const CWPRETSTRUCT *)lParam;
    wchar_t name[16] = {};
    static UINT measure = RegisterWindowMessageW(SHOW_MEASURE_MESSAGE);
    if (code == HC_ACTION && message->message == measure)
        MeasureTexts(message->hwnd);
    if (code == HC_ACTION && message->message == WM_INITDIALOG)
        Log(WATCH_DIALOG_ANSWERED, GetWindow(message->hwnd, GW_OWNER), (UINT)message->lResult);
    if (code == HC_ACTION && GetParent(message->hwnd) == NULL && GetClassNameW(message->hwnd, name, 16))
    {
        bool mainWindow = !lstrcmpW(name, L"PELNO");
        if (mainWindow && !watching)
        {
            watching = true;
            WatchFromNowOn(message->hwnd);
        }
        bool changed = message->message == WM_SHOWWINDOW ||
                       (message->message == WM_WINDOWPOSCHANGED &&
                        (((const WINDOWPOS *)message->lParam)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)));
        if (changed && (mainWindow || !lstrcmpW(name, L"#32770")))
            Log(WATCH_SHOWN_OR_HIDDEN, message->hwnd, message->message);
        if (mainWindow && message->message == WM_PAINT)
            Log(WATCH_PAINTED, message->hwnd, 0);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}
