/*
 * Starts and runs the application and keeps two process-wide values, the one application object
 * and an optional resource module. The constructor registers the object, so it must exist before
 * WinMain calls AfxWinMain, which fills in the instance, command line and names, then calls
 * InitInstance and, if that succeeds, Run. Resource lookups such as LoadString and LoadIcon go
 * through AfxGetResourceHandle, which falls back from the set module to the application's instance
 * and then to the executable's module.
 */
#include <afxwin.h>

namespace {

CWinApp* g_pApp = nullptr;
HINSTANCE g_hResource = nullptr;

HINSTANCE ModuleHandle() { return ::GetModuleHandle(nullptr); }

}  // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName != nullptr) {
    m_strAppName = lpszAppName;
    m_pszAppName = m_strAppName;
  }
  // AfxEndThread calls Delete on the current thread object; with this flag off, Delete leaves the
  // application object alone.
  m_bAutoDelete = FALSE;
  g_pApp = this;
}

CWinApp::~CWinApp() {
  // A later CWinApp may have taken the slot; it is cleared just when it still names this object.
  if (g_pApp == this) g_pApp = nullptr;
  // The main thread's handle is not ours to close.
  m_hThread = nullptr;
}

int CWinApp::Run() {
  // With no live main window there is nothing to pump for, as when InitInstance has already run a
  // dialog to its end, so the program exits at once.
  if (m_pMainWnd == nullptr || !::IsWindow(m_pMainWnd->m_hWnd)) return ExitInstance();
  // AfxWndProc reads this flag: the end of the main window posts a quit message just while this
  // loop is there to receive it.
  m_bInRun = TRUE;
  MSG msg;
  int nCode = 0;
  for (;;) {
    const BOOL r = ::GetMessage(&msg, nullptr, 0, 0);
    if (r == 0) {
      nCode = static_cast<int>(msg.wParam);
      break;
    }
    // GetMessage returns -1 on an error; leaving the loop avoids dispatching a message that was
    // not filled in.
    if (r < 0) break;
    // Gives the main window dialog keyboard handling such as Tab and Enter. A message used that
    // way must not be translated or dispatched again. The pointer is tested each time because
    // AfxWndProc nulls it when the window goes.
    if (m_pMainWnd != nullptr && ::IsDialogMessage(m_pMainWnd->m_hWnd, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  m_bInRun = FALSE;
  const int nExit = ExitInstance();
  // A nonzero result of ExitInstance wins over the code of the quit message: 3 and 0 give 3, 0 and
  // 5 give 5.
  return nExit != 0 ? nExit : nCode;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  // The pointer refers to the text held by the member string, so it has to be taken again after
  // each assignment.
  m_pszRegistryKey = m_strRegistryKey;
  if (m_pszProfileName == nullptr) m_pszProfileName = m_pszAppName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  CString key;
  key.LoadString(nIDRegistryKey);
  SetRegistryKey(key);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const { return ::LoadIcon(AfxGetResourceHandle(), lpszResourceName); }

CWinApp* AFXAPI AfxGetApp() { return g_pApp; }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* pThread = AfxGetThread();
  // The current thread's own main window comes first; a thread without one shares the
  // application's.
  if (pThread != nullptr && pThread->m_pMainWnd != nullptr) return pThread->m_pMainWnd;
  return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
  if (g_pApp != nullptr && g_pApp->m_hInstance != nullptr) return g_pApp->m_hInstance;
  return ModuleHandle();
}

HINSTANCE AFXAPI AfxGetResourceHandle() { return g_hResource != nullptr ? g_hResource : AfxGetInstanceHandle(); }

void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) { g_hResource = hInstResource; }

// Here rather than with the rest of the string class, which then needs
// nothing of the application and window code.
BOOL CString::LoadString(UINT nID) {
  HINSTANCE hInst = AfxGetResourceHandle();
  // A string resource is at most 65535 characters; grow until it fits.
  for (int size = 256; size <= 65536 * 2; size *= 2) {
    std::string buf(static_cast<size_t>(size), '\0');
    const int n = ::LoadStringA(hInst, nID, &buf[0], size);
    if (n <= 0) return FALSE;
    // A result of size - 1 may be a cut text. With size 256, 255 characters lead to another try
    // with 512, while 254 are known to be complete.
    if (n < size - 1) {
      buf.resize(static_cast<size_t>(n));
      m_str.swap(buf);
      return TRUE;
    }
  }
  return FALSE;
}

LPCTSTR AFXAPI AfxGetAppName() {
  if (g_pApp != nullptr && g_pApp->m_pszAppName != nullptr) return g_pApp->m_pszAppName;
  return "";
}

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  HWND hOwner = nullptr;
  CWnd* pMain = AfxGetMainWnd();
  if (pMain != nullptr && pMain->m_hWnd != nullptr && ::IsWindow(pMain->m_hWnd))
    hOwner = ::GetLastActivePopup(pMain->m_hWnd);
  return ::MessageBox(hOwner, lpszText, AfxGetAppName(), nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  // Without the string no box is shown, and 0 is none of the button codes.
  if (!text.LoadString(nIDPrompt)) return 0;
  return AfxMessageBox(text, nType, nIDHelp);
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
  CWinApp* pApp = AfxGetApp();
  if (pApp == nullptr) return -1;
  pApp->m_hInstance = hInstance != nullptr ? hInstance : ModuleHandle();
  pApp->m_lpCmdLine = lpCmdLine;
  pApp->m_nCmdShow = nCmdShow;
  pApp->m_nThreadID = ::GetCurrentThreadId();

  char path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(pApp->m_hInstance, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut, and then the name is left empty.
  CString exe(path, n < MAX_PATH ? static_cast<int>(n) : 0);
  // For C:\bin\tool.exe the last backslash is at 6, so Mid(7) gives tool.exe, and the dot at 4
  // leaves tool. Without a backslash, -1 + 1 keeps the whole text.
  exe = exe.Mid(exe.ReverseFind('\\') + 1);
  const int dot = exe.ReverseFind('.');
  // A dot at position 0 is part of the name, not the start of an extension.
  if (dot > 0) exe = exe.Left(dot);
  pApp->m_strExeName = exe;
  pApp->m_pszExeName = pApp->m_strExeName;
  // A name passed to the constructor has priority over the resource string and the executable's
  // name.
  if (pApp->m_pszAppName == nullptr) {
    // The title from string 0xE000 when the program has one, else its name.
    if (!pApp->m_strAppName.LoadString(0xE000)) pApp->m_strAppName = exe;
    pApp->m_pszAppName = pApp->m_strAppName;
  }

  if (!pApp->InitInstance()) return pApp->ExitInstance();
  return pApp->Run();
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
