// The real Pelno.exe under Wine: its hidden main window, the main dialog,
// rolls, and every way out; and the text-fit check that the dialogs' tests
// use, on a window of its own.
#include "pelno_app.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each test runs against a Pelno process of its own. A failed ASSERT_TRUE in SetUp keeps the test
// body from running, but TearDown still follows, so a process whose dialog did not come up is
// ended too.
class MainDialog : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(StartPelno(run)); }
    void TearDown() override { StopPelno(run); }

    PelnoRun run;
};

TEST_F(MainDialog, MainWindowIsHiddenAndOwnsTheDialog)
{
    ASSERT_NE(run.mainWindow, (HWND)NULL) << "no window of class PELNO";
    EXPECT_EQ(TextOf(run.mainWindow), L"Pelno");
    EXPECT_FALSE(IsWindowVisible(run.mainWindow));

    RECT rect;
    GetWindowRect(run.mainWindow, &rect);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 300);

    LONG style = GetWindowLongW(run.mainWindow, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(GetWindowLongW(run.mainWindow, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_NE(GetMenu(run.mainWindow), (HMENU)NULL) << "the class menu";

    EXPECT_EQ(GetWindow(run.dialog, GW_OWNER), run.mainWindow);
    EXPECT_FALSE(IsWindowEnabled(run.mainWindow)) << "a modal dialog disables its owner";
    std::set<HWND> windows;
    std::wstring seen; // each window's class and title, for a failure
    for (HWND window : TopLevelWindows(run.process.dwProcessId))
        if (ClassOf(window) != L"IME") // the input method's own window
        {
            windows.insert(window);
            seen += ClassOf(window) + L" '" + TextOf(window) + (IsWindowVisible(window) ? L"' visible; " : L"' hidden; ");
        }
    EXPECT_EQ(windows, (std::set<HWND>{run.mainWindow, run.dialog})) << "Pelno's top-level windows: " << seen;
}

TEST_F(MainDialog, DialogFrameAndMenu)
{
    EXPECT_EQ(TextOf(run.dialog), L"Pelno");
    LONG style = GetWindowLongW(run.dialog, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_POPUP),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_TRUE(GetWindowLongW(run.dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_NE(GetMenu(run.dialog), (HMENU)NULL);

    // Centred on the screen.
    RECT rect, work;
    GetWindowRect(run.dialog, &rect);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Halving an odd sum drops half a pixel, and a window of odd size cannot be centred exactly,
    // so a difference of two pixels is let through.
    EXPECT_NEAR((rect.left + rect.right) / 2, (work.left + work.right) / 2, 2);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (work.top + work.bottom) / 2, 2);
}

TEST_F(MainDialog, ControlsInTabOrder)
{
    struct Expected { int id; const wchar_t *className; const wchar_t *text; };
    // Rows are matched by position to the children as ChildWindows lists them, so the order is
    // part of the test. In the last row IDCANCEL belongs to a static picture, and the NULL text
    // means that the text is not compared.
    const Expected expected[] = {
        {IDC_STATIC, L"Static", L""},
        {IDCLOSE, L"Button", L"Close"},
        {IDC_ROLL_1D6, L"Button", L"1D6"},
        {IDC_ROLL_2D6, L"Button", L"2D6"},
        {IDC_ROLL_3D6, L"Button", L"3D6"},
        {IDC_ROLL_4D6, L"Button", L"4D6"},
        {IDC_ROLL_5D6, L"Button", L"5D6"},
        {IDCANCEL, L"Static", NULL},
    };
    std::vector<HWND> controls = ChildWindows(run.dialog);
    // Fatal, because the loop below indexes expected by the number of controls found.
    ASSERT_EQ(controls.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < controls.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetDlgCtrlID(controls[i]), expected[i].id);
        EXPECT_EQ(_wcsicmp(ClassOf(controls[i]).c_str(), expected[i].className), 0);
        if (expected[i].text)
            EXPECT_EQ(TextOf(controls[i]), expected[i].text);
    }
    HWND picture = GetDlgItem(run.dialog, IDCANCEL);
    EXPECT_NE(SendMessageW(picture, STM_GETICON, 0, 0), 0) << "the picture shows the icon";
}

TEST_F(MainDialog, StartsWithEmptyFieldAndFocusOnClose)
{
    EXPECT_EQ(ResultText(run), L"");
    EXPECT_EQ(FocusOf(run.process), GetDlgItem(run.dialog, IDCLOSE));
}

// The dialogs' answers to WM_INITDIALOG, as the watch saw them in order.
std::string InitDialogAnswers(const ShowLog &log)
{
    std::string answers;
    for (int i = 0; i < log.count; i++)
    {
        const ShowEvent &event = log.events[i];
        // Other kinds of event are passed over. The number is the recorded answer, so TRUE shows
        // as 1.
        if (event.kind == WATCH_DIALOG_ANSWERED)
            answers += (answers.empty() ? "" : ", ") + std::string(event.mainWindow ? "main dialog " : "About box ") +
                       std::to_string(event.value);
    }
    return answers;
}

// Both dialog procedures answer WM_INITDIALOG with TRUE: on Windows only
// that answer has the dialog manager put the focus on the first tab stop
// (Close, OK). Under Wine the focus lands there whatever the answer, so the
// answer itself is read, inside Pelno.
TEST(DialogProcedures, AnswerInitDialogWithTrue)
{
    PelnoRun run;
    ShowLog *log = StartWatchedPelno(run);
    ASSERT_NE(log, (ShowLog *)NULL);
    HWND about = OpenAboutBox(run);
    EXPECT_NE(about, (HWND)NULL) << "the About box did not open";
    StopPelno(run);
    EXPECT_EQ(InitDialogAnswers(*log), "main dialog 1, About box 1");
}

// Every text shows whole in its control, the result field's at its widest.
TEST(MainDialogTexts, EachFitsItsControl)
{
    PelnoRun run;
    ShowLog *log = StartWatchedPelno(run);
    ASSERT_NE(log, (ShowLog *)NULL);
    SetText(run.resultField, L"6+6+6+6+6=30");
    EXPECT_EQ(ExpectTextsFit(*log, run.dialog),
              (std::vector<std::wstring>{L"6+6+6+6+6=30", L"Close", L"1D6", L"2D6", L"3D6", L"4D6", L"5D6"}));
    StopPelno(run);
}

// The check itself, on a window of the test's own with one control, measured
// by the same hook on this thread: a control sized to its text, give or take
// a pixel, shows it whole or not, and a failure says in lines what the text
// needs and what the control shows. A push button's label goes inside its
// raised edge: a text that fills the whole button does not fit.
struct FitCase
{
    const char *name;
    const wchar_t *className;
    LONG style;
    int spare;         // pixels of width beyond the text's (and the edges')
    const char *needs; // "" when it fits, else the misfit's lines
    const char *shows;
};

void PrintTo(const FitCase &check, std::ostream *out) { *out << check.name; }

class TextFitCheck : public ::testing::TestWithParam<FitCase> {};

TEST_P(TextFitCheck, TellsAFitFromAMisfit)
{
    const FitCase &check = GetParam();
    StartOptions unused;
    ShowLog *log = WatchFromInside(unused);
    ASSERT_NE(log, (ShowLog *)NULL);
    HMODULE hook = LoadLibraryW(BesideTestProgram(L"show_hook.dll").c_str());
    HOOKPROC procedure = hook ? (HOOKPROC)GetProcAddress(hook, SHOW_HOOK_PROC) : NULL;
    HHOOK installed = procedure ? SetWindowsHookExW(WH_CALLWNDPROCRET, procedure, hook, GetCurrentThreadId()) : NULL;
    ASSERT_NE(installed, (HHOOK)NULL) << "the hook was not installed on this thread, error " << GetLastError();
    HWND window = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 600, 200, NULL, NULL, NULL, NULL);
    HWND control = CreateWindowExW(0, check.className, L"Rolls one to five dice.", WS_CHILD | WS_VISIBLE | check.style,
                                   0, 0, 500, 100, window, (HMENU)1, NULL, NULL);
    SendMessageW(control, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);

    std::vector<TextFit> fits = MeasureTexts(*log, window);
    ASSERT_EQ(fits.size(), 1u);
    ASSERT_EQ(TextMisfit(fits[0]), "") << "with room to spare";
    SIZE text = fits[0].needed;
    ASSERT_EQ(text.cy, fits[0].lineHeight) << "one line with room to spare";
    SIZE edge = {0, 0};
    if (!lstrcmpW(check.className, L"Button"))
        edge = {GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE)};
    SetWindowPos(control, NULL, 0, 0, text.cx + 2 * edge.cx + check.spare, text.cy + 2 * edge.cy,
                 SWP_NOMOVE | SWP_NOZORDER);

    fits = MeasureTexts(*log, window);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].room.cx, text.cx + check.spare) << "the room for the text";
    EXPECT_EQ(fits[0].room.cy, text.cy);
    std::string misfit = TextMisfit(fits[0]);
    EXPECT_EQ(misfit.empty(), !*check.needs) << "the check says: " << (misfit.empty() ? "it fits" : misfit);
    if (!misfit.empty() && *check.needs)
    {
        EXPECT_NE(misfit.find(std::string(") needs ") + check.needs + ", "), std::string::npos) << misfit;
        EXPECT_NE(misfit.find(std::string("; its control shows ") + check.shows + ", "), std::string::npos) << misfit;
    }
    DestroyWindow(window);
    UnhookWindowsHookEx(installed);
    FreeLibrary(hook);
}

