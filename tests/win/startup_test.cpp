// Pelno starts and works the same whatever it is started with: a huge
// command line, any show command, a huge environment; and it leaves the
// folder it runs in untouched.
#include "pelno_app.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Started with these options, Pelno shows its dialog, keeps its main window
// hidden, rolls, and ends with 0 on Close.
void ExpectNormalRun(const StartOptions &options)
{
    PelnoRun run;
    ASSERT_TRUE(StartPelno(run, options));
    EXPECT_NE(run.mainWindow, (HWND)NULL);
    EXPECT_FALSE(IsWindowVisible(run.mainWindow));
    EXPECT_TRUE(IsWindowVisible(run.dialog));
    EXPECT_FALSE(IsIconic(run.dialog));
    EXPECT_EQ(ResultText(run), L"");
    EXPECT_EQ(CheckLine(Roll(run, 5), 5), L"");
    EXPECT_EQ(CheckLine(Roll(run, 1), 1), L"");
    Click(GetDlgItem(run.dialog, IDCLOSE));
    EXPECT_EQ(WaitForExit(run.process), 0u);
    StopPelno(run);
}

// How the main window looks while it shows for a moment at start.
enum Flash { NEVER_SHOWN, NORMAL, MINIMISED, MAXIMISED };

struct ShowCase
{
    int command;
    Flash flash;
};

class ShowCommand : public ::testing::TestWithParam<ShowCase> {};

// The start-up as the watch saw it, one letter pair an event, repeats run
// together (but for clock reads): M+ and M- the main window shown and hidden, P its paint, C the
// clock read that seeds the dice, D+ and D- a dialog shown and hidden.
std::string StartupSequence(const ShowLog &log)
{
    std::string sequence, last;
    for (int i = 0; i < log.count; i++)
    {
        const ShowEvent &event = log.events[i];
        std::string step;
        switch (event.kind)
        {
        case WATCH_SHOWN_OR_HIDDEN:
            if (event.value != WM_WINDOWPOSCHANGED)
                continue;
            step = std::string(event.mainWindow ? "M" : "D") + (event.visible ? "+" : "-");
            break;
        case WATCH_PAINTED: step = "P"; break;
        case WATCH_CLOCK_READ: step = "C"; break;
        default: continue;
        }
        if (step != last || step == "C")
            sequence += (sequence.empty() ? "" : " ") + step;
        last = step;
    }
    return sequence;
}

TEST_P(ShowCommand, MainWindowFlashesWithItThenTheDialogWorks)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = (WORD)GetParam().command;
    StartOptions options;
    options.startup = &startup;
    ShowLog *log = WatchFromInside(options);
    ASSERT_NE(log, (ShowLog *)NULL);
    ExpectNormalRun(options);

    // The main window's changes all come before the dialog's first, and it
    // ends hidden; while visible it is as the show command says.
    int firstDialog = log->count, shown = 0;
    bool endsHidden = true;
    for (int i = 0; i < log->count; i++)
    {
        const ShowEvent &event = log->events[i];
        if (event.kind != WATCH_SHOWN_OR_HIDDEN)
            continue;
        if (!event.mainWindow)
        {
            firstDialog = i < firstDialog ? i : firstDialog;
            continue;
        }
        EXPECT_LT(i, firstDialog) << "the main window changed after the dialog appeared";
        endsHidden = !event.visible;
        if (!event.visible)
            continue;
        shown++;
        Flash seen = event.iconic ? MINIMISED : event.zoomed ? MAXIMISED : NORMAL;
        EXPECT_EQ(seen, GetParam().flash) << "event " << i;
    }
    EXPECT_LT(firstDialog, log->count) << "the dialog was never shown";
    EXPECT_TRUE(endsHidden);
    EXPECT_EQ(shown > 0, GetParam().flash != NEVER_SHOWN);

    // In order: shown, painted at once (a minimised window has nothing to
    // paint), the dice seeded by one clock read, hidden, then the dialog.
    std::string sequence = StartupSequence(*log);
    std::string expected = GetParam().flash == NEVER_SHOWN ? "C D+"
                           : GetParam().flash == MINIMISED ? "M+ C M- D+"
                                                           : "M+ P C M- D+";
    EXPECT_EQ(sequence.substr(0, expected.size()), expected) << "the start-up went: " << sequence;
    EXPECT_EQ(std::count(sequence.begin(), sequence.end(), 'C'), 1) << "one clock read in all: " << sequence;
}

