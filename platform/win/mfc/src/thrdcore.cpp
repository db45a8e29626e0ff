/*
 * Runs worker and message-loop threads on behalf of CWinThread objects. CreateThread starts
 * ThreadEntry, which records the object in a thread-local slot, runs the thread function or
 * InitInstance and Run, and leaves through AfxEndThread. That call deletes the object if it is set
 * to delete itself, so such a pointer is valid only until its thread ends. AfxGetThread reads the
 * slot and recognizes the main thread by its id.
 */
#include <afxwin.h>

#include <process.h>

#include <new>

namespace {

// Null in the main thread and in threads started by other means, since ThreadEntry is what sets
// it.
thread_local CWinThread* t_pCurrentThread = nullptr;

unsigned __stdcall ThreadEntry(void* pArg) {
  CWinThread* pThread = static_cast<CWinThread*>(pArg);
  t_pCurrentThread = pThread;
  UINT nResult;
  // A thread function makes a worker; without one the virtual methods run the thread. If
  // InitInstance fails, ExitInstance supplies the exit code.
  if (pThread->m_pfnThreadProc != nullptr)
    nResult = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
  else
    nResult = pThread->InitInstance() ? static_cast<UINT>(pThread->Run()) : static_cast<UINT>(pThread->ExitInstance());
  // Does not return, which is why no return statement follows.
  AfxEndThread(nResult, TRUE);
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
  // Closes the handle, not the thread: a thread deleting its own object goes on until
  // _endthreadex.
  if (m_hThread != nullptr) ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  // One object stands for one thread; a second start would overwrite the first handle.
  if (m_hThread != nullptr) return FALSE;
  // Created suspended so that m_hThread and m_nThreadID are in place before
  // the thread can run, end and delete this object.
  unsigned nThreadID = 0;
  const uintptr_t h =
      _beginthreadex(lpSecurityAttrs, nStackSize, &ThreadEntry, this, dwCreateFlags | CREATE_SUSPENDED, &nThreadID);
  if (h == 0) return FALSE;
  m_hThread = reinterpret_cast<HANDLE>(h);
  m_nThreadID = nThreadID;
  // A caller that asked for a suspended thread gets it that way and resumes it later.
  if ((dwCreateFlags & CREATE_SUSPENDED) == 0) ::ResumeThread(m_hThread);
  return TRUE;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

int CWinThread::Run() {
  MSG msg;
  // Stops on the quit message, which gives 0, and on an error, which gives -1.
  while (::GetMessage(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return ExitInstance();
}

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                                  DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (pfnThreadProc == nullptr) return nullptr;
  CWinThread* pThread = new (std::nothrow) CWinThread(pfnThreadProc, pParam);
  if (pThread == nullptr) return nullptr;
  // Suspended whatever the caller asked for, so that the priority is set before the first
  // instruction runs.
  if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    // No thread has started, so the object is still owned here.
    delete pThread;
    return nullptr;
  }
  pThread->SetThreadPriority(nPriority);
  if ((dwCreateFlags & CREATE_SUSPENDED) == 0) pThread->ResumeThread();
  return pThread;
}

void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete) {
  CWinThread* pThread = t_pCurrentThread;
  // Cleared before the deletion, so that code run by the destructor can't get the dying object
  // from AfxGetThread.
  t_pCurrentThread = nullptr;
  if (pThread != nullptr && bDelete) pThread->Delete();
  // Ends the thread on the spot: destructors of locals still on its stack don't run.
  _endthreadex(nExitCode);
}

CWinThread* AFXAPI AfxGetThread() {
  if (t_pCurrentThread != nullptr) return t_pCurrentThread;
  CWinApp* pApp = AfxGetApp();
  // AfxWinMain stored the id, so other threads without an object get null rather than the
  // application.
  if (pApp != nullptr && pApp->m_nThreadID == ::GetCurrentThreadId()) return pApp;
  return nullptr;
}
