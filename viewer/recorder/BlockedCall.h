#pragma once
// What happens when the window goes while a worker is still inside a
// recorder library call past its bound: the library must not be released
// under the call and nothing of ours may run on without a window, so the
// process ends at once, and the single-instance mutex with it. Tests put in
// a handler that records the event instead; when a handler returns, the
// waiting caller waits on for the worker, as the only safe course left.

#include <windows.h>

#include <string>

// The exit code of a process ended this way.
const UINT kExitCodeCallStillRunning = 3;

// what: which worker ("card watch", "list load", "export"); step: what the
// library was doing for it, as the user is told it ("converting EV0501_0915
// to AVI"), or empty when that is not known.
using BlockedCallHandler = void (*)(const char* what, const char* step);

// Installs a handler (null: the default, which ends the process); returns
// the one before.
BlockedCallHandler SetBlockedCallHandler(BlockedCallHandler handler);

// Called by a waiting owner once its bound has passed.
void OnCallStillRunning(const char* what, const char* step = "");

// The line the process leaves on standard error as it ends this way.
std::string BlockedCallText(const char* what, const char* step);
