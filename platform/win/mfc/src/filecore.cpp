/*
 * Holds the base library's non-window parts: run-time class checks, a file status query and the
 * editing of string arrays. The status query turns the system's file times into CTime values by
 * way of seconds since 1970. The array methods check or clamp their index and count before they
 * touch the underlying vector.
 */
#include <afx.h>
#include <afxcoll.h>

#include <algorithm>

namespace {

__time64_t FileTimeToTime64(const FILETIME& ft) {
  ULARGE_INTEGER v;
  v.LowPart = ft.dwLowDateTime;
  v.HighPart = ft.dwHighDateTime;
  // 100 ns ticks since 1601 to seconds since 1970.
  const ULONGLONG kEpochDiff = 11644473600ULL;
  const ULONGLONG secs = v.QuadPart / 10000000ULL;
  // Times before 1970 become 0 because the unsigned subtraction would wrap. For example,
  // 11644473660 seconds give 60.
  return secs >= kEpochDiff ? static_cast<__time64_t>(secs - kEpochDiff) : 0;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  // Walks from this class towards the root, so a class counts as derived from itself. Identity is
  // the address of the descriptor, not the name.
  for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass)
    if (p == pBaseClass) return TRUE;
  return FALSE;
}

BOOL PASCAL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  // Reset first, so that a failed query leaves no values of an earlier file behind.
  rStatus = CFileStatus();
  if (lpszFileName == nullptr || *lpszFileName == '\0') return FALSE;
  // The attribute query accepts a folder named with a trailing backslash.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(lpszFileName, GetFileExInfoStandard, &data)) return FALSE;
  const DWORD n = ::GetFullPathNameA(lpszFileName, MAX_PATH, rStatus.m_szFullName, nullptr);
  // A path that doesn't fit gives an empty full name, but the query still succeeds with the other
  // fields.
  if (n == 0 || n >= MAX_PATH) rStatus.m_szFullName[0] = '\0';
  // The field is one byte wide and keeps the low eight attribute bits, among them read-only,
  // hidden, system and directory.
  rStatus.m_attribute = static_cast<BYTE>(data.dwFileAttributes & 0xFF);
  // A folder keeps the size it got from the reset.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    rStatus.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  rStatus.m_ctime = CTime(FileTimeToTime64(data.ftCreationTime));
  rStatus.m_atime = CTime(FileTimeToTime64(data.ftLastAccessTime));
  rStatus.m_mtime = CTime(FileTimeToTime64(data.ftLastWriteTime));
  return TRUE;
}

void CStringArray::InsertAt(INT_PTR nIndex, LPCTSTR newElement, INT_PTR nCount) {
  if (nIndex < 0 || nCount <= 0) return;
  // An index beyond the end first fills the gap with empty strings: at size 2, inserting at 5 adds
  // elements 2 to 4 and puts the new one at 5.
  if (static_cast<size_t>(nIndex) > m_items.size()) m_items.resize(static_cast<size_t>(nIndex));
  m_items.insert(m_items.begin() + nIndex, static_cast<size_t>(nCount), CString(newElement));
}

void CStringArray::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
  if (nIndex < 0 || nCount <= 0 || static_cast<size_t>(nIndex) >= m_items.size()) return;
  // The end is clamped to the size: with 5 elements, removing 10 from index 3 takes 3 and 4.
  const size_t last = std::min(m_items.size(), static_cast<size_t>(nIndex + nCount));
  m_items.erase(m_items.begin() + nIndex, m_items.begin() + static_cast<std::ptrdiff_t>(last));
}

INT_PTR CStringArray::Append(const CStringArray& src) {
  const INT_PTR first = GetSize();
  // Inserting a vector's own range into itself is not allowed, since growth invalidates the source
  // iterators; a copy is appended instead.
  if (&src == this) {
    std::vector<CString> copy(src.m_items);
    m_items.insert(m_items.end(), copy.begin(), copy.end());
  } else {
    m_items.insert(m_items.end(), src.m_items.begin(), src.m_items.end());
  }
  // The old size is the index of the first appended element.
  return first;
}
