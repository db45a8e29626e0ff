#include "QorFileListApp.h"

#include <commctrl.h>

#include "QorFileListDlg.h"
#include "ViewerClass.h"

namespace {

// The instance mutex; the first copy keeps it until the process ends.
HANDLE g_hInstanceMutex = nullptr;

}  // namespace

CQorFileListApp theApp;

BEGIN_MESSAGE_MAP(CQorFileListApp, CWinAppEx)
END_MESSAGE_MAP()

CQorFileListApp::CQorFileListApp() {}

BOOL CQorFileListApp::InitInstance() {
  if (!RegisterViewerWindowClass(AfxGetInstanceHandle())) return FALSE;

  g_hInstanceMutex = ::CreateMutexA(nullptr, FALSE, kViewerName);
  if (g_hInstanceMutex == nullptr) return FALSE;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HWND hFirst = ::FindWindowA(kViewerName, nullptr)) ::SetForegroundWindow(hFirst);
    ::CloseHandle(g_hInstanceMutex);
    g_hInstanceMutex = nullptr;
    return TRUE;
  }

  INITCOMMONCONTROLSEX icc = {};
  icc.dwSize = sizeof icc;
  icc.dwICC = 0xFF;
  ::InitCommonControlsEx(&icc);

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
