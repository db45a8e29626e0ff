// CWinAppEx: the class library's extended application class; here it adds
// nothing to CWinApp.
#pragma once

#include "afxwin.h"

class CWinAppEx : public CWinApp {
 public:
  explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE) { (void)bResourceSmartUpdate; }

  BOOL InitInstance() override { return CWinApp::InitInstance(); }
};
