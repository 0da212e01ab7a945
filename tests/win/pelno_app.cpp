/*
 * Runs Pelno.exe as a separate process and drives it with window messages, simulated input and a
 * hook inside it, reporting failures through GoogleTest. StartPelno fills a PelnoRun with process
 * and window handles, the helpers that click, read and wait work from these, and StopPelno closes
 * the process handles. Waiting for Pelno's windows and focus goes through WaitUntil, which polls a
 * condition. Texts can be measured only if WatchFromInside prepared the options before the start,
 * since MeasureTexts reads its results from the shared log. That log and the list of started
 * processes are shared by all runs.
 */
#include "pelno_app.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <sstream>

std::wstring BesideTestProgram(const wchar_t *name)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring result(path, length);
    // Keeps the path up to and including its last separator: for C:\t\tests.exe that is index 4,
    // so five characters stay and Pelno.exe gives C:\t\Pelno.exe. Without a separator, npos + 1
    // wraps to 0 and the bare name is left.
    return result.substr(0, result.find_last_of(L"\\/") + 1) + name;
}

std::wstring PelnoPath()
{
    return BesideTestProgram(L"Pelno.exe");
}

// Every process started here is ended as the test program exits, even after
// a failed assertion left a Pelno running. (Wine 8 ends no processes for a
// job object, so the handles are kept instead.)
static std::vector<HANDLE> g_started;

// Runs through atexit. For a process that has already ended TerminateProcess merely fails, so the
// list needs no pruning when a run stops.
static void EndStartedProcesses(void)
{
    for (HANDLE process : g_started)
        TerminateProcess(process, 1);
}

// On success the caller owns both handles in process, which StopPelno closes for a PelnoRun. On
// failure nothing is added to the list of started processes.
bool StartProcess(PROCESS_INFORMATION &process, const StartOptions &options)
{
    std::wstring exe = options.exe.empty() ? PelnoPath() : options.exe;
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!options.arguments.empty())
        commandLine += L" " + options.arguments;
    // CreateProcessW may write into its command line, so it gets a writable, null-terminated copy
    // instead of the wstring's own buffer.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');

    STARTUPINFOW plain = {};
    plain.cb = sizeof(plain);
    STARTUPINFOW startup = options.startup ? *options.startup : plain;
    DWORD flags = (options.environment ? CREATE_UNICODE_ENVIRONMENT : 0) | (options.beforeStart ? CREATE_SUSPENDED : 0);
    BOOL started = CreateProcessW(exe.c_str(), buffer.data(), NULL, NULL, FALSE, flags,
                                  (LPVOID)options.environment, options.directory, &startup, &process);
    EXPECT_TRUE(started) << "CreateProcessW failed, error " << GetLastError();
    if (!started)
        return false;
    // The list is empty only before the first successful start, so the exit handler is registered
    // once.
    if (g_started.empty())
        atexit(EndStartedProcesses);
    // The list needs a handle of its own: StopPelno closes the caller's, and a closed handle's
    // value may be reused for another object before the exit handler runs.
    HANDLE copy;
    DuplicateHandle(GetCurrentProcess(), process.hProcess, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    g_started.push_back(copy);
    // CREATE_SUSPENDED was set for this case, so the callback sees a main thread that has run
    // nothing yet. Without ResumeThread the process would stay suspended.
    if (options.beforeStart)
    {
        options.beforeStart(process);
        ResumeThread(process.hThread);
    }
    return true;
}

