/*
 * Binds the recorder library at run time and passes the viewer's calls on to it. Load finds the
 * module, fills the entry table, checks the required entries and then opens the context that the
 * wrappers hand over as first argument. Unload goes the other way: context first, module second.
 * Module, context and table are shared without a lock, so Load, Unload and Reset must not run
 * while another thread is inside a wrapper.
 */
#include "QorLib.h"

#include <cstddef>

#include "DllSearch.h"

const CString g_strQorLibName("QORLib.dll");

CString g_strQorLibFolder;

namespace {

// Slot order, with QOR_Set_Pcfolder moved to just after QOR_Set_Seek_Pos.
constexpr std::array<int, QOR_SLOT_COUNT> LookupOrder() {
  std::array<int, QOR_SLOT_COUNT> order{};
  std::size_t n = 0;
  for (int nSlot = 0; nSlot < QOR_SLOT_COUNT; ++nSlot) {
    // Skipped here because it is added after slot 16 below; adding it twice would write past the
    // array's end. The result runs 16, 28, 17 and so on up to 27, then 29.
    if (nSlot == QOR_SLOT_SET_PCFOLDER) continue;
    order[n++] = nSlot;
    if (nSlot == QOR_SLOT_SET_SEEK_POS) order[n++] = QOR_SLOT_SET_PCFOLDER;
  }
  return order;
}

}  // namespace

const std::array<int, QOR_SLOT_COUNT> g_QorLookupOrder = LookupOrder();

CQorLib::CQorLib() : m_hContext(0), m_hModule(nullptr), m_pfnEntry() {}

CQorLib::~CQorLib() { Unload(); }

int CQorLib::Load(LPCTSTR lpszFolder) {
  // A second Load would overwrite the module and lose the open context, so Unload has to come
  // first.
  if (m_hContext != 0) return 0;
  m_hModule = LoadLibraryFrom(lpszFolder, g_strQorLibName);
  if (m_hModule == nullptr) return 0;
  // The order affects just the sequence of lookups; addresses are stored by slot number.
  for (int nSlot : g_QorLookupOrder) m_pfnEntry[nSlot] = GetProcAddress(m_hModule, g_QorEntries[nSlot].pszName);
  for (int nSlot = 0; nSlot < QOR_SLOT_COUNT; ++nSlot) {
    // Checked before any entry is called. A missing optional entry stays null, and Load still
    // succeeds.
    if (g_QorEntries[nSlot].bRequired && m_pfnEntry[nSlot] == nullptr) {
      Reset();
      return 0;
    }
  }
  // The address is cast through the neutral type void (*)() and must end as the entry's exact
  // signature before it is called.
  auto pfnCreate = reinterpret_cast<QOR_Create_Fn>(reinterpret_cast<void (*)()>(m_pfnEntry[QOR_SLOT_CREATE]));
  m_hContext = pfnCreate();
  if (m_hContext == 0) {
    Reset();
    return 0;
  }
  return 1;
}

void CQorLib::Unload() {
  if (m_hModule != nullptr && m_hContext != 0 && m_pfnEntry[QOR_SLOT_DELETE] != nullptr) {
    auto pfnDelete = reinterpret_cast<QOR_Delete_Fn>(reinterpret_cast<void (*)()>(m_pfnEntry[QOR_SLOT_DELETE]));
    // The context must be closed while the module is still loaded, as the code that closes it
    // lives there. Clearing the handle lets a later Load go ahead.
    pfnDelete(m_hContext);
    m_hContext = 0;
  }
  if (m_hModule != nullptr) Reset();
}

void CQorLib::Reset() {
  // Every address in the table points into this module, so the table is cleared along with it.
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
  m_hModule = nullptr;
  for (FARPROC& pfn : m_pfnEntry) pfn = nullptr;
}

int CQorLib::Check_Qor_Device(BYTE* pDisk) const {
  auto pfn = Callable<QOR_Check_Qor_Device_Fn>(QOR_SLOT_CHECK_QOR_DEVICE);
  return pfn != nullptr ? pfn(m_hContext, pDisk) : 0;
}

int CQorLib::Get_File_Flag(char* pszFlag, BYTE* pFlag1, BYTE* pFlag2, BYTE* pFlag3) const {
  auto pfn = Callable<QOR_Get_File_Flag_Fn>(QOR_SLOT_GET_FILE_FLAG);
  return pfn != nullptr ? pfn(m_hContext, pszFlag, pFlag1, pFlag2, pFlag3) : 0;
}

