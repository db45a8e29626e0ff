// Keeps a Wine prefix's server and services running between test programs:
// under qemu-i386 starting them from cold costs minutes per process, and a
// server or desktop process started by a test would inherit the test's output
// pipe and keep its runner waiting.
//   wine_keepalive SECONDS [READY-FILE]
// Creates a window first, so the desktop process starts here too, then
// creates READY-FILE to say that all is up, then sleeps.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 3600;
  HWND hWnd = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (argc > 2) {
    HANDLE hReady = ::CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hReady != INVALID_HANDLE_VALUE) ::CloseHandle(hReady);
  }
  ::Sleep(static_cast<DWORD>(seconds) * 1000u);
  if (hWnd != nullptr) ::DestroyWindow(hWnd);
  return 0;
}
