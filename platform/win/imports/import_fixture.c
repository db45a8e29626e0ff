/* A program with the imports that the check of the programs' imports must
   refuse: a Windows 8 function, a function missing from the list and a DLL
   that is no Known DLL. It is only read, never run. */
#include <windows.h>

/* Windows 8's; the headers hide it at this build's Windows version. */
__declspec(dllimport) void WINAPI GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

int main(int argc, char** argv) {
  FILETIME now;
  (void)argv;
  GetSystemTimePreciseAsFileTime(&now);
  Beep(440, 10);
  return (int)GetFileVersionInfoSizeA("QorFileList.exe", NULL) + argc;
}
