/*
 * Connects window handles to CWnd objects and sends messages through their message maps.
 * SubclassWindow stores the object in a window property and installs AfxWndProc, which finds the
 * object again and calls WindowProc; a message without a map entry goes to the previous window
 * procedure. Handles that belong to no such object get temporary wrappers, kept by the object that
 * was asked. When WM_NCDESTROY arrives, the object is detached, its wrappers are freed and
 * PostNcDestroy is called last.
 */
#include <afxwin.h>

#include <algorithm>

// Wrappers handed out by GetDlgItem/GetParent/GetFont; they live until the
// window is destroyed or the object that handed them out is.
struct CWnd::TempMap {
  // Held by pointer so that wrappers already handed out keep their address when the vector grows.
  std::vector<std::unique_ptr<CWnd>> wnds;
  CFont font;
  // The font belongs to the window that reported it, so the handle is let go before the CFont is
  // destroyed.
  ~TempMap() { font.Detach(); }
};

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root map is empty: message 0 ends a list of entries, and the null base getter ends the
  // chain of maps.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* AFXAPI AfxFindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  // Both stay 0 for other messages, so their entries match with code 0 and an id range that
  // includes 0.
  UINT nCode = 0;
  UINT nID = 0;
  if (nMsg == WM_COMMAND) {
    // For a click on a button with id 1, wParam is 1: the high word gives code 0, BN_CLICKED, and
    // the low word id 1.
    nCode = HIWORD(wParam);
    nID = LOWORD(wParam);
  } else if (nMsg == WM_NOTIFY) {
    const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
    if (pNMHDR == nullptr) return nullptr;
    nCode = pNMHDR->code;
    nID = static_cast<UINT>(pNMHDR->idFrom);
  }
  // Goes from the most derived class to its bases and takes the first match, so a derived entry
  // hides one of a base.
  for (; pMap != nullptr; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* p = pMap->lpEntries; p->nMessage != 0; ++p) {
      if (p->nMessage == nMsg && p->nCode == nCode && p->nID <= nID && nID <= p->nLastID) return p;
    }
  }
  return nullptr;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // Just a subclassed object has the window's procedure to restore. A wrapper that merely holds a
  // handle has no m_pfnSuper and leaves the window untouched.
  if (m_pfnSuper != nullptr && m_hWnd != nullptr && ::IsWindow(m_hWnd)) UnsubclassWindow();
}

void CWnd::GetWindowText(CString& rString) const {
  const int n = ::GetWindowTextLength(m_hWnd);
  // The length may be an overestimate for multi-byte texts; take what is copied.
  LPTSTR p = rString.GetBuffer(n + 1);
  const int got = n > 0 ? ::GetWindowText(m_hWnd, p, n + 1) : 0;
  rString.ReleaseBuffer(got > 0 ? got : 0);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  HWND hItem = ::GetDlgItem(m_hWnd, nID);
  if (hItem == nullptr) {
    // A missing control yields an empty string, not the caller's old text.
    rString.Empty();
    return 0;
  }
  const int n = ::GetWindowTextLength(hItem);
  // One more than the text, for the terminator that GetWindowText writes.
  LPTSTR p = rString.GetBuffer(n + 1);
  const int got = n > 0 ? ::GetWindowText(hItem, p, n + 1) : 0;
  rString.ReleaseBuffer(got > 0 ? got : 0);
  return rString.GetLength();
}

CFont* CWnd::GetFont() const {
  HFONT hFont = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
  if (hFont == nullptr) return nullptr;
  if (!m_pTemp) m_pTemp = std::make_unique<TempMap>();
  // One CFont serves all calls, so a pointer from an earlier call shows the new font afterwards.
  // Detaching first keeps the old font, which isn't ours, from being deleted.
  m_pTemp->font.Detach();
  m_pTemp->font.Attach(hFont);
  return &m_pTemp->font;
}

CDC* CWnd::GetDC() {
  HDC hDC = ::GetDC(m_hWnd);
  if (hDC == nullptr) return nullptr;
  // Allocated for the caller, who must hand it to ReleaseDC of the same window, where both the
  // context and the object are freed.
  CDC* pDC = new CDC;
  pDC->m_hDC = hDC;
  return pDC;
}

