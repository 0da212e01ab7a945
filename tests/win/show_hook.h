// show_hook.dll watches Pelno from inside, in a log that the test reads
// through shared memory: each time its main window or a dialog is shown or
// hidden, and how (minimised, maximised); the main window's paints; each
// clock reading (the seed); each dialog procedure's answer to
// WM_INITDIALOG; each return of DialogBoxParamW; the call of ExitProcess;
// and the main window's class record as registered.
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

struct ShowLog
{
    LONG count;
    ShowEvent events[256];
    WatchedClass mainClass;
};

#define SHOW_LOG_NAME L"PelnoShowLog"
#define SHOW_HOOK_PROC "ShowHookProc" // a WH_CALLWNDPROCRET hook

#endif
