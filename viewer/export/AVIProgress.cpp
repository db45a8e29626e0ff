/*
 * Exports a list of recordings on a worker thread while a dialog shows two progress bars, then
 * reports the outcome. OnInitDialog starts the worker and a timer; the worker opens an export
 * session, passes each job through ExportFile and stores its results in the dialog's members. Its
 * last act is to set m_bDone, which OnTimer polls on the dialog's thread before it reads those
 * results, shows the messages and ends the dialog. The worker reads the job list, facts, mode and
 * library without a lock, so they must be set before the dialog opens and left alone while it
 * runs.
 */
#include "AVIProgress.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "ExportPlan.h"

namespace {

const UINT_PTR kDoneTimer = 0;
const UINT kDonePeriod = 1000;

// The view borrows the CString's buffer: copy it before the string changes or goes away.
std::string_view Bytes(const CString& str) {
  return std::string_view(str.GetString(), static_cast<std::size_t>(str.GetLength()));
}

}  // namespace

IMPLEMENT_DYNAMIC(AVIProgress, CDialog)

AVIProgress::CreateProcessFn AVIProgress::s_pfnCreateProcess = &::CreateProcessA;
// Raised by the dialog's thread and lowered by the worker, hence atomic.
std::atomic<int> AVIProgress::s_nWorkersRunning{0};

AVIProgress::AVIProgress(CWnd* pParent, BYTE bBackup)
    : CDialog(IDD_AVI_PROGRESS, pParent),
      m_pThread(nullptr),
      m_pQorLib(nullptr),
      m_bRun(0),
      m_bBackup(bBackup),
      m_bDone(0),
      m_runFailure(ExportPlan::RunFailure::kNone),
      m_nBytesNeeded(0),
      m_nBytesFree(0),
      m_nMode(0) {}

AVIProgress::~AVIProgress() {}

void AVIProgress::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROGRESS_TOTAL, m_progTotal);
  DDX_Control(pDX, IDC_PROGRESS_STEP, m_progStep);
}

BEGIN_MESSAGE_MAP(AVIProgress, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL AVIProgress::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_TXT_REQUEST, "Requesting action.");

  m_strFolder = ExportPlan::kFolder;
  // Must be cleared before StartThread: a worker with no jobs can finish at once, and clearing the
  // flag afterwards would erase its signal and leave the dialog open for good.
  m_bDone = 0;
  m_skipped.clear();
  m_runFailure = ExportPlan::RunFailure::kNone;
  if (!StartThread()) {
    // Without a worker nothing would ever finish: say so and end at once,
    // with no completion prompt, since nothing was exported.
    MessageBox(ExportPlan::kNoWorkerText, ExportPlan::kNoWorkerTitle, MB_OK | MB_ICONERROR);
    EndDialog(IDABORT);
    return TRUE;
  }
  SetTimer(kDoneTimer, kDonePeriod, nullptr);
  return TRUE;
}

