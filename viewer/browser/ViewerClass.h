// The viewer's single-instance name: its mutex and its main window's class;
// what a second start brings forward.
#pragma once

#include <windows.h>

extern const char kViewerName[];

// Registers in the module a copy of the system dialog class named
// kViewerName; the main window's template asks for that class.
BOOL RegisterViewerWindowClass(HINSTANCE hInstance);

// What a second start brings forward of the copy whose main window is hMain:
// the pop-up last active over it (the progress dialog or one of its boxes
// during an export, a message box), else the main window; null when what
// that would be is hidden (a main window that is closing).
HWND WindowToBringForward(HWND hMain);
