// Where the programs take code from. Both run as administrator, so a DLL
// that someone planted in a folder they can write to (the current folder, a
// folder on PATH) must never be loaded: a library comes from the system
// folder or from a full path that the program names itself, and what that
// library imports is looked for beside it and in the system folder only.
//
// SetDefaultDllDirectories and LoadLibraryEx's LOAD_LIBRARY_SEARCH_* flags
// come with Windows 8, and with update KB2533623 on Windows 7; they are
// looked up at run time. Without them the current folder is taken out of
// the search and a library's imports are looked for beside it first
// (LOAD_WITH_ALTERED_SEARCH_PATH); PATH folders stay in that search.
#pragma once

#include <windows.h>

#include <string>

namespace DllSearch {

// Limits the process's search for DLLs to the system folder, or where the
// system lacks SetDefaultDllDirectories, takes the current folder out of it.
// To be called before anything else runs; false when neither call succeeds.
bool LimitToSystemFolder();

// Whether this system has SetDefaultDllDirectories and so the
// LOAD_LIBRARY_SEARCH_* flags of LoadLibraryEx.
bool HasSearchFlags();

// Whether the path names a file without reference to the current folder or
// drive: "X:\..." or "\\server\...".
bool IsFullPath(const char* pszPath);

// Loads the library at a full path (anything else is refused: null); its own
// imports are looked for beside it and in the system folder.
HMODULE LoadAt(const char* pszFullPath);

// The system folder (GetSystemDirectory), without a trailing backslash;
// empty when it cannot be had.
std::string SystemFolder();

// Loads a library of the system folder by its full path; null when absent.
HMODULE LoadSystemLibrary(const char* pszName);

}  // namespace DllSearch
