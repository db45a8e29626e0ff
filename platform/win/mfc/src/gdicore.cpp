/*
 * Ties GDI handles, device contexts, menus and image lists to C++ objects. Creating methods attach
 * the new handle to the object, and destroying methods detach it before the system call, so the
 * object never keeps a handle that has been destroyed. The paint and client contexts acquire in
 * the constructor and release in the destructor, which makes their scope the lifetime of the
 * context.
 */
#include <afxcmn.h>

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  const BOOL ok = ::DeleteObject(Detach());
  return ok;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
  return Attach(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                             nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(::CreateFontIndirect(lpLogFont)); }

int CFont::GetLogFont(LOGFONT* pLogFont) const {
  if (m_hObject == nullptr || pLogFont == nullptr) return 0;
  // Copies the font's description into the caller's structure; 0 means that there was no font or
  // no place to put it.
  return ::GetObject(m_hObject, sizeof(LOGFONT), pLogFont);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  // Opaque text output with no characters fills the rectangle in the background colour, which
  // spares creating a brush. The previous colour is put back for later text output.
  const COLORREF old = ::SetBkColor(m_hDC, clr);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

// The window handle is kept because EndPaint needs the same window and paint structure as
// BeginPaint, even if the CWnd has let go of it meanwhile.
CPaintDC::CPaintDC(CWnd* pWnd) : m_ps(), m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : nullptr) {
  m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
  // EndPaint is paired with a BeginPaint that succeeded, and the handle is dropped afterwards
  // because it is no longer valid.
  if (m_hDC != nullptr) ::EndPaint(m_hWnd, &m_ps);
  m_hDC = nullptr;
}

// Without a window the null handle makes GetDC return a context for the whole screen.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : nullptr) { m_hDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC() {
  if (m_hDC != nullptr) ::ReleaseDC(m_hWnd, m_hDC);
  m_hDC = nullptr;
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  return ::DestroyMenu(Detach());
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  // The zero is the function's reserved argument. Menu commands are sent to the given window.
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd != nullptr ? pWnd->m_hWnd : nullptr, lpRect);
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  return Attach(AfxImageListCreate(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  // Detach hands over the handle, so a second call finds none and returns FALSE.
  return AfxImageListDestroy(Detach());
}