int CQorLib::Get_File_Cnt(BYTE nCategory) const {
  auto pfn = Callable<QOR_Get_File_Cnt_Fn>(QOR_SLOT_GET_FILE_CNT);
  // A count of 0 can also mean that nothing was called, so it does not prove that the category is
  // empty.
  return pfn != nullptr ? pfn(m_hContext, nCategory) : 0;
}

int CQorLib::Get_File_List_tt(BYTE nCategory, int nCapacity, QorFileEntry* pEntries, DWORD* pdwIndex, DWORD* pdwSize,
                              DWORD* pdwSeconds) const {
  // This entry is optional: it can be missing after a successful Load, and the result is then 0.
  auto pfn = Callable<QOR_Get_File_List_tt_Fn>(QOR_SLOT_GET_FILE_LIST_TT);
  return pfn != nullptr ? pfn(m_hContext, nCategory, nCapacity, pEntries, pdwIndex, pdwSize, pdwSeconds) : 0;
}

int CQorLib::Get_File_Index_Info(BYTE nCategory, const char* pszName, QorFileInfo* pInfo) const {
  auto pfn = Callable<QOR_Get_File_Index_Info_Fn>(QOR_SLOT_GET_FILE_INDEX_INFO);
  return pfn != nullptr ? pfn(m_hContext, nCategory, pszName, pInfo) : 0;
}

int CQorLib::Make_Avi_File(const char* pszName) const {
  auto pfn = Callable<QOR_Make_Avi_File_Fn>(QOR_SLOT_MAKE_AVI_FILE);
  return pfn != nullptr ? pfn(m_hContext, pszName) : 0;
}

int CQorLib::Make_Qor_File(const char* pszName) const {
  auto pfn = Callable<QOR_Make_Qor_File_Fn>(QOR_SLOT_MAKE_QOR_FILE);
  return pfn != nullptr ? pfn(m_hContext, pszName) : 0;
}

int CQorLib::Set_Pcfolder(const char* pszFolder) const {
  auto pfn = Callable<QOR_Set_Pcfolder_Fn>(QOR_SLOT_SET_PCFOLDER);
  return pfn != nullptr ? pfn(m_hContext, pszFolder) : 0;
}

int CQorLib::Make_Picture_File(const char* pszName, DWORD* pdwLength, BYTE* pBuffer) const {
  auto pfn = Callable<QOR_Make_Picture_File_Fn>(QOR_SLOT_MAKE_PICTURE_FILE);
  // When no call is made, neither the length nor the buffer is touched, so the caller should set
  // the length beforehand.
  return pfn != nullptr ? pfn(m_hContext, pszName, pdwLength, pBuffer) : 0;
}

HMODULE LoadLibraryFrom(LPCTSTR lpszFolder, LPCTSTR lpszName) {
  HMODULE hModule = nullptr;
  // An empty folder would make the path "\QORLib.dll", the root of the current drive, so it is
  // skipped like null.
  if (lpszFolder != nullptr && lpszFolder[0] != '\0') {
    hModule = DllSearch::LoadAt(CString(lpszFolder) + "\\" + lpszName);
    if (hModule != nullptr) return hModule;
  }
  CString strFolder;
  if (GetModuleFolder(nullptr, strFolder)) {
    hModule = DllSearch::LoadAt(strFolder + "\\" + lpszName);
    if (hModule != nullptr) return hModule;
  }
  return DllSearch::LoadSystemLibrary(lpszName);
}

int GetModuleFolder(HMODULE hModule, CString& strFolder) {
  const DWORD nSize = 512;
  char szPath[nSize] = {};
  DWORD nLength = GetModuleFileNameA(hModule, szPath, nSize);
  // A path that filled the whole buffer may have been cut short.
  if (nLength < 1 || nLength >= nSize) return 0;
  return FolderOfPath(szPath, strFolder);
}

int FolderOfPath(LPCTSTR lpszPath, CString& strFolder) {
  CString strPath(lpszPath);
  int nSlash = strPath.ReverseFind('\\');
  if (nSlash < 0) return 0;
  // "C:\Viewer\a.exe" gives "C:\Viewer" and "C:\a.exe" gives "C:"; callers add the backslash
  // themselves. On failure strFolder keeps its old text.
  strFolder = strPath.Left(nSlash);
  return 1;
}
