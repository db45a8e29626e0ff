#include <windows.h>

// Callee-cleaned like the recorder library's entries; the .def file strips the
// @8 decoration that i686 gives __stdcall names.
extern "C" __declspec(dllexport) int WINAPI Smoke_Add(int a, int b) { return a + b; }
