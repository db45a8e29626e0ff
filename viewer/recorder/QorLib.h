#pragma once
// CQorLib: the viewer's one door to the recorder library QORLib.dll. It loads
// the library at run time, looks up its 32 entries, opens one library context
// and offers one wrapper per entry that the viewer calls. Every wrapper
// returns 0 without calling when the library is not loaded, no context is
// open or its entry is missing.

#include <afx.h>

#include "QorLibContract.h"

#include <array>

// The library's file name, created when the program starts.
extern const CString g_strQorLibName;

// The folder that the main window hands to Load. Empty in the programs, so
// that the library comes from beside the program or from the system folder.
// Only tests that run the window inside their own process point it at a
// stand-in's folder; nothing the programs read (command line, environment,
// files) can set it.
extern CString g_strQorLibFolder;

// Slots in the order Load looks their names up: slot order, except that
// QOR_Set_Pcfolder follows QOR_Set_Seek_Pos.
extern const std::array<int, QOR_SLOT_COUNT> g_QorLookupOrder;

class CQorLib {
 public:
  CQorLib();
  ~CQorLib();
  CQorLib(const CQorLib&) = delete;
  CQorLib& operator=(const CQorLib&) = delete;

  // Binds the library found through LoadLibraryFrom(lpszFolder, "QORLib.dll")
  // and opens a context: 1 on success, else 0 (and nothing stays loaded).
  // Fails without change while a context is open.
  int Load(LPCTSTR lpszFolder);
  // Closes the context (QOR_Delete) and releases the library.
  void Unload();
  // Releases the library and clears the module handle and the entry table;
  // the context handle is left as it is.
  void Reset();

  int Check_Qor_Device(BYTE* pDisk) const;
  int Get_File_Flag(char* pszFlag, BYTE* pFlag1, BYTE* pFlag2, BYTE* pFlag3) const;
  int Get_File_Cnt(BYTE nCategory) const;
  int Get_File_List_tt(BYTE nCategory, int nCapacity, QorFileEntry* pEntries, DWORD* pdwIndex, DWORD* pdwSize,
                       DWORD* pdwSeconds) const;
  int Get_File_Index_Info(BYTE nCategory, const char* pszName, QorFileInfo* pInfo) const;
  int Make_Avi_File(const char* pszName) const;
  int Make_Qor_File(const char* pszName) const;
  int Make_Picture_File(const char* pszName, DWORD* pdwLength, BYTE* pBuffer) const;
  // Tells the library the folder its makes write into (QorExport --to).
  int Set_Pcfolder(const char* pszFolder) const;

  QORHANDLE m_hContext;                // 0: no context open
  HMODULE m_hModule;                   // null: not loaded
  FARPROC m_pfnEntry[QOR_SLOT_COUNT];  // by QorSlot; null when missing

 private:
  // The slot's entry, or null when the wrappers must not call.
  template <typename Fn>
  Fn Callable(int nSlot) const {
    if (m_hModule == nullptr || m_hContext == 0 || m_pfnEntry[nSlot] == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(m_pfnEntry[nSlot]));
  }
};

// Loads lpszName by its full path: from lpszFolder if one is given, else from
// the program's own folder, else from the system folder; the first that
// yields a module. Never by bare name: the programs run as administrator, and
// a copy planted in the current folder or a PATH folder must not run. What the
// library imports is looked for beside it and in the system folder.
HMODULE LoadLibraryFrom(LPCTSTR lpszFolder, LPCTSTR lpszName);

// 1 and the folder of the module (null: the program), without a trailing
// backslash; 0 when the path cannot be had.
int GetModuleFolder(HMODULE hModule, CString& strFolder);

// The text before the last backslash of a full path: 1 and the folder, or 0
// when the path has no backslash.
int FolderOfPath(LPCTSTR lpszPath, CString& strFolder);
