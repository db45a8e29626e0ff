#pragma once
// What happens when the window goes while a worker is still inside a
// recorder library call past its bound: the library must not be released
// under the call and nothing of ours may run on without a window, so the
// process ends at once, and the single-instance mutex with it. Tests put in
// a handler that records the event instead; when a handler returns, the
// waiting caller waits on for the worker, as the only safe course left.

#include <windows.h>

// The exit code of a process ended this way.
const UINT kExitCodeCallStillRunning = 3;

// what: which worker ("card watch", "list load", "export").
using BlockedCallHandler = void (*)(const char* what);

// Installs a handler (null: the default, which ends the process); returns
// the one before.
BlockedCallHandler SetBlockedCallHandler(BlockedCallHandler handler);

// Called by a waiting owner once its bound has passed.
void OnCallStillRunning(const char* what);
