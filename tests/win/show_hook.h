// show_hook.dll watches Pelno from inside, in a log that the test reads
// through shared memory: each time its main window or a dialog is shown or
// hidden, and how (minimised, maximised); the main window's paints; each
// clock reading (the seed); each dialog procedure's answer to
// WM_INITDIALOG; each return of DialogBoxParamW; the call of ExitProcess;
// the main window's class record as registered; and, when asked, how much
// room each text of a dialog needs in its control.
#ifndef PELNO_SHOW_HOOK_H
#define PELNO_SHOW_HOOK_H

#include <windows.h>

enum WatchKind
{
    WATCH_SHOWN_OR_HIDDEN, // mainWindow, visible, iconic, zoomed; value: the
                           // message, WM_SHOWWINDOW (sent before the change)
                           // or WM_WINDOWPOSCHANGED (after it)
    WATCH_PAINTED,         // the main window handled WM_PAINT
    WATCH_CLOCK_READ,      // _time64 was called
    WATCH_DIALOG_RETURNED, // DialogBoxParamW returned; value: its template
    WATCH_EXIT,            // ExitProcess was called; value: its exit code
    WATCH_DIALOG_ANSWERED, // a dialog procedure returned from WM_INITDIALOG;
                           // value: its answer; mainWindow: the dialog is
                           // owned by the main window (the main dialog),
                           // else by another window (the About box)
};

struct ShowEvent
{
    LONG kind;
    BOOL mainWindow;              // the window of class PELNO, else a dialog
    BOOL visible, iconic, zoomed; // its state right after the change
    UINT value;
};

// The class PELNO as GetClassInfoExW gives it inside Pelno, compared there
// with what the entry loads.
struct WatchedClass
{
    BOOL found;
    UINT style;
    UINT_PTR background; // the brush handle's value
    BOOL iconIsMain, smallIconIsMainSmall, cursorIsArrow;
    UINT_PTR menuName;
};

// One control of a dialog, its text measured inside Pelno as the control
// draws it: with its own font (WM_GETFONT) and its style's DrawTextW flags
// (wrapped at words for a static text, one line for a push button), by
// DrawTextW's DT_CALCRECT at the width of its room. The room is its client
// area; a push button's is inside its raised edge, where its label goes.
// Heights count in lines of the font: DrawTextW puts them lineHeight apart.
struct TextFit
{
    int id;
    wchar_t className[16];
    LONG style;
    BOOL measured;  // a static text or a push button (not, say, an icon)
    UINT format;    // the DT_ flags
    wchar_t text[64];
    SIZE needed, room; // in pixels
    int lineHeight;    // the font's tmHeight, in pixels
};

struct TextMeasure
{
    LONG done; // set once the fits below are complete
    LONG count;
    TextFit fits[16];
};

struct ShowLog
{
    LONG count;
    ShowEvent events[256];
    WatchedClass mainClass;
    TextMeasure texts;
};

#define SHOW_LOG_NAME L"PelnoShowLog"
#define SHOW_HOOK_PROC "ShowHookProc" // a WH_CALLWNDPROCRET hook
// Sent to a dialog of Pelno's (RegisterWindowMessageW): the hook then
// measures its controls' texts into the log's texts.
#define SHOW_MEASURE_MESSAGE L"PelnoMeasureTexts"

#endif
