// The application object: single instance per logon, then the main window
// as a modal dialog.
#pragma once

#include <afxwinappex.h>

class CQorFileListApp : public CWinAppEx {
 public:
  CQorFileListApp();

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CQorFileListApp theApp;
