#pragma once
// CThread: a background thread that repeats one pass of work (DoWork) until
// it is asked to stop, with hooks around the loop. Start, RequestStop and
// WaitForEnd run on the owning thread; the hooks run on the worker.

#include <afxwin.h>

#include <atomic>

class CThread {
 public:
  CThread();
  // Stops the thread and waits until it has ended (see StopAndWait).
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // 1 when a thread was started; 0 when one runs already, CanStart said no or
  // the thread could not be created.
  int Start();
  // Asks a running thread to end before its next pass.
  void RequestStop();
  // 1 once the thread has ended; 0 after giving up (n x 10 waits of 100 ms).
  int WaitForEnd(int n);

  static UINT AFX_CDECL ThreadProc(LPVOID pParam);

  std::atomic<CWinThread*> m_pWinThread;  // null when no thread runs
  std::atomic<int> m_bEnded;
  std::atomic<int> m_bStopRequest;

 protected:
  virtual int CanStart() { return 1; }
  virtual int OnStart() { return 1; }
  // One pass; 0 ends the loop.
  virtual int DoWork() = 0;
  virtual void OnExit() {}
  virtual void OnStop() {}
  virtual void OnFinish() {}
  // Names the worker when it outlives its bound.
  virtual const char* WorkerName() const { return "worker"; }

  // Requests a stop and waits at most 2 seconds for the end. A worker still
  // inside a pass then (a library call may block) uses this object and what
  // it points to, so it must not go: OnCallStillRunning ends the process, or
  // under a test's handler the wait goes on until the worker has ended. A
  // derived class calls it first in its own destructor, so that no pass or
  // hook runs on a half-destroyed object.
  void StopAndWait();

 private:
  void RunLoop();
  [[noreturn]] void EndThread();
};
