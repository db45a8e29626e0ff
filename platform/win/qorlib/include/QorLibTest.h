#pragma once
// Test-only exports of the QORLib.dll stand-in. The viewer's binding never
// looks them up; tests reach them with GetProcAddress on the loaded module.

#include <windows.h>

// The most recent call of one of the 32 library entries.
struct QorTestCall {
  char szEntry[32];  // entry name, e.g. "QOR_Get_File_Cnt"; empty before any call
  DWORD hContext;    // context argument (0 for QOR_Create)
  UINT_PTR args[6];  // the arguments after the context, in order, widened
  char szText[64];   // copy of the first text argument (a name), if any
};

// The test exports, in the form of QORLIB_ENTRIES (QorLibContract.h):
//   QorTest_GetLastCall  copies the most recent call; 0 when there was none
//                        since loading or reset
//   QorTest_GetCallCount number of calls of the named entry since loading or reset
//   QorTest_GetBusyCount number of entry calls running right now on any thread
//   QorTest_Reset        forgets the recorded calls and counts
// clang-format off
#define QORLIB_TEST_ENTRIES(X) \
  X(GET_LAST_CALL, QorTest_GetLastCall, int, (QorTestCall* pCall), QorRequired) \
  X(GET_CALL_COUNT, QorTest_GetCallCount, LONG, (const char* pszEntry), QorRequired) \
  X(GET_BUSY_COUNT, QorTest_GetBusyCount, LONG, (void), QorRequired) \
  X(RESET, QorTest_Reset, void, (void), QorRequired)
// clang-format on

#define QORLIB_TEST_TYPEDEF(slot, name, result, params, need) typedef result(WINAPI* name##_Fn) params;
QORLIB_TEST_ENTRIES(QORLIB_TEST_TYPEDEF)
#undef QORLIB_TEST_TYPEDEF