const FitCase kFitCases[] = {
    {"ButtonLabelInsideItsEdge", L"Button", BS_PUSHBUTTON, 0, "", ""},
    {"ButtonLabelOverItsEdge", L"Button", BS_PUSHBUTTON, -1, "1 line", "1 line"},
    {"DefaultButtonLabelOverItsEdge", L"Button", BS_DEFPUSHBUTTON, -1, "1 line", "1 line"},
    {"TextOnItsLine", L"Static", SS_LEFT, 0, "", ""},
    {"TextWrappedOntoASecondLine", L"Static", SS_LEFT, -1, "2 lines", "1 line"},
};

INSTANTIATE_TEST_SUITE_P(Controls, TextFitCheck, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

TEST_F(MainDialog, EveryButtonRollsWellFormedLines)
{
    for (int count = 1; count <= 5; count++)
    {
        std::set<std::wstring> lines;
        for (int click = 0; click < 40; click++)
        {
            std::wstring line = Roll(run, count);
            ASSERT_EQ(CheckLine(line, count), L"") << count << "D6 gave '" << std::string(line.begin(), line.end()) << "'";
            lines.insert(line);
        }
        // Forty clicks of one die show at least three of its six faces
        // (all the same would be one chance in 6^39).
        EXPECT_GE(lines.size(), 3u) << count << "D6 rolls anew on each click";
    }
}

TEST_F(MainDialog, FieldShowsOnlyTheLatestLine)
{
    // The long line goes first, such as 1+2+3+4+5=15. If the next roll were appended to it, or
    // replaced just its start, CheckLine would report the remainder as trailing text.
    std::wstring five = Roll(run, 5);
    EXPECT_EQ(CheckLine(five, 5), L"");
    std::wstring one = Roll(run, 1);
    EXPECT_EQ(CheckLine(one, 1), L"");
    EXPECT_EQ(ResultText(run), one);
}

// Help > About, as the command that the menu sends and as the menu itself
// (Alt+H, A), each on a Pelno of its own: the menu is never opened just
// after an About box has closed. When a box opens, the X server takes the
// focus from the main dialog's X window, and Wine answers the focus-out
// event for the dialog with WM_CANCELMODE, which closes any menu of it. On
// a busy machine that event may reach Pelno only after the box is gone and
// the dialog is active again: a menu opened then closes at once, and the
// key for "About" goes nowhere. A Pelno that has shown no box yet has no
// such event to come: the focus has only ever moved to its dialog.
struct AboutWay
{
    const char *name;
    void (*open)(const PelnoRun &run);
};

class MainDialogAbout : public MainDialog, public ::testing::WithParamInterface<AboutWay> {};

TEST_P(MainDialogAbout, OpensTheAboutBoxOverTheDialog)
{
    std::wstring before = Roll(run, 3);
    GetParam().open(run);
    HWND about = WaitForAboutBox(run);
    ASSERT_NE(about, (HWND)NULL) << "the About box did not open";
    EXPECT_EQ(GetWindow(about, GW_OWNER), run.dialog);
    EXPECT_FALSE(IsWindowEnabled(run.dialog));
    EXPECT_EQ(ResultText(run), before);
    Click(GetDlgItem(about, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(about) && IsWindowEnabled(run.dialog); }));
}

