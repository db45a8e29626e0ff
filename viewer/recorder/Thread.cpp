#include "Thread.h"

CThread::CThread() : m_pWinThread(nullptr), m_bEnded(1), m_bStopRequest(1) {}

CThread::~CThread() { StopAndWait(); }

int CThread::Start() {
  if (m_pWinThread != nullptr) return 0;
  if (!CanStart()) return 0;
  m_bEnded = 0;
  m_bStopRequest = 0;
  // Created suspended and resumed once m_pWinThread is stored: a thread that
  // ends at once clears the pointer only after it was set.
  CWinThread* pThread = AfxBeginThread(ThreadProc, this, THREAD_PRIORITY_TIME_CRITICAL, 0, CREATE_SUSPENDED, nullptr);
  if (pThread == nullptr) {
    m_bEnded = 1;
    return 0;
  }
  m_pWinThread = pThread;
  pThread->ResumeThread();
  return 1;
}

void CThread::RequestStop() {
  if (m_pWinThread != nullptr) m_bStopRequest = 1;
}

int CThread::WaitForEnd(int n) {
  if (m_pWinThread == nullptr) return 1;
  for (int i = 0; i < n * 10; ++i) {
    Sleep(100);
    if (m_bEnded && m_pWinThread == nullptr) return 1;
  }
  return 0;
}

void CThread::StopAndWait() {
  RequestStop();
  if (WaitForEnd(2)) return;
  while (!WaitForEnd(1)) {
  }
}

UINT AFX_CDECL CThread::ThreadProc(LPVOID pParam) {
  static_cast<CThread*>(pParam)->RunLoop();
  return 0;
}

void CThread::RunLoop() {
  if (OnStart()) {
    for (;;) {
      if (m_bStopRequest) {
        OnStop();
        OnExit();
        EndThread();
      }
      if (!DoWork()) break;
    }
  }
  OnFinish();
  OnExit();
  EndThread();
}

// The last touch of this object: once m_pWinThread is null the owner may
// destroy it.
void CThread::EndThread() {
  m_bEnded = 1;
  m_pWinThread = nullptr;
  AfxEndThread(0, TRUE);
}
