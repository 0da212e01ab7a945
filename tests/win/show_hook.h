// show_hook.dll watches, from inside Pelno, every time its main window or a
// dialog is shown or hidden, and how (minimised, maximised), in a log that
// the test reads through shared memory.
#ifndef PELNO_SHOW_HOOK_H
#define PELNO_SHOW_HOOK_H

#include <windows.h>

struct ShowEvent
{
    BOOL mainWindow;   // the window of class PELNO, else a dialog
    BOOL visible, iconic, zoomed; // its state right after the change
};

struct ShowLog
{
    LONG count;
    ShowEvent events[64];
};

#define SHOW_LOG_NAME L"PelnoShowLog"
#define SHOW_HOOK_PROC "ShowHookProc" // a WH_CALLWNDPROCRET hook

#endif
