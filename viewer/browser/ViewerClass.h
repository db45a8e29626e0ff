// The viewer's single-instance name: its mutex and its main window's class.
#pragma once

#include <windows.h>

extern const char kViewerName[];

// Registers in the module a copy of the system dialog class named
// kViewerName; the main window's template asks for that class.
BOOL RegisterViewerWindowClass(HINSTANCE hInstance);
