// CStringArray: the class library's ordered array of owned strings.
#pragma once

#include "afx.h"

#include <vector>

// Keeps its strings by value in a vector, so a reference to an element lasts only until the array
// is next resized or added to.
class CStringArray : public CObject {
 public:
  CStringArray() = default;
  // Copying has to be asked for by name, through Copy or Append.
  CStringArray(const CStringArray&) = delete;
  CStringArray& operator=(const CStringArray&) = delete;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_items.empty(); }
  // Gives -1 for an empty array, so a loop up to and including it does not run.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // Growing adds empty strings, shrinking drops the last ones, and a negative size empties the
  // array.
  void SetSize(INT_PTR nNewSize) { m_items.resize(nNewSize > 0 ? static_cast<size_t>(nNewSize) : 0); }

  // Index out of range is a programming error: it throws std::out_of_range.
  const CString& GetAt(INT_PTR nIndex) const { return m_items.at(static_cast<size_t>(nIndex)); }
  // A negative index becomes a huge size_t, so at() throws for it too.
  CString& ElementAt(INT_PTR nIndex) { return m_items.at(static_cast<size_t>(nIndex)); }
  void SetAt(INT_PTR nIndex, LPCTSTR newElement) { ElementAt(nIndex) = newElement; }
  const CString& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  CString& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

  // Appends and returns the new element's index.
  INT_PTR Add(LPCTSTR newElement) {
    // NULL is stored as an empty string.
    m_items.emplace_back(newElement);
    return GetSize() - 1;
  }
  INT_PTR Add(const CString& newElement) {
    m_items.push_back(newElement);
    return GetSize() - 1;
  }
  void InsertAt(INT_PTR nIndex, LPCTSTR newElement, INT_PTR nCount = 1);
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);
  void RemoveAll() { m_items.clear(); }
  INT_PTR Append(const CStringArray& src);
  void Copy(const CStringArray& src) {
    if (&src != this) m_items = src.m_items;
  }

 private:
  std::vector<CString> m_items;
};
