// Driving a real Pelno.exe from a test: start it, find its windows, click,
// press keys, read the result field, wait for its exit code.
#ifndef PELNO_TEST_APP_H
#define PELNO_TEST_APP_H

#include <windows.h>

#include "show_hook.h"

#include <functional>
#include <string>
#include <vector>

// A file beside the running test program, and Pelno.exe there.
std::wstring BesideTestProgram(const wchar_t *name);
std::wstring PelnoPath();

struct PelnoRun
{
    PROCESS_INFORMATION process = {};
    HWND mainWindow = NULL;   // class "PELNO", hidden
    HWND dialog = NULL;       // the main dialog
    // Its controls, looked up once when it is up: each lookup in another
    // process's dialog costs as much as reading a control's text.
    HWND resultField = NULL;  // identifier -1
    HWND rollButtons[5] = {}; // IDC_ROLL_1D6 .. IDC_ROLL_5D6
};

struct StartOptions
{
    std::wstring exe;                    // default: PelnoPath()
    std::wstring arguments;              // appended to the quoted path
    const STARTUPINFOW *startup = NULL;  // default: a plain one
    const wchar_t *environment = NULL;   // a Unicode environment block
    const wchar_t *directory = NULL;
    // Called with the process created but not yet running.
    std::function<void(const PROCESS_INFORMATION &)> beforeStart;
};

// How long a test waits for a thing that is to come: every wait here ends
// as soon as the thing is there, and a busy machine may take long.
const DWORD kPatienceMs = 120000;

// Starts Pelno and waits until its main dialog is up, then looks up its
// result field and roll buttons. Fails the test (and returns false) if it
// is not up within kPatienceMs or lacks one of them.
bool StartPelno(PelnoRun &run, const StartOptions &options = StartOptions());

// Starts a process and returns without waiting for any window. Every
// process started here is ended when the test program exits.
bool StartProcess(PROCESS_INFORMATION &process, const StartOptions &options);

// Watching from inside: the next Pelno started with these options loads
// show_hook.dll before it runs. Returns the log it keeps, emptied, or NULL
// (a failed test) when the hook cannot be had.
ShowLog *WatchFromInside(StartOptions &options);
// Starts Pelno, watched from inside: its log, or NULL (a failed test) when
// it cannot be watched or does not start.
ShowLog *StartWatchedPelno(PelnoRun &run);

// Ends the process if it still runs and closes its handles.
void StopPelno(PelnoRun &run);

// The exit code, or STILL_ACTIVE when it did not end within the time.
DWORD WaitForExit(const PROCESS_INFORMATION &process, DWORD milliseconds = kPatienceMs);

// Polls until the condition holds or the time is up: for the first two
// milliseconds as often as the thread gets the processor back, then every
// millisecond.
bool WaitUntil(const std::function<bool()> &condition, DWORD milliseconds = kPatienceMs);

std::vector<HWND> TopLevelWindows(DWORD processId);
std::vector<HWND> ChildWindows(HWND parent);
HWND FindTopLevel(DWORD processId, const wchar_t *className, const wchar_t *title);

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window); // WM_GETTEXT, works across processes
void SetText(HWND window, const wchar_t *text);
// The focus of Pelno's thread; waits a moment while it has none (as just
// after a dialog closes), then gives NULL.
HWND FocusOf(const PROCESS_INFORMATION &process);

// Input as the user gives it: a click on a push button, a key to a window.
void Click(HWND button);
void PressKey(HWND window, UINT key);
// Opens a menu of the window's menu bar by its mnemonic (Alt+menu) and,
// once the popup is up, chooses an item by its mnemonic.
void ChooseFromMenu(HWND window, wchar_t menu, wchar_t item);
// A real mouse click on the caption's close button.
void ClickCloseBox(HWND window);

// The result field's text.
std::wstring ResultText(const PelnoRun &run);

// Checks a result line for count dice: the faces, '+', '=' and the right
// sum. Returns an empty string when it is well-formed, else why not.
std::wstring CheckLine(const std::wstring &line, int count, std::vector<int> *faces = NULL);

// Moves the focus to a control of the dialog, as Tab would, and waits for it.
void FocusControl(const PelnoRun &run, HWND control);

// Makes the main dialog the active window, with the focus in it, as a
// user's click on it does, and waits until it is (false if it is not
// within 15 seconds). Without a window manager, Wine on a busy machine may
// leave a process with no active window after a modal box closes, or
// activate its owner only after later input has arrived.
bool ActivateDialog(const PelnoRun &run);

// Waits for the About box to be up; NULL if it does not come. OpenAboutBox
// sends the Help > About command first.
HWND WaitForAboutBox(const PelnoRun &run);
HWND OpenAboutBox(const PelnoRun &run);

// Measures inside Pelno (started with WatchFromInside's options) how much
// room the text of each static text and push button of the dialog needs,
// with its control's font and wrapping (see TextFit): those controls, in
// the dialog's order. Fails the test if they cannot be measured.
std::vector<TextFit> MeasureTexts(ShowLog &log, HWND dialog);
// Why the control cannot show its text whole: wider or taller than its
// room, with the lines that the text needs and those that the control
// shows. Empty when it fits.
std::string TextMisfit(const TextFit &fit);
// Measures as MeasureTexts does, and fails the test for each text that its
// control cannot show whole. Returns the texts, in the dialog's order.
std::vector<std::wstring> ExpectTextsFit(ShowLog &log, HWND dialog);

// Clicks the roll button for count dice and returns the new line.
std::wstring Roll(const PelnoRun &run, int count);

#endif
