// What the entry and the two dialog procedures share.
#ifndef PELNO_SHELL_H
#define PELNO_SHELL_H

#include <windows.h>

extern HINSTANCE g_instance;

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif
