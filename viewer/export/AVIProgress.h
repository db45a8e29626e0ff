// The export progress dialog: runs one export job on a worker thread, shows
// two progress bars and, when the job is done, offers to open the folder.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "ExportPlan.h"
#include "ExportSession.h"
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
  // Exports one recording into the session's folder; runs on the worker
  // thread. What landed, or why nothing did.
  ExportPlan::Exported ExportFile(CString strName, ExportPlan::ExportSession& session,
                                  const ExportPlan::RecordingFacts& facts);
  static bool FolderExists(CString strPath);
  // Export workers started and not yet at their end, in this process.
  static int WorkersRunning() { return s_nWorkersRunning.load(); }

  // Opens the folder in the system's file explorer, started by its full
  // path; FALSE when it could not be started.
  static BOOL OpenFolder(const char* pszFolder);
  // How OpenFolder starts the explorer; tests put their own function here.
  typedef BOOL(WINAPI* CreateProcessFn)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                        LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
  static CreateProcessFn s_pfnCreateProcess;

  CWinThread* m_pThread;
  CQorLib* m_pQorLib;
  BYTE m_bRun;
  CStringArray m_arrJobs;
  CString m_strFolder;
  BYTE m_bBackup;
  // Set by the worker as its last touch of this object, cleared by the timer.
  std::atomic<BYTE> m_bDone;
  // The card's facts of each job (category, size, duration), in the order of
  // m_arrJobs; a job without them counts as of the mode's category, size 0.
  std::vector<ExportPlan::RecordingFacts> m_arrFacts;
  // Read once m_bDone is seen: the recordings the worker did not export, and
  // what kept the whole export from starting or made it stop.
  std::vector<ExportPlan::Skipped> m_skipped;
  ExportPlan::RunFailure m_runFailure;
  // What the run mended of an earlier run that did not end.
  std::vector<ExportPlan::Mended> m_mended;
  std::uint64_t m_nBytesNeeded;
  std::uint64_t m_nBytesFree;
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
