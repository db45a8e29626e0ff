// QorMarker.dll: a library that says when it is loaded. On attach it appends
// its own full path and a line feed to the file that QOR_MARKER_LOG names,
// so that a test sees a load even in another process or one that failed to
// start. Copied under other names it stands for a planted library.
#include <windows.h>

extern "C" __declspec(dllexport) int QorMarker_Id() { return 0x51; }

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason != DLL_PROCESS_ATTACH) return TRUE;
  char szLog[MAX_PATH] = {};
  const DWORD nLog = ::GetEnvironmentVariableA("QOR_MARKER_LOG", szLog, MAX_PATH);
  if (nLog == 0 || nLog >= MAX_PATH) return TRUE;
  char szSelf[MAX_PATH + 1] = {};
  DWORD nSelf = ::GetModuleFileNameA(hInstance, szSelf, MAX_PATH);
  if (nSelf == 0 || nSelf >= MAX_PATH) return TRUE;
  szSelf[nSelf++] = '\n';
  HANDLE hFile = ::CreateFileA(szLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return TRUE;
  DWORD nWritten = 0;
  ::WriteFile(hFile, szSelf, nSelf, &nWritten, nullptr);
  ::CloseHandle(hFile);
  return TRUE;
}
