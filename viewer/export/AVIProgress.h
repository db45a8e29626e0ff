// The export progress dialog: runs one export job on a worker thread, shows
// two progress bars and, when the job is done, offers to open the folder.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include <atomic>
#include <vector>

#include "ExportPlan.h"
#include "QorLib.h"
#include "resource.h"

class AVIProgress : public CDialog {
  DECLARE_DYNAMIC(AVIProgress)
 public:
  AVIProgress(CWnd* pParent, BYTE bBackup);
  ~AVIProgress() override;

  enum { IDD = IDD_AVI_PROGRESS };

  // Starts the worker; FALSE when the thread could not be created (tests
  // put in a start that fails).
  virtual BOOL StartThread();
  static UINT ExportThreadProc(LPVOID pParam);
  // Exports one recording; runs on the worker thread. False, with the
  // reason, when the recording was not handed over to the library or its
  // picture was not written.
  bool ExportFile(CString strName, ExportPlan::NotExported* pWhy);
  static bool FolderExists(CString strPath);
  // Export workers started and not yet at their end, in this process.
  static int WorkersRunning() { return s_nWorkersRunning.load(); }

  // How the folder is opened in the file explorer; tests put their own
  // function here.
  typedef HINSTANCE(WINAPI* ShellExecuteFn)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
  static ShellExecuteFn s_pfnShellExecute;

  CWinThread* m_pThread;
  CQorLib* m_pQorLib;
  BYTE m_bRun;
  CStringArray m_arrJobs;
  CString m_strFolder;
  BYTE m_bBackup;
  // Set by the worker as its last touch of this object, cleared by the timer.
  std::atomic<BYTE> m_bDone;
  // The recordings the worker did not export; read once m_bDone is seen.
  std::vector<ExportPlan::Skipped> m_skipped;
  int m_nMode;
  CProgressCtrl m_progTotal;
  CProgressCtrl m_progStep;

 protected:
  static std::atomic<int> s_nWorkersRunning;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter and Esc do not end the dialog: the worker uses it until the job
  // is done, and the timer ends it after the completion prompt.
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnTimer(UINT_PTR nIDEvent);

  DECLARE_MESSAGE_MAP()
};