// After a false return the process may still be running with its handles in run, so StopPelno
// applies then too.
bool StartPelno(PelnoRun &run, const StartOptions &options)
{
    if (!StartProcess(run.process, options))
        return false;
    DWORD id = run.process.dwProcessId;
    bool up = WaitUntil([&] {
        run.dialog = FindTopLevel(id, L"#32770", L"Pelno");
        return run.dialog != NULL && IsWindowVisible(run.dialog);
    });
    // Looked up only after the wait for the dialog. It may be NULL, which does not fail the start.
    run.mainWindow = FindTopLevel(id, L"PELNO", NULL);
    if (!up)
    {
        std::string seen;
        for (HWND window : TopLevelWindows(id))
        {
            std::wstring name = ClassOf(window) + L" '" + TextOf(window) + L"'";
            seen += std::string(name.begin(), name.end()) + (IsWindowVisible(window) ? " visible; " : " hidden; ");
        }
        ADD_FAILURE() << "the main dialog did not appear; windows: " << seen;
        return false;
    }
    // The dialog makes its controls before it shows.
    run.resultField = GetDlgItem(run.dialog, IDC_STATIC);
    bool all = run.resultField != NULL;
    for (int count = 1; count <= 5; count++)
    {
        // Relies on the five button identifiers being consecutive: three dice use IDC_ROLL_1D6 +
        // 2, kept at index 2.
        run.rollButtons[count - 1] = GetDlgItem(run.dialog, IDC_ROLL_1D6 + count - 1);
        all = all && run.rollButtons[count - 1] != NULL;
    }
    EXPECT_TRUE(all) << "the main dialog lacks its result field or a roll button";
    return all;
}

// There is one log and one hook for the whole test program. A further call removes the earlier
// hook and empties the same memory, so a pointer from an earlier call then shows the newer run's
// data.
ShowLog *WatchFromInside(StartOptions &options)
{
    static ShowLog *log;
    static HOOKPROC procedure;
    static HMODULE hook;
    static HHOOK installed;
    // Done once. The mapping handle stays open, and the static variables let the callback below
    // work without captures, after this function has returned.
    if (!log)
    {
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(ShowLog), SHOW_LOG_NAME);
        log = (ShowLog *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ShowLog));
        hook = LoadLibraryW(BesideTestProgram(L"show_hook.dll").c_str());
        procedure = hook ? (HOOKPROC)GetProcAddress(hook, SHOW_HOOK_PROC) : NULL;
    }
    if (!log || !procedure)
    {
        ADD_FAILURE() << "show_hook.dll or its shared log cannot be had, error " << GetLastError();
        return NULL;
    }
    if (installed)
        UnhookWindowsHookEx(installed);
    installed = NULL;
    ZeroMemory(log, sizeof(ShowLog));
    // The hook is set while the new thread is still suspended, so that it is in place before the
    // first window message. A hook on another process's thread must live in a DLL, hence the
    // module handle.
    options.beforeStart = [](const PROCESS_INFORMATION &process) {
        installed = SetWindowsHookExW(WH_CALLWNDPROCRET, procedure, hook, process.dwThreadId);
        EXPECT_NE(installed, (HHOOK)NULL) << "the hook was not installed, error " << GetLastError();
    };
    return log;
}

ShowLog *StartWatchedPelno(PelnoRun &run)
{
    StartOptions options;
    ShowLog *log = WatchFromInside(options);
    return log != NULL && StartPelno(run, options) ? log : NULL;
}

void StopPelno(PelnoRun &run)
{
    if (!run.process.hProcess)
        return;
    // A zero timeout only asks whether the process has ended, so one that exited by itself is not
    // terminated.
    if (WaitForExit(run.process, 0) == STILL_ACTIVE)
    {
        TerminateProcess(run.process.hProcess, 1);
        // TerminateProcess returns before the process is gone, so its end is awaited for up to
        // five seconds.
        WaitForSingleObject(run.process.hProcess, 5000);
    }
    CloseHandle(run.process.hThread);
    CloseHandle(run.process.hProcess);
    // Clearing the handles makes a second call return at once and keeps stale window handles out
    // of the next run.
    run = PelnoRun();
}

