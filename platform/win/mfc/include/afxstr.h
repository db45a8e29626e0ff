// CString: the class library's ANSI string (TCHAR = char, texts in the
// system's multi-byte code page). A value type: copies are independent, so a
// string may be handed to another thread by copy.
#pragma once

// A CString handed to printf-style functions (Format, printf) must be cast
// to LPCTSTR: passing the object itself through "..." does not compile.
#pragma GCC diagnostic error "-Wconditionally-supported"

#include <windows.h>
#include <tchar.h>

#include <cstdarg>
#include <string>

class CString {
 public:
  CString() = default;
  CString(LPCTSTR psz) : m_str(psz ? psz : "") {}  // NULL gives an empty string
  CString(LPCTSTR pch, int nLength) : m_str(pch && nLength > 0 ? std::string(pch, nLength) : std::string()) {}
  CString(TCHAR ch, int nRepeat = 1) : m_str(nRepeat > 0 ? nRepeat : 0, ch) {}
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCTSTR psz) {
    m_str = psz ? psz : "";
    return *this;
  }
  CString& operator=(TCHAR ch) {
    m_str.assign(1, ch);
    return *this;
  }

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  LPCTSTR GetString() const { return m_str.c_str(); }
  operator LPCTSTR() const { return m_str.c_str(); }

  TCHAR GetAt(int iChar) const { return m_str.at(static_cast<size_t>(iChar)); }
  TCHAR operator[](int iChar) const { return GetAt(iChar); }
  void SetAt(int iChar, TCHAR ch) { m_str.at(static_cast<size_t>(iChar)) = ch; }

  CString& operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
  }
  CString& operator+=(LPCTSTR psz) {
    if (psz) m_str += psz;
    return *this;
  }
  CString& operator+=(TCHAR ch) {
    m_str += ch;
    return *this;
  }
  void Append(LPCTSTR psz) { *this += psz; }
  void AppendChar(TCHAR ch) { m_str += ch; }

  // Writable buffer of at least nMinBufLength characters plus the
  // terminator, holding the current text; ReleaseBuffer(-1) then takes the
  // length up to the first NUL, ReleaseBuffer(n) takes n characters.
  LPTSTR GetBuffer(int nMinBufLength);
  LPTSTR GetBuffer() { return &m_str[0]; }
  LPTSTR GetBufferSetLength(int nLength);
  void ReleaseBuffer(int nNewLength = -1);

  // Substrings; counts and positions out of range are clamped as the
  // class library does (a negative count gives an empty string).
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString Mid(int iFirst) const;
  CString Mid(int iFirst, int nCount) const;

  // Byte-wise search; -1 when not found or iStart is past the end.
  int Find(TCHAR ch, int iStart = 0) const;
  int Find(LPCTSTR pszSub, int iStart = 0) const;
  int ReverseFind(TCHAR ch) const;

  int Compare(LPCTSTR psz) const;
  int CompareNoCase(LPCTSTR psz) const;
  int Replace(LPCTSTR pszOld, LPCTSTR pszNew);
  int Replace(TCHAR chOld, TCHAR chNew);
  int Remove(TCHAR ch);
  int Insert(int iIndex, LPCTSTR psz);
  int Insert(int iIndex, TCHAR ch);
  int Delete(int iIndex, int nCount = 1);
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();

  // printf-style formatting into a buffer sized to the result: no
  // truncation, whatever the length.
  void Format(LPCTSTR pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));
  void FormatV(LPCTSTR pszFormat, va_list args);
  void AppendFormat(LPCTSTR pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));

  // Loads string resource nID from the resource module; FALSE (string
  // unchanged) when there is none.
  BOOL LoadString(UINT nID);

 private:
  std::string m_str;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCTSTR b);
CString operator+(LPCTSTR a, const CString& b);
CString operator+(const CString& a, TCHAR b);
CString operator+(TCHAR a, const CString& b);

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
inline bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
inline bool operator!=(LPCTSTR a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
