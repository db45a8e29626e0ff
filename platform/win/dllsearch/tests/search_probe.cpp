// dll_search_probe [--limit] NAME | [--limit] --at FULL-PATH
// Loads a library as code in one of the programs might: NAME by bare name,
// as code that trusts the system's search would, or FULL-PATH through
// DllSearch::LoadAt; first limiting the search as the programs do (--limit)
// or not. Prints the loaded module's path; exit status 0 when it was
// loaded, 1 when not, 2 on a wrong command line or a failed limit.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "DllSearch.h"

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--limit") == 0) {
    if (!DllSearch::LimitToSystemFolder()) return 2;
    ++arg;
  }
  bool at = false;
  if (arg < argc && std::strcmp(argv[arg], "--at") == 0) {
    at = true;
    ++arg;
  }
  if (arg + 1 != argc) return 2;
  HMODULE hModule = at ? DllSearch::LoadAt(argv[arg]) : ::LoadLibraryA(argv[arg]);
  if (hModule == nullptr) return 1;
  char szPath[MAX_PATH] = {};
  ::GetModuleFileNameA(hModule, szPath, MAX_PATH);
  std::printf("%s\n", szPath);
  return 0;
}