DWORD WaitForExit(const PROCESS_INFORMATION &process, DWORD milliseconds)
{
    if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// limit is checked only between tests: a slow condition can overrun it.
bool WaitUntil(const std::function<bool()> &condition, DWORD milliseconds)
{
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (;;)
    {
        if (condition())
            return true;
        QueryPerformanceCounter(&now);
        LONGLONG elapsed = now.QuadPart - start.QuadPart;
        if (elapsed > frequency.QuadPart * milliseconds / 1000)
            return false;
        // What is awaited mostly comes within a millisecond or two, and a
        // Sleep(1) takes 1.03-1.2 ms under Wine: so at first only the rest
        // of this time slice is given away.
        if (elapsed < frequency.QuadPart / 500)
            SwitchToThread();
        else
            Sleep(1);
    }
}

struct WindowSearch
{
    DWORD processId;
    std::vector<HWND> *windows;
};

static BOOL CALLBACK CollectTopLevel(HWND window, LPARAM lParam)
{
    WindowSearch *search = (WindowSearch *)lParam;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        search->windows->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows(DWORD processId)
{
    std::vector<HWND> windows;
    WindowSearch search = {processId, &windows};
    EnumWindows(CollectTopLevel, (LPARAM)&search);
    return windows;
}

// EnumChildWindows also visits the children of children, so the list holds all descendants.
static BOOL CALLBACK CollectChild(HWND window, LPARAM lParam)
{
    ((std::vector<HWND> *)lParam)->push_back(window);
    return TRUE;
}

std::vector<HWND> ChildWindows(HWND parent)
{
    std::vector<HWND> windows;
    EnumChildWindows(parent, CollectChild, (LPARAM)&windows);
    return windows;
}

// Returns the first match in EnumWindows order; a NULL class or title matches any. The class is
// compared first because reading the title sends the window a message, which a busy process
// answers late.
HWND FindTopLevel(DWORD processId, const wchar_t *className, const wchar_t *title)
{
    for (HWND window : TopLevelWindows(processId))
    {
        if (className && ClassOf(window) != className)
            continue;
        if (title && TextOf(window) != title)
            continue;
        return window;
    }
    return NULL;
}

// A window that has gone away gives an empty string.
std::wstring ClassOf(HWND window)
{
    wchar_t name[256];
    int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

void SetText(HWND window, const wchar_t *text)
{
    DWORD_PTR result;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &result);
}

// Reads at most 511 characters, as the 512 include the terminator. If the window does not answer
// within two seconds, length stays 0 and the result is empty, just as for a window without text.
std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 512, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &length);
    return std::wstring(text, length);
}

HWND FocusOf(const PROCESS_INFORMATION &process)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    WaitUntil([&] { return GetGUIThreadInfo(process.dwThreadId, &info) && info.hwndFocus != NULL; });
    return info.hwndFocus;
}

// Sent, not posted: it returns once the button has handled the click, including the command to its
// parent, or when the timeout ends it. Roll relies on this to read the result straight afterwards.
void Click(HWND button)
{
    DWORD_PTR result;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, &result);
}

// The low word of lParam is the repeat count, the scan code starts at bit 16, and bits 30 and 31
// mark a release. Enter, scan code 0x1C, gives 0x001C0001 down and 0xC01C0001 up. Both are posted,
// so they pass through Pelno's message loop after this returns.
void PressKey(HWND window, UINT key)
{
    UINT scan = MapVirtualKeyW(key, 0);
    PostMessageW(window, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageW(window, WM_KEYUP, key, 1 | (scan << 16) | (3u << 30));
}

void ChooseFromMenu(HWND window, wchar_t menu, wchar_t item)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Posted because an open menu runs its own message loop: a sent message would not return until
    // the menu closed. The item's character has to wait for the popup, which has the system class
    // #32768.
    PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, menu);
    bool open = WaitUntil([&] {
        HWND popup = FindTopLevel(processId, L"#32768", NULL);
        return popup != NULL && IsWindowVisible(popup);
    });
    EXPECT_TRUE(open) << "the menu did not open";
    PostMessageW(window, WM_CHAR, item, 0);
}

