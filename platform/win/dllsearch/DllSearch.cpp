/*
 * Loads libraries by full path only and narrows where their imports are looked for. One run-time
 * lookup of SetDefaultDllDirectories decides both how the process is limited and which flags
 * LoadAt passes. LoadSystemLibrary joins SystemFolder and the name, then goes through LoadAt and
 * its path check.
 */
#include "DllSearch.h"

namespace DllSearch {

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// kernel32 is in every process from its start: looking it up loads nothing.
SetDefaultDllDirectoriesFn SetDefaultDllDirectoriesEntry() {
  HMODULE hKernel = ::GetModuleHandleA("kernel32.dll");
  if (hKernel == nullptr) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(hKernel, "SetDefaultDllDirectories")));
}

}  // namespace

bool LimitToSystemFolder() {
  if (SetDefaultDllDirectoriesFn pfn = SetDefaultDllDirectoriesEntry()) {
    // A failed call falls through to the older one below.
    if (pfn(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  }
  return ::SetDllDirectoryA("") != FALSE;
}

bool HasSearchFlags() { return SetDefaultDllDirectoriesEntry() != nullptr; }

bool IsFullPath(const char* pszPath) {
  if (pszPath == nullptr) return false;
  const char c = pszPath[0];
  // Each test stops at the first mismatch, so a short string such as "C" is not read past its NUL.
  const bool drive = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && pszPath[1] == ':' && pszPath[2] == '\\';
  const bool share = pszPath[0] == '\\' && pszPath[1] == '\\';
  return drive || share;
}

HMODULE LoadAt(const char* pszFullPath) {
  if (!IsFullPath(pszFullPath)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD flags = HasSearchFlags() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                       : LOAD_WITH_ALTERED_SEARCH_PATH;
  return ::LoadLibraryExA(pszFullPath, nullptr, flags);
}

std::string SystemFolder() {
  char szFolder[MAX_PATH] = {};
  const UINT nLength = ::GetSystemDirectoryA(szFolder, MAX_PATH);
  // When the buffer is too small, the result is the size needed, not a length copied.
  if (nLength == 0 || nLength >= MAX_PATH) return std::string();
  std::string folder(szFolder, nLength);
  // LoadSystemLibrary adds its own separator.
  if (folder.back() == '\\') folder.pop_back();
  return folder;
}

HMODULE LoadSystemLibrary(const char* pszName) {
  const std::string folder = SystemFolder();
  if (folder.empty()) return nullptr;
  return LoadAt((folder + "\\" + pszName).c_str());
}

}  // namespace DllSearch