const AboutWay kAboutWays[] = {
    {"Command", [](const PelnoRun &r) { PostMessageW(r.dialog, WM_COMMAND, IDM_HELP_ABOUT, 0); }},
    {"Menu", [](const PelnoRun &r) { ChooseFromMenu(r.dialog, L'h', L'a'); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, MainDialogAbout, ::testing::ValuesIn(kAboutWays),
                         [](const ::testing::TestParamInfo<AboutWay> &info) { return std::string(info.param.name); });

// Every way out ends the process at once with exit code 0.
struct ExitWay
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    void (*act)(const PelnoRun &run);
};

// No SetUp here, unlike MainDialog: the test has to prepare the hook before it starts Pelno.
// StopPelno returns at once if no process was started.
class MainDialogExit : public ::testing::TestWithParam<ExitWay>
{
protected:
    void TearDown() override { StopPelno(run); }
    PelnoRun run;
};

// The calls that end Pelno, as the watch saw them in order.
std::string WaysOut(const ShowLog &log)
{
    std::string calls;
    for (int i = 0; i < log.count; i++)
    {
        const ShowEvent &event = log.events[i];
        // Kinds other than these two give an empty string and are left out. A modal loop that
        // ended in the usual way would add a "DialogBoxParamW(...) returned" entry.
        std::string call = event.kind == WATCH_EXIT ? "ExitProcess(" + std::to_string(event.value) + ")"
                           : event.kind == WATCH_DIALOG_RETURNED ? "DialogBoxParamW(" + std::to_string(event.value) + ") returned"
                                                                 : "";
        if (!call.empty())
            calls += (calls.empty() ? "" : ", ") + call;
    }
    return calls;
}

TEST_P(MainDialogExit, EndsTheProcessWithCode0)
{
    ShowLog *log = StartWatchedPelno(run);
    ASSERT_NE(log, (ShowLog *)NULL);
    Roll(run, 2);
    GetParam().act(run);
    EXPECT_EQ(WaitForExit(run.process), 0u);
    // From inside the dialog procedure: the modal loop never got control back.
    EXPECT_EQ(WaysOut(*log), "ExitProcess(0)");
}

const ExitWay kExitWays[] = {
    {"CloseButton", [](const PelnoRun &r) { Click(GetDlgItem(r.dialog, IDCLOSE)); }},
    {"EnterOnFocusedClose", [](const PelnoRun &r) { PressKey(FocusOf(r.process), VK_RETURN); }},
    {"Escape", [](const PelnoRun &r) { PressKey(FocusOf(r.process), VK_ESCAPE); }},
    {"EscapeAfterARoll", [](const PelnoRun &r) {
         // The focus goes to a roll button first, and FocusControl waits for it, so that Escape
         // reaches the dialog from that button.
         HWND button = GetDlgItem(r.dialog, IDC_ROLL_4D6);
         FocusControl(r, button);
         PressKey(button, VK_ESCAPE);
     }},
    {"SystemMenuClose", [](const PelnoRun &r) { PostMessageW(r.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"CloseBox", [](const PelnoRun &r) { ClickCloseBox(r.dialog); }},
    {"FileExitCommand", [](const PelnoRun &r) { PostMessageW(r.dialog, WM_COMMAND, IDM_FILE_EXIT, 0); }},
    {"FileExitFromTheMenu", [](const PelnoRun &r) { ChooseFromMenu(r.dialog, L'f', L'x'); }},
};

// The generator names each test by its way out, as in
// Ways/MainDialogExit.EndsTheProcessWithCode0/Escape, in place of an index.
INSTANTIATE_TEST_SUITE_P(Ways, MainDialogExit, ::testing::ValuesIn(kExitWays),
                         [](const ::testing::TestParamInfo<ExitWay> &info) { return std::string(info.param.name); });

} // namespace