int CWnd::ReleaseDC(CDC* pDC) {
  if (pDC == nullptr) return 0;
  const int r = ::ReleaseDC(m_hWnd, pDC->m_hDC);
  delete pDC;
  return r;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  if (lpszCaption == nullptr) lpszCaption = AfxGetAppName();
  return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

CWnd* CWnd::WrapHandle(HWND hWnd) const {
  if (hWnd == nullptr) return nullptr;
  // A window whose messages come to one of our objects is that object.
  if (reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hWnd, GWLP_WNDPROC)) == &AfxWndProc) {
    CWnd* pOwn = reinterpret_cast<CWnd*>(::GetPropA(hWnd, "AfxWnd"));
    if (pOwn != nullptr) return pOwn;
  }
  if (!m_pTemp) m_pTemp = std::make_unique<TempMap>();
  // Asking again for the same handle gives the same wrapper, so the list doesn't grow with
  // repeated calls.
  for (const auto& p : m_pTemp->wnds)
    if (p->m_hWnd == hWnd) return p.get();
  m_pTemp->wnds.push_back(std::make_unique<CWnd>());
  m_pTemp->wnds.back()->m_hWnd = hWnd;
  return m_pTemp->wnds.back().get();
}

CWnd* CWnd::GetDlgItem(int nID) const { return WrapHandle(::GetDlgItem(m_hWnd, nID)); }

CWnd* CWnd::GetParent() const { return WrapHandle(::GetParent(m_hWnd)); }

LRESULT CWnd::Default() {
  // Works just while a message is being handled; outside of that there is nothing to pass on.
  if (m_pCurrentMsg == nullptr) return 0;
  return DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The previous procedure has to be called through CallWindowProc because the stored value may be
  // a special handle instead of a function address.
  if (m_pfnSuper != nullptr) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  if (m_hWnd == nullptr) return 0;
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const AFX_MSGMAP_ENTRY* pEntry = AfxFindMessageEntry(GetMessageMap(), message, wParam, lParam);
  if (pEntry == nullptr) return FALSE;
  // The handler receives the raw parameters. A message counts as handled once an entry is found,
  // whatever the handler returns.
  const LRESULT r = pEntry->pfn(this, wParam, lParam);
  if (pResult != nullptr) *pResult = r;
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // Handlers can cause further messages to the same window, so the outer one is saved and
  // restored; Default then still passes on the right message after a nested call. The object must
  // outlive this call, since the member is written at the end.
  const MSG* pPrev = m_pCurrentMsg;
  m_pCurrentMsg = &msg;
  LRESULT lResult = 0;
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  m_pCurrentMsg = pPrev;
  return lResult;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // An object takes one window at a time, and one that already holds a handle, such as a bound
  // control, is refused.
  if (m_hWnd != nullptr || hWnd == nullptr || m_pfnSuper != nullptr) return FALSE;
  // The property and m_hWnd are set before the procedure is switched: AfxWndProc needs both to
  // find the object, and messages may arrive as soon as it is installed.
  if (!::SetPropA(hWnd, "AfxWnd", reinterpret_cast<HANDLE>(this))) return FALSE;
  m_hWnd = hWnd;
  m_pfnSuper =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  HWND hWnd = m_hWnd;
  // A mere wrapper was never subclassed, so its handle stays and null is returned.
  if (hWnd == nullptr || m_pfnSuper == nullptr) return nullptr;
  ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  ::RemovePropA(hWnd, "AfxWnd");
  m_pfnSuper = nullptr;
  m_hWnd = nullptr;
  return hWnd;
}

// The base handlers pass the current message on with its original parameters, not the values given
// to the handler. An override that calls its base therefore can't change what the previous
// procedure sees.
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = reinterpret_cast<CWnd*>(::GetPropA(hWnd, "AfxWnd"));
  // Without an object that claims this very handle, the message gets the system's default
  // treatment.
  if (pWnd == nullptr || pWnd->m_hWnd != hWnd) return ::DefWindowProc(hWnd, nMsg, wParam, lParam);
  if (nMsg != WM_NCDESTROY) return pWnd->WindowProc(nMsg, wParam, lParam);

  // Last message of the window: let it finish, then detach the object.
  const LRESULT lResult = pWnd->WindowProc(nMsg, wParam, lParam);
  // Has to follow WindowProc, which still needs m_pfnSuper to pass this last message on.
  pWnd->UnsubclassWindow();
  pWnd->m_pTemp.reset();
  CWinApp* pApp = AfxGetApp();
  if (pApp != nullptr && pApp->m_pMainWnd == pWnd) {
    pApp->m_pMainWnd = nullptr;
    // Outside Run, for instance when a dialog opened by InitInstance is the main window, a quit
    // message would stay in the queue and end a later message loop.
    if (pApp->m_bInRun) ::PostQuitMessage(0);
  }
  // Comes last because an override may delete the object; from here on just the local result is
  // used.
  pWnd->PostNcDestroy();
  return lResult;
}