INSTANTIATE_TEST_SUITE_P(Commands, ShowCommand, ::testing::Values(
    ShowCase{SW_HIDE, NEVER_SHOWN}, ShowCase{SW_SHOWNORMAL, NORMAL}, ShowCase{SW_SHOWMINIMIZED, MINIMISED},
    ShowCase{SW_SHOWMAXIMIZED, MAXIMISED}, ShowCase{SW_SHOWNOACTIVATE, NORMAL}, ShowCase{SW_SHOW, NORMAL},
    ShowCase{SW_MINIMIZE, MINIMISED}, ShowCase{SW_SHOWMINNOACTIVE, MINIMISED}, ShowCase{SW_SHOWNA, NORMAL},
    ShowCase{SW_RESTORE, NORMAL}, ShowCase{SW_SHOWDEFAULT, NORMAL}, ShowCase{SW_FORCEMINIMIZE, MINIMISED}),
    [](const ::testing::TestParamInfo<ShowCase> &info) { return "SW_" + std::to_string(info.param.command); });

// The main window's class as RegisterClassExW got it, read inside Pelno.
TEST(MainWindowClass, IsRegisteredWithItsIconsBrushCursorAndMenu)
{
    StartOptions options;
    ShowLog *log = WatchFromInside(options);
    ASSERT_NE(log, (ShowLog *)NULL);
    ExpectNormalRun(options);
    const WatchedClass &record = log->mainClass;
    ASSERT_TRUE(record.found) << "no class PELNO in Pelno";
    EXPECT_EQ(record.style, (UINT)(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(record.background, (UINT_PTR)(COLOR_WINDOW + 1)) << "the system colour brush COLOR_WINDOW + 1";
    EXPECT_TRUE(record.iconIsMain) << "the class icon is the resource IDI_MAIN";
    EXPECT_TRUE(record.smallIconIsMainSmall) << "the small icon is the resource IDI_MAIN_SMALL";
    EXPECT_TRUE(record.cursorIsArrow);
    EXPECT_EQ(record.menuName, (UINT_PTR)IDR_MAIN);
}

TEST(HostileStartup, HugeNonAsciiCommandLine)
{
    StartOptions options;
    const std::wstring path = PelnoPath();
    const std::wstring piece = L" \x0161\x0107 \x4E2D\x6587 \xD83C\xDFB2 \"q\" /x -y \\ %PATH% ";
    while (path.size() + 3 + options.arguments.size() + piece.size() < 32000)
        options.arguments += piece;
    options.arguments.resize(32000 - path.size() - 3, L'z');
    ASSERT_EQ(path.size() + 3 + options.arguments.size(), 32000u);
    ExpectNormalRun(options);
}

TEST(HostileStartup, HugeEnvironment)
{
    // The test's own environment, then 2,000 variables of 1,000 characters.
    std::wstring block;
    wchar_t *own = GetEnvironmentStringsW();
    for (const wchar_t *variable = own; *variable; variable += wcslen(variable) + 1)
        block.append(variable, wcslen(variable) + 1);
    FreeEnvironmentStringsW(own);
    for (int i = 0; i < 2000; i++)
        block += L"PELNO_FILLER_" + std::to_wstring(i) + L"=" + std::wstring(1000, L'\x00E9') + L'\0';
    block += L'\0';
    StartOptions options;
    options.environment = block.c_str();
    ExpectNormalRun(options);
}

bool FolderIsEmpty(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    bool empty = true;
    if (search != INVALID_HANDLE_VALUE)
    {
        do
            empty = empty && (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L".."));
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return empty;
}

TEST(WhatItTouches, LeavesAnEmptyWorkingFolderEmpty)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"pelno-empty-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL));
    ASSERT_TRUE(FolderIsEmpty(folder));

    StartOptions options;
    options.directory = folder.c_str();
    PelnoRun run;
    ASSERT_TRUE(StartPelno(run, options));
    for (int count = 1; count <= 5; count++)
        Roll(run, count);
    HWND about = OpenAboutBox(run);
    ASSERT_NE(about, (HWND)NULL) << "the About box did not open";
    Click(GetDlgItem(about, IDOK));
    PostMessageW(run.dialog, WM_COMMAND, IDM_FILE_EXIT, 0);
    EXPECT_EQ(WaitForExit(run.process), 0u);
    StopPelno(run);

    EXPECT_TRUE(FolderIsEmpty(folder));
    RemoveDirectoryW(folder.c_str());
}

} // namespace