BOOL AVIProgress::StartThread() {
  m_bRun = 1;
  // Suspended until its object is stored and set up: a worker that ends at
  // once deletes its own object.
  CWinThread* pThread =
      AfxBeginThread(&AVIProgress::ExportThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
  if (pThread == nullptr) return FALSE;
  // Counted while the worker is still suspended, so its decrement cannot come first and take the
  // count below zero.
  ++s_nWorkersRunning;
  m_pThread = pThread;
  pThread->m_bAutoDelete = TRUE;
  pThread->ResumeThread();
  return TRUE;
}

UINT AVIProgress::ExportThreadProc(LPVOID pParam) {
  AVIProgress* pDlg = static_cast<AVIProgress*>(pParam);

  const std::size_t nJobs = static_cast<std::size_t>(pDlg->m_arrJobs.GetSize());
  std::vector<ExportPlan::RecordingFacts> facts(nJobs);
  std::uint64_t nNeeded = 0;
  for (std::size_t i = 0; i < nJobs; ++i) {
    // Facts pair with jobs by index. With 3 jobs and 2 facts, the third job gets only a category,
    // taken from the dialog's mode.
    if (i < pDlg->m_arrFacts.size())
      facts[i] = pDlg->m_arrFacts[i];
    else
      facts[i].category = ExportPlan::CategoryOfMode(pDlg->m_nMode);
    nNeeded += facts[i].bytes;
  }
  // The session makes the folder when it is absent; its lock is held from
  // here to the worker's end; the manifest is written after every recording.
  ExportPlan::ExportSession session(std::string(Bytes(pDlg->m_strFolder)));
  // A failed Open skips the room check below, so the first cause is the one reported.
  ExportPlan::RunFailure failure = session.Open();
  pDlg->m_mended = session.Mends();
  if (failure == ExportPlan::RunFailure::kNone && !session.HasRoomFor(nNeeded, &pDlg->m_nBytesFree))
    failure = ExportPlan::RunFailure::kNoRoom;
  pDlg->m_nBytesNeeded = nNeeded;

  if (nJobs > 0 && failure == ExportPlan::RunFailure::kNone) {
    pDlg->m_progTotal.SetRange(0, static_cast<short>(ExportPlan::TotalRangeUpper(nJobs)));
    pDlg->m_progStep.SetRange(0, static_cast<short>(ExportPlan::kStepRange));
    if (pDlg->m_bRun) {
      // Once the card is gone, or the manifest cannot be written, the rest
      // are named and not tried.
      ExportPlan::NotExported stopped = ExportPlan::NotExported::kStopped;
      bool bGoOn = true;
      for (std::size_t i = 0; i < nJobs; ++i) {
        const CString strName = pDlg->m_arrJobs.GetAt(static_cast<INT_PTR>(i));
        const ExportPlan::BarPositions before = ExportPlan::BeforeJob(i);
        pDlg->m_progTotal.SetPos(before.total);
        pDlg->m_progStep.SetPos(before.step);
        // The loop runs on after a stop, so the bars still reach their end and each remaining job
        // is named. If the card goes during job 2 of 5, jobs 3 to 5 are listed as kCardGone.
        if (!bGoOn) {
          pDlg->m_skipped.push_back({std::string(Bytes(strName)), stopped});
        } else {
          const ExportPlan::Exported result = pDlg->ExportFile(strName, session, facts[i]);
          if (!result.ok) pDlg->m_skipped.push_back({std::string(Bytes(strName)), result.why});
          // Tested before cardGone: if both happen, the rest are listed as kStopped and the run
          // failure is set. A lost card alone leaves the run failure at kNone, so OnTimer reports
          // it through the skipped list.
          if (!result.manifestWritten) {
            failure = ExportPlan::RunFailure::kManifestNotWritten;
            bGoOn = false;
          } else if (result.cardGone) {
            stopped = ExportPlan::NotExported::kCardGone;
            bGoOn = false;
          }
        }
        if (i == nJobs - 1) {
          const ExportPlan::BarPositions after = ExportPlan::AfterLastJob(nJobs);
          pDlg->m_progTotal.SetPos(after.total);
          pDlg->m_progStep.SetPos(after.step);
        }
        ::Sleep(1);
      }
    }
  }
  // A plain member, published to the other thread by the release store below and the acquiring
  // exchange in OnTimer.
  pDlg->m_runFailure = failure;

  --s_nWorkersRunning;
  // The last touch of the dialog: from here on it may be destroyed. The
  // session's lock goes with this frame.
  pDlg->m_bDone.store(1, std::memory_order_release);
  return 0;
}

ExportPlan::Exported AVIProgress::ExportFile(CString strName, ExportPlan::ExportSession& session,
                                             const ExportPlan::RecordingFacts& facts) {
  ExportPlan::Job job;
  job.name = std::string(Bytes(strName));
  job.kind = ExportPlan::KindOf(m_bBackup, m_nMode);
  job.mode = m_nMode;
  job.facts = facts;
  return session.Export(m_pQorLib, job, stdout);
}

// False for a missing path and also for a plain file of that name.
bool AVIProgress::FolderExists(CString strPath) {
  CFileStatus status;
  return CFile::GetStatus(strPath, status) && (status.m_attribute & CFile::directory) != 0;
}

void AVIProgress::OnTimer(UINT_PTR nIDEvent) {
  CDialog::OnTimer(nIDEvent);
  // Cleared before the prompt, so ticks during the prompt do nothing.
  if (m_bDone.exchange(0, std::memory_order_acquire) == 0) return;

  if (!m_mended.empty()) {
    const std::string strMended = ExportPlan::MendedReport(m_mended);
    MessageBox(strMended.c_str(), ExportPlan::kMendedTitle, MB_OK | MB_ICONINFORMATION);
  }

  // Nothing was tried: say why, and claim nothing.
  if (m_runFailure != ExportPlan::RunFailure::kNone && m_runFailure != ExportPlan::RunFailure::kManifestNotWritten) {
    const std::string strText = ExportPlan::RunFailureText(m_runFailure, m_nBytesNeeded, m_nBytesFree);
    MessageBox(strText.c_str(), ExportPlan::kRunFailureTitle, MB_OK | MB_ICONERROR);
    EndDialog(IDABORT);
    return;
  }
  // Before the prompt, which then says only what is true.
  if (!m_skipped.empty()) {
    const std::string strReport = ExportPlan::SkippedReport(m_skipped);
    MessageBox(strReport.c_str(), ExportPlan::kSkippedTitle, MB_OK | MB_ICONWARNING);
  }
  // This failure arises in mid-run, when files may already have been exported, so unlike the
  // others it adds a message and still goes on to the prompt and IDOK.
  if (m_runFailure == ExportPlan::RunFailure::kManifestNotWritten) {
    const std::string strText = ExportPlan::RunFailureText(m_runFailure);
    MessageBox(strText.c_str(), ExportPlan::kRunFailureTitle, MB_OK | MB_ICONERROR);
  }
  const std::string strPrompt =
      ExportPlan::CompletionPrompt(m_skipped.size(), static_cast<std::size_t>(m_arrJobs.GetSize()));
  if (MessageBox(strPrompt.c_str(), ExportPlan::kPromptTitle, MB_YESNO) == IDYES) OpenFolder(ExportPlan::kFolder);
  EndDialog(IDOK);
}

// Starts Explorer by its full path in the Windows directory, so no search path decides which
// program runs.
BOOL AVIProgress::OpenFolder(const char* pszFolder) {
  char szWindows[MAX_PATH] = {};
  const UINT nLength = ::GetWindowsDirectoryA(szWindows, MAX_PATH);
  // The call returns 0 on failure and the needed size when the buffer is too small; neither leaves
  // a usable path.
  if (nLength == 0 || nLength >= MAX_PATH) return FALSE;
  const std::string strExplorer = std::string(szWindows) + "\\explorer.exe";
  // Not const, because CreateProcess takes a writable command line.
  std::string strCommand = ExportPlan::ExplorerCommandLine(strExplorer, pszFolder);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  if (!s_pfnCreateProcess(strExplorer.c_str(), &strCommand[0], nullptr, nullptr, FALSE, 0, nullptr, szWindows, &si,
                          &pi))
    return FALSE;
  // Closing the handles does not end Explorer; it only gives up this process's references.
  if (pi.hThread != nullptr) ::CloseHandle(pi.hThread);
  if (pi.hProcess != nullptr) ::CloseHandle(pi.hProcess);
  return TRUE;
}

// Empty, as is OnCancel, so Enter or Escape cannot close the dialog while the worker still uses
// it.
void AVIProgress::OnOK() {}

void AVIProgress::OnCancel() {}
