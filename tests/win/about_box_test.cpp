// The About box of the real Pelno.exe: what it shows, and every way of
// closing it, each of which returns to the main dialog as it was.
#include "pelno_app.h"
#include "resource.h"
#include "version.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a Pelno process of its own, with a 4D6 line in the result field and the About box
// open above it. The closing tests derive from this fixture, act on the open box, then compare the
// main dialog with the line saved here.
class AboutBox : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and stops the process.
    void SetUp() override
    {
        ASSERT_TRUE(StartPelno(run));
        // Rolled before the box opens, since the modal box disables the main dialog and its
        // buttons.
        line = Roll(run, 4);
        about = OpenAboutBox(run);
        ASSERT_NE(about, (HWND)NULL) << "the About box did not open";
    }
    void TearDown() override { StopPelno(run); }

    PelnoRun run;
    std::wstring line;
    HWND about = NULL;
};

TEST_F(AboutBox, ShowsPictureNameAndOk)
{
    EXPECT_EQ(GetWindow(about, GW_OWNER), run.dialog);
    LONG style = GetWindowLongW(about, GWL_STYLE);
    // The mask also holds the two styles that must be absent, so a minimize box or a sizing border
    // fails the comparison.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(GetMenu(about), (HMENU)NULL);

    std::vector<HWND> controls = ChildWindows(about);
    // Fatal on a mismatch, because the indexes 0 to 3 below would otherwise read past the vector's
    // end.
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(GetDlgCtrlID(controls[0]), IDCANCEL);
    EXPECT_NE(SendMessageW(controls[0], STM_GETICON, 0, 0), 0) << "the picture shows the icon";
    EXPECT_EQ(TextOf(controls[1]), L"Pelno Version " PELNO_VERSION);
    EXPECT_EQ(GetDlgCtrlID(controls[1]), IDC_STATIC);
    EXPECT_FALSE(TextOf(controls[2]).empty());
    EXPECT_EQ(GetDlgCtrlID(controls[3]), IDOK);
    EXPECT_EQ(TextOf(controls[3]), L"OK");
    EXPECT_EQ(FocusOf(run.process), controls[3]) << "the focus starts on OK";
}

// Every text shows whole in its control.
TEST(AboutBoxTexts, EachFitsItsControl)
{
    PelnoRun run;
    ShowLog *log = StartWatchedPelno(run);
    ASSERT_NE(log, (ShowLog *)NULL);
    HWND about = OpenAboutBox(run);
    ASSERT_NE(about, (HWND)NULL) << "the About box did not open";
    std::vector<std::wstring> texts = ExpectTextsFit(*log, about);
    ASSERT_EQ(texts.size(), 3u) << "two labels and OK";
    EXPECT_EQ(texts[0], L"Pelno Version " PELNO_VERSION);
    EXPECT_EQ(texts[2], L"OK");
    StopPelno(run);
}

struct CloseWay
{
    const char *name;
    void (*act)(HWND about, const PelnoRun &run);
};

class AboutBoxClose : public AboutBox, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(AboutBoxClose, ReturnsToTheMainDialogUnchanged)
{
    GetParam().act(about, run);
    // Some ways only post a message, so the box may outlive the call to act for a moment.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(about); })) << "the About box is still open";
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(run.dialog) != FALSE; }));
    // A timeout of 0 looks without waiting: closing the box must not have ended Pelno.
    EXPECT_EQ(WaitForExit(run.process, 0), (DWORD)STILL_ACTIVE);
    EXPECT_TRUE(IsWindowVisible(run.dialog));
    EXPECT_EQ(ResultText(run), line);
    // And the dialog still answers.
    EXPECT_EQ(CheckLine(Roll(run, 5), 5), L"");
}

const CloseWay kCloseWays[] = {
    {"OkButton", [](HWND about, const PelnoRun &) { Click(GetDlgItem(about, IDOK)); }},
    {"Enter", [](HWND, const PelnoRun &run) { PressKey(FocusOf(run.process), VK_RETURN); }},
    {"Escape", [](HWND, const PelnoRun &run) { PressKey(FocusOf(run.process), VK_ESCAPE); }},
    {"CloseBox", [](HWND about, const PelnoRun &) { ClickCloseBox(about); }},
    {"SystemMenuClose", [](HWND about, const PelnoRun &) { PostMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

// The names become test name suffixes, as in
// Ways/AboutBoxClose.ReturnsToTheMainDialogUnchanged/Escape, so each must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxClose, ::testing::ValuesIn(kCloseWays),
                         [](const ::testing::TestParamInfo<CloseWay> &info) { return std::string(info.param.name); });

} // namespace
