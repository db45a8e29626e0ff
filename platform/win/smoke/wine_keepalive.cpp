// Keeps a Wine session's desktop process running between test programs
// (cmake/wine-run's start --keep-alive): Wine ends a desktop process a
// second after its last other user, and under qemu-i386 the next program
// would take a minute to start it again, with the program's output pipe,
// which its runner then waits on.
//   wine_keepalive READY-FILE
// Creates a window first, so that the desktop process starts here, then
// creates READY-FILE to say that it is up, then waits until the session
// ends.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HWND hWnd = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (hWnd == nullptr) return 1;
  HANDLE hReady = ::CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hReady == INVALID_HANDLE_VALUE) return 1;
  ::CloseHandle(hReady);
  ::Sleep(INFINITE);
  return 0;
}
