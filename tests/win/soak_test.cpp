// One Pelno takes 20,000 random actions: roll clicks, Tab, Space and Enter
// on the controls, the About box opened and closed every way. It must stay
// alive and answering, show only well-formed lines, leak no windows and
// keep its private memory flat.
#include "pelno_app.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <cstdio>
#include <random>

namespace {

SIZE_T PrivateBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(process, &counters, sizeof(counters));
    return counters.PagefileUsage;
}

size_t WindowCount(const PelnoRun &run)
{
    size_t count = 0;
    for (HWND window : TopLevelWindows(run.process.dwProcessId))
        count += 1 + ChildWindows(window).size();
    return count;
}

class Soak : public ::testing::Test
{
protected:
    void TearDown() override { StopPelno(run); }
    PelnoRun run;
};

// What the soak must have done to pass, counted as it goes: the loop's
// bound below is its plan, and a plan cut short shows here.
const int kRequiredActions = 20000;

TEST_F(Soak, TwentyThousandRandomActions)
{
    const int kActions = 20000;
    ASSERT_TRUE(StartPelno(run));
    std::mt19937 random(12345);
    size_t windowsAtStart = WindowCount(run);
    SIZE_T memoryAfter1000 = 0;
    int done = 0, lines = 0, abouts = 0;
    DWORD start = GetTickCount();

    for (int action = 1; action <= kActions; action++)
    {
        int kind = random() % 100;
        int count = 1 + random() % 5;
        HWND button = run.rollButtons[count - 1];
        std::wstring line;
        if (kind < 60)
            line = Roll(run, count);
        else if (kind < 75)
        {
            // Tab from wherever the focus is in the dialog (just after an
            // About box it may still be on its way back).
            HWND before = FocusOf(run.process);
            if (!IsChild(run.dialog, before))
            {
                FocusControl(run, button);
                before = FocusOf(run.process);
            }
            PressKey(before, VK_TAB);
            ASSERT_TRUE(WaitUntil([&] { return FocusOf(run.process) != before; }))
                << "Tab from control " << GetDlgCtrlID(before) << ", action " << action;
        }
        else if (kind < 95)
        {
            // Clear the field first, so the key's own new line shows.
            FocusControl(run, button);
            SetText(run.resultField, L"");
            PressKey(button, kind < 85 ? VK_SPACE : VK_RETURN);
            ASSERT_TRUE(WaitUntil([&] { return !(line = ResultText(run)).empty(); }))
                << "no roll from the key, action " << action;
        }
        else
        {
            HWND about = OpenAboutBox(run);
            ASSERT_NE(about, (HWND)NULL) << "the About box did not open, action " << action;
            switch (random() % 4)
            {
            case 0: Click(GetDlgItem(about, IDOK)); break;
            case 1: PressKey(GetDlgItem(about, IDOK), VK_RETURN); break;
            case 2: PressKey(GetDlgItem(about, IDOK), VK_ESCAPE); break;
            default: PostMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            }
            ASSERT_TRUE(WaitUntil([&] { return !IsWindow(about) && IsWindowEnabled(run.dialog); }))
                << "the About box did not close, action " << action;
            // Back to the dialog before the next action: its activation
            // restores the focus to the control it had, and a key for a
            // button whose focus that took away would press nothing.
            ASSERT_TRUE(ActivateDialog(run)) << "the main dialog is not active again, action " << action;
            abouts++;
        }
        if (!line.empty())
        {
            ASSERT_EQ(CheckLine(line, count), L"") << "action " << action << ": '"
                                                    << std::string(line.begin(), line.end()) << "'";
            lines++;
        }
        if (action == 1000)
            memoryAfter1000 = PrivateBytes(run.process.hProcess);
        done++;
    }
    double seconds = (GetTickCount() - start) / 1000.0;

    ASSERT_EQ(WaitForExit(run.process, 0), (DWORD)STILL_ACTIVE) << "Pelno ended during the soak";
    EXPECT_EQ(CheckLine(Roll(run, 5), 5), L"") << "still answers";
    EXPECT_EQ(WindowCount(run), windowsAtStart) << "windows leaked";
    SIZE_T memoryAtEnd = PrivateBytes(run.process.hProcess);
    long long growth = (long long)memoryAtEnd - (long long)memoryAfter1000;
    EXPECT_LE(growth, 256 * 1024) << "private bytes grew from " << memoryAfter1000 << " to " << memoryAtEnd;
    std::printf("soak: %d actions in %.1f s = %.0f actions/s; %d lines checked, About box %d times; "
                "private bytes %lu after 1000, %lu at the end\n",
                done, seconds, done / seconds, lines, abouts, (unsigned long)memoryAfter1000,
                (unsigned long)memoryAtEnd);
    EXPECT_GE(done, kRequiredActions) << "the soak did " << done << " actions, fewer than it must";

    Click(GetDlgItem(run.dialog, IDCLOSE));
    EXPECT_EQ(WaitForExit(run.process), 0u);
}

} // namespace
