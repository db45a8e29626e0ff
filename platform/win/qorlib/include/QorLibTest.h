#pragma once
// Test-only exports of the QORLib.dll stand-in. The viewer's binding never
// looks them up; tests reach them with GetProcAddress on the loaded module.

#include <windows.h>

// The most recent call of one of the 32 library entries.
struct QorTestCall {
  char szEntry[32];      // entry name, e.g. "QOR_Get_File_Cnt"; empty before any call
  DWORD hContext;        // context argument (0 for QOR_Create)
  UINT_PTR args[6];      // the arguments after the context, in order, widened
  char szText[64];       // copy of the first text argument (a name), if any
};

// Copies the most recent call; returns 0 when there was none since loading or reset.
typedef int(WINAPI* QorTest_GetLastCall_Fn)(QorTestCall* pCall);
// Number of calls of the named entry since loading or reset.
typedef LONG(WINAPI* QorTest_GetCallCount_Fn)(const char* pszEntry);
// Number of entry calls running right now on any thread.
typedef LONG(WINAPI* QorTest_GetBusyCount_Fn)(void);
// Forgets the recorded calls and counts.
typedef void(WINAPI* QorTest_Reset_Fn)(void);
