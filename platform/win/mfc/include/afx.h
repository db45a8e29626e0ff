// Core of the class library's stand-in: basic macros, run-time class
// information, CString, CTime and the static file-status query.
// ANSI build: TCHAR is char and texts use the system's code page.
#pragma once

#ifdef UNICODE
#error "The class library layer is built for ANSI (multi-byte) texts only"
#endif

// WINVER and _WIN32_WINNT, the oldest Windows supported, come from the
// build (the top CMakeLists.txt).
#ifndef _WIN32_IE
#define _WIN32_IE 0x0700
#endif

#include <windows.h>
#include <tchar.h>

#include "afxstr.h"

#ifndef AFXAPI
#define AFXAPI __stdcall
#endif
#ifndef AFX_CDECL
#define AFX_CDECL __cdecl
#endif
#define afx_msg
#define DEBUG_NEW new
// Release-build diagnostics of the class library: no-ops (VERIFY still
// evaluates its expression).
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)
#define ASSERT_VALID(p) ((void)0)
#define UNUSED_ALWAYS(x) ((void)(x))

class CObject;

// Run-time class information: the class's name, size and base class.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;

  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// Root of the classes that carry run-time class information.
class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                    \
  const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                       RUNTIME_CLASS(base_class_name)};                   \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

// Point in time as seconds since 1970 (UTC), as the file-status query fills it.
class CTime {
 public:
  CTime() = default;
  explicit CTime(__time64_t t) : m_time(t) {}
  __time64_t GetTime() const { return m_time; }
  bool operator==(const CTime& o) const { return m_time == o.m_time; }
  bool operator!=(const CTime& o) const { return m_time != o.m_time; }

 private:
  __time64_t m_time = 0;
};

// Status of a file or folder as CFile::GetStatus fills it.
struct CFileStatus {
  CTime m_ctime;                      // creation time
  CTime m_mtime;                      // last write time
  CTime m_atime;                      // last access time
  ULONGLONG m_size = 0;               // size in bytes (0 for folders)
  BYTE m_attribute = 0;               // low byte of the attributes; 0x10 = directory
  TCHAR m_szFullName[MAX_PATH] = {};  // absolute path
};

// Only the static status query of the class library's file class.
class CFile {
 public:
  enum Attribute {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20
  };

  // TRUE and rStatus filled when the file or folder exists; a folder may
  // be named with or without a trailing backslash. FALSE otherwise.
  static BOOL PASCAL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
};