void ClickCloseBox(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    // Counts inward from the right edge: with right 500, a frame of 3 and a button width of 18, x
    // is 500 - 3 - 9 - 1 = 487. The hit test below asks the window itself whether this point is on
    // its close box.
    int x = rect.right - GetSystemMetrics(SM_CXFIXEDFRAME) - GetSystemMetrics(SM_CXSIZE) / 2 - 1;
    int y = rect.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    DWORD_PTR hit = 0;
    SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit);
    EXPECT_EQ(hit, (DWORD_PTR)HTCLOSE) << "the point is on the close box";

    // The press and the release each carry the close box's position. The
    // pointer alone is not enough: Pelno turns its own X events into mouse
    // moves whenever it gets to them, and the pointer's entering the About
    // box as it appeared may come after the press, moving the pointer off
    // the close box while it is held, so that the release closes nothing.
    // A release with a move to the close box is a click on it, whatever
    // moved the pointer in between. Absolute positions are 65536ths of the
    // screen, rounded down: the smallest one for each pixel.
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input[2] = {};
    for (INPUT &event : input)
    {
        event.type = INPUT_MOUSE;
        // On a screen 1920 wide, x = 100 gives 3414, which maps back to pixel 100; 3413 would map
        // to 99.
        event.mi.dx = (x * 65536 + width - 1) / width;
        event.mi.dy = (y * 65536 + height - 1) / height;
        event.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    input[0].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    EXPECT_EQ(SendInput(2, input, sizeof(INPUT)), 2u) << "error " << GetLastError();
}

std::wstring ResultText(const PelnoRun &run)
{
    return TextOf(run.resultField);
}

// For "3+4=7" and two dice, the loop takes 3, then + and 4, and leaves at on the equals sign; the
// rest, "7", must equal the sum as text, so "07" or trailing characters are refused. A single die
// has no sum: the line is just its face.
std::wstring CheckLine(const std::wstring &line, int count, std::vector<int> *faces)
{
    std::vector<int> seen;
    size_t at = 0;
    for (int i = 0; i < count; i++)
    {
        if (i > 0 && (at >= line.size() || line[at++] != L'+'))
            return L"expected '+' at " + std::to_wstring(at - 1);
        if (at >= line.size() || line[at] < L'1' || line[at] > L'6')
            return L"expected a face 1-6 at " + std::to_wstring(at);
        seen.push_back(line[at++] - L'0');
    }
    if (faces)
        *faces = seen;
    if (count == 1)
        return at == line.size() ? L"" : L"trailing text after the face";
    if (at >= line.size() || line[at++] != L'=')
        return L"expected '='";
    std::wstring sumText = line.substr(at);
    int sum = 0;
    for (int face : seen)
        sum += face;
    if (sumText != std::to_wstring(sum))
        return L"sum '" + sumText + L"' is not " + std::to_wstring(sum);
    return L"";
}

bool ActivateDialog(const PelnoRun &run)
{
    return WaitUntil([&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        // The focus must be on a control: IsChild is false for the dialog itself. When the dialog
        // is active but the focus has not arrived, the loop just waits.
        if (GetGUIThreadInfo(run.process.dwThreadId, &info) && info.hwndActive == run.dialog &&
            IsChild(run.dialog, info.hwndFocus))
            return true;
        if (info.hwndActive != run.dialog)
            SetForegroundWindow(run.dialog);
        return false;
    });
}

void FocusControl(const PelnoRun &run, HWND control)
{
    // TRUE says that wParam is a control's handle. Unlike a bare SetFocus, this message also lets
    // the dialog update its default button.
    PostMessageW(run.dialog, WM_NEXTDLGCTL, (WPARAM)control, TRUE);
    WaitUntil([&] { return FocusOf(run.process) == control; });
}

