#include "QorFileListApp.h"

#include <afxcmn.h>

#include "DllSearch.h"
#include "QorFileListDlg.h"
#include "ViewerClass.h"

namespace {

// The instance mutex; the first copy keeps it until the process ends.
HANDLE g_hInstanceMutex = nullptr;

}  // namespace

CQorFileListApp theApp;

BEGIN_MESSAGE_MAP(CQorFileListApp, CWinAppEx)
END_MESSAGE_MAP()

// The application object is built during static initialisation, before the
// framework's main routine runs and before anything of the program loads a
// library: the earliest point of our own code. From here on no library comes
// from the current folder or a PATH folder (the program runs as
// administrator); what Windows loaded for the program's imports before this
// are Known DLLs of the system folder.
CQorFileListApp::CQorFileListApp() { DllSearch::LimitToSystemFolder(); }

BOOL CQorFileListApp::InitInstance() {
  if (!RegisterViewerWindowClass(AfxGetInstanceHandle())) return FALSE;

  g_hInstanceMutex = ::CreateMutexA(nullptr, FALSE, kViewerName);
  if (g_hInstanceMutex == nullptr) return FALSE;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HWND hFirst = ::FindWindowA(kViewerName, nullptr)) {
      if (HWND hFront = WindowToBringForward(hFirst)) ::SetForegroundWindow(hFront);
    }
    ::CloseHandle(g_hInstanceMutex);
    g_hInstanceMutex = nullptr;
    return TRUE;
  }

  INITCOMMONCONTROLSEX icc = {};
  icc.dwSize = sizeof icc;
  icc.dwICC = 0xFF;
  AfxInitCommonControlsEx(&icc);

  CWinAppEx::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey(_T("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));

  {
    CQorFileListDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The object ends here; the framework must not reach it afterwards.
    m_pMainWnd = nullptr;
  }
  return FALSE;
}
