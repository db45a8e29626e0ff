/*
 * Implements a string class on top of a std::string of single-byte characters. Positions and
 * counts are ints: negative starts are taken as 0, excessive lengths are clamped and a failed
 * search gives -1. Callers may write straight into the storage through GetBuffer, but must call
 * ReleaseBuffer before they use the string again, because until then its length is that of the
 * buffer.
 */
#include <afx.h>

#include <cstdio>
#include <cstring>

LPTSTR CString::GetBuffer(int nMinBufLength) {
  // The buffer grows but never shrinks here. For "abc", GetBuffer(10) makes the length 10 with
  // zero bytes after the text; ReleaseBuffer(-1) then finds the first zero and returns to 3 if
  // nothing was written.
  if (nMinBufLength > GetLength()) m_str.resize(static_cast<size_t>(nMinBufLength));
  return &m_str[0];
}

LPTSTR CString::GetBufferSetLength(int nLength) {
  m_str.resize(nLength > 0 ? static_cast<size_t>(nLength) : 0);
  return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength) {
  // A negative length asks for the text to be measured up to its first zero byte.
  if (nNewLength < 0) nNewLength = static_cast<int>(std::strlen(m_str.c_str()));
  // The length can't be extended past the buffer that was handed out.
  if (nNewLength > GetLength()) nNewLength = GetLength();
  m_str.resize(static_cast<size_t>(nNewLength));
}

CString CString::Left(int nCount) const {
  CString r;
  // substr clamps the count, so Left(10) of "abc" is "abc".
  if (nCount > 0) r.m_str = m_str.substr(0, static_cast<size_t>(nCount));
  return r;
}

CString CString::Right(int nCount) const {
  if (nCount <= 0) return CString();
  if (nCount >= GetLength()) return *this;
  CString r;
  r.m_str = m_str.substr(m_str.size() - static_cast<size_t>(nCount));
  return r;
}

// The full length is always enough as a count, since the other overload cuts it at the end: Mid(2)
// of "abcde" asks for 5 and gets "cde".
CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength()); }

CString CString::Mid(int iFirst, int nCount) const {
  if (iFirst < 0) iFirst = 0;
  if (nCount <= 0 || iFirst >= GetLength()) return CString();
  CString r;
  r.m_str = m_str.substr(static_cast<size_t>(iFirst), static_cast<size_t>(nCount));
  return r;
}

int CString::Find(TCHAR ch, int iStart) const {
  if (iStart < 0) iStart = 0;
  if (iStart >= GetLength()) return -1;
  size_t pos = m_str.find(ch, static_cast<size_t>(iStart));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCTSTR pszSub, int iStart) const {
  if (pszSub == nullptr) return -1;
  if (iStart < 0) iStart = 0;
  // Unlike the search for a character, a start equal to the length is allowed, because an empty
  // text is found there.
  if (iStart > GetLength()) return -1;
  size_t pos = m_str.find(pszSub, static_cast<size_t>(iStart));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(TCHAR ch) const {
  size_t pos = m_str.rfind(ch);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// A null argument compares as an empty string.
int CString::Compare(LPCTSTR psz) const { return std::strcmp(m_str.c_str(), psz ? psz : ""); }

int CString::CompareNoCase(LPCTSTR psz) const { return _stricmp(m_str.c_str(), psz ? psz : ""); }

int CString::Replace(LPCTSTR pszOld, LPCTSTR pszNew) {
  // An empty search text would match at every position and the loop would not advance.
  if (pszOld == nullptr || *pszOld == '\0') return 0;
  const std::string from(pszOld), to(pszNew ? pszNew : "");
  int count = 0;
  size_t pos = 0;
  while ((pos = m_str.find(from, pos)) != std::string::npos) {
    m_str.replace(pos, from.size(), to);
    // Goes on behind the inserted text, so a replacement that contains the search text isn't
    // replaced again: "aba" with "a" to "aa" becomes "aabaa" and counts 2.
    pos += to.size();
    ++count;
  }
  return count;
}

int CString::Replace(TCHAR chOld, TCHAR chNew) {
  int count = 0;
  for (char& c : m_str) {
    if (c == chOld) {
      c = chNew;
      ++count;
    }
  }
  return count;
}

int CString::Remove(TCHAR ch) {
  const size_t before = m_str.size();
  // Collecting the kept characters in one pass avoids shifting the tail for each one removed.
  std::string kept;
  kept.reserve(before);
  for (char c : m_str)
    if (c != ch) kept += c;
  m_str.swap(kept);
  return static_cast<int>(before - m_str.size());
}

int CString::Insert(int iIndex, LPCTSTR psz) {
  if (iIndex < 0) iIndex = 0;
  // A position past the end appends.
  if (iIndex > GetLength()) iIndex = GetLength();
  m_str.insert(static_cast<size_t>(iIndex), psz ? psz : "");
  return GetLength();
}

int CString::Insert(int iIndex, TCHAR ch) {
  const char s[2] = {ch, '\0'};
  // A zero character would end the temporary text at once, so nothing would be inserted; the
  // length is returned as it is.
  if (ch == '\0') return GetLength();
  return Insert(iIndex, s);
}

int CString::Delete(int iIndex, int nCount) {
  if (iIndex < 0) iIndex = 0;
  // erase cuts the count at the end, so a large nCount removes the rest.
  if (nCount > 0 && iIndex < GetLength()) m_str.erase(static_cast<size_t>(iIndex), static_cast<size_t>(nCount));
  return GetLength();
}

static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_str.size() && IsSpace(m_str[i])) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  size_t n = m_str.size();
  while (n > 0 && IsSpace(m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

// Cutting the right end first leaves TrimLeft fewer characters to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

void CString::FormatV(LPCTSTR pszFormat, va_list args) {
  // The result is built apart and swapped in at the end, so an argument may point into this
  // string's own text, as when a string is formatted from itself.
  std::string out;
  if (pszFormat != nullptr) {
    va_list probe;
    // Measuring uses up an argument list, so it works on a copy and leaves the original for the
    // real output.
    va_copy(probe, args);
    const int needed = std::vsnprintf(nullptr, 0, pszFormat, probe);
    va_end(probe);
    // An error or an empty result skips this, and the string becomes empty.
    if (needed > 0) {
      out.resize(static_cast<size_t>(needed));
      // The extra one is for the terminator: for "hello" needed is 5, the string has 5 characters
      // and the call may write 6 bytes, the last onto the string's own terminator.
      std::vsnprintf(&out[0], out.size() + 1, pszFormat, args);
    }
  }
  m_str.swap(out);
}

void CString::Format(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::AppendFormat(LPCTSTR pszFormat, ...) {
  // Formats into a separate string first, so arguments that refer to this text stay valid until
  // the append.
  CString tail;
  va_list args;
  va_start(args, pszFormat);
  tail.FormatV(pszFormat, args);
  va_end(args);
  m_str += tail.m_str;
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, LPCTSTR b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(LPCTSTR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, TCHAR b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(TCHAR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