HWND WaitForAboutBox(const PelnoRun &run)
{
    // While Pelno makes the box, only the window system is asked (class,
    // visibility); Pelno itself is asked for the title of the one dialog
    // that has shown: a message sent to it meanwhile waits for it, and
    // holds it up.
    HWND about = NULL;
    WaitUntil([&] {
        // Cleared on each pass, so that a box which closed since the last one is not returned.
        about = NULL;
        for (HWND window : TopLevelWindows(run.process.dwProcessId))
        {
            if (window != run.dialog && IsWindowVisible(window) && ClassOf(window) == L"#32770")
                about = window;
        }
        return about != NULL && TextOf(about) == L"About";
    });
    return about;
}

HWND OpenAboutBox(const PelnoRun &run)
{
    // Posted, since a sent command would not return while a modal box is open.
    PostMessageW(run.dialog, WM_COMMAND, IDM_HELP_ABOUT, 0);
    return WaitForAboutBox(run);
}

// Cuts each wide character to one char, so only ASCII survives intact; used for failure messages.
static std::string Narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

std::vector<TextFit> MeasureTexts(ShowLog &log, HWND dialog)
{
    static UINT measure = RegisterWindowMessageW(SHOW_MEASURE_MESSAGE);
    // Must come before the message: a value left by an earlier measurement would end the wait at
    // once and hand back old texts. RegisterWindowMessageW gives the same number in every process
    // for the same string, so both sides agree on it.
    InterlockedExchange(&log.texts.done, 0);
    DWORD_PTR result;
    SendMessageTimeoutW(dialog, measure, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, &result);
    std::vector<TextFit> fits;
    if (!WaitUntil([&] { return log.texts.done != 0; }))
    {
        ADD_FAILURE() << "the dialog's texts were not measured";
        return fits;
    }
    for (LONG i = 0; i < log.texts.count; i++)
        if (log.texts.fits[i].measured)
            fits.push_back(log.texts.fits[i]);
    return fits;
}

// A height in whole lines of the font: those that a text of that height
// needs (rounded up), or those that a room of it shows (rounded down).
static std::string Lines(LONG pixels, int lineHeight, bool roundUp)
{
    // With a line height of 13, 27 pixels are 3 lines when rounded up and 2 when rounded down. A
    // height of 0 or less gives 0 lines and avoids the division.
    LONG lines = lineHeight <= 0 ? 0 : (pixels + (roundUp ? lineHeight - 1 : 0)) / lineHeight;
    return std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

std::string TextMisfit(const TextFit &fit)
{
    if (fit.needed.cx <= fit.room.cx && fit.needed.cy <= fit.room.cy)
        return "";
    std::ostringstream why;
    why << Narrow(fit.className) << " " << fit.id << " '" << Narrow(fit.text) << "' (DrawTextW flags 0x" << std::hex
        << fit.format << std::dec << ") needs " << Lines(fit.needed.cy, fit.lineHeight, true) << ", "
        << fit.needed.cx << " x " << fit.needed.cy << " px; its control shows "
        << Lines(fit.room.cy, fit.lineHeight, false) << ", " << fit.room.cx << " x " << fit.room.cy << " px";
    return why.str();
}

std::vector<std::wstring> ExpectTextsFit(ShowLog &log, HWND dialog)
{
    std::vector<std::wstring> texts;
    for (const TextFit &fit : MeasureTexts(log, dialog))
    {
        texts.push_back(fit.text);
        std::string misfit = TextMisfit(fit);
        // EXPECT, not ASSERT, so one misfit does not hide the others.
        EXPECT_TRUE(misfit.empty()) << misfit;
    }
    return texts;
}

// Takes a count of 1 to 5, the range of rollButtons.
std::wstring Roll(const PelnoRun &run, int count)
{
    Click(run.rollButtons[count - 1]);
    return ResultText(run);
}
