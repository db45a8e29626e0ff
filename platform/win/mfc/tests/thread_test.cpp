// Worker threads: start, priority, self-deletion of the thread object and
// the exit code given to AfxEndThread.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Atomic because an object that deletes itself does so on the worker thread, while the test thread
// reads the count.
std::atomic<int> g_destroyed{0};

// A thread object that counts its destruction.
class CCountedThread : public CWinThread {
 public:
  using CWinThread::CWinThread;
  ~CCountedThread() override { ++g_destroyed; }
};

struct Probe {
  std::atomic<int> ran{0};
  std::atomic<bool> afterEnd{false};
  int priority = 0;
  CWinThread* seenThread = nullptr;
  DWORD seenId = 0;
  UINT endCode = 0;
  BOOL endDelete = TRUE;
};

UINT AFX_CDECL RecordingProc(LPVOID pParam) {
  Probe* p = static_cast<Probe*>(pParam);
  p->priority = ::GetThreadPriority(::GetCurrentThread());
  p->seenThread = AfxGetThread();
  p->seenId = ::GetCurrentThreadId();
  // Incremented last, so a test that polls ran and sees 1 can also read the plain fields written
  // above.
  ++p->ran;
  return 3;
}

UINT AFX_CDECL EndingProc(LPVOID pParam) {
  Probe* p = static_cast<Probe*>(pParam);
  ++p->ran;
  // Does not return, so no return statement follows; the exit code comes from endCode.
  AfxEndThread(p->endCode, p->endDelete);
}

// An own handle outlives the thread object, whose destructor closes m_hThread. The caller must
// close the duplicate.
HANDLE Duplicate(HANDLE h) {
  HANDLE dup = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return dup;
}

DWORD WaitAndExitCode(HANDLE h) {
  EXPECT_EQ(::WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  // A value that no procedure here ends with, so a failed GetExitCodeThread shows up as a wrong
  // code.
  DWORD code = 12345;
  ::GetExitCodeThread(h, &code);
  return code;
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = 0; }
};

}  // namespace

TEST_F(ThreadTest, BeginThreadRunsSuspendedUntilResumedAtThePriorityAsked) {
  Probe probe;
  CWinThread* pThread = AfxBeginThread(RecordingProc, &probe, THREAD_PRIORITY_TIME_CRITICAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(pThread, nullptr);
  ::Sleep(50);
  EXPECT_EQ(probe.ran, 0);
  // Kept alive to wait on its handle, as the class library's users do.
  pThread->m_bAutoDelete = FALSE;
  // Resumed only after m_bAutoDelete is cleared; otherwise the object could be gone before its
  // handle and id are read below.
  pThread->ResumeThread();
  EXPECT_EQ(WaitAndExitCode(pThread->m_hThread), 3u);
  EXPECT_EQ(probe.ran, 1);
  EXPECT_EQ(probe.priority, THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_EQ(probe.seenThread, pThread);
  EXPECT_EQ(probe.seenId, pThread->m_nThreadID);
  delete pThread;
}

TEST_F(ThreadTest, ObjectDeletesItselfWhenTheProcedureReturns) {
  Probe probe;
  auto* pThread = new CCountedThread(RecordingProc, &probe);
  ASSERT_TRUE(pThread->CreateThread(CREATE_SUSPENDED));
  // Taken while the thread is still suspended, when the object cannot yet have deleted itself.
  HANDLE h = Duplicate(pThread->m_hThread);
  ASSERT_NE(h, nullptr);
  pThread->ResumeThread();
  EXPECT_EQ(WaitAndExitCode(h), 3u);
  ::CloseHandle(h);
  EXPECT_EQ(probe.ran, 1);
  // MFC deletes the object before the thread exits, so the count is final once the handle is
  // signalled.
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ThreadTest, EndThreadEndsWithItsCodeAndDeletesTheObject) {
  struct Case {
    BOOL bDelete;
    int destroyedAtEnd;
  };
  for (const Case c : {Case{TRUE, 1}, Case{FALSE, 0}}) {
    g_destroyed = 0;
    Probe probe;
    probe.endCode = 7;
    probe.endDelete = c.bDelete;
    auto* pThread = new CCountedThread(EndingProc, &probe);
    ASSERT_TRUE(pThread->CreateThread(CREATE_SUSPENDED));
    HANDLE h = Duplicate(pThread->m_hThread);
    pThread->ResumeThread();
    EXPECT_EQ(WaitAndExitCode(h), 7u);
    ::CloseHandle(h);
    EXPECT_EQ(probe.ran, 1);
    EXPECT_EQ(g_destroyed, c.destroyedAtEnd) << "bDelete " << c.bDelete;
    // With FALSE the object outlives its thread: the count is still 0 here and this delete brings
    // it to 1.
    if (!c.bDelete) delete pThread;
    EXPECT_EQ(g_destroyed, 1);
  }
}

TEST_F(ThreadTest, RunningAtOnceReturnsTheObject) {
  Probe probe;
  CWinThread* pThread = AfxBeginThread(RecordingProc, &probe);
  ASSERT_NE(pThread, nullptr);
  // Polls for up to 5 seconds instead of waiting on the handle, because the object may delete
  // itself at any moment after the start.
  for (int i = 0; i < 1000 && probe.ran == 0; ++i) ::Sleep(5);
  EXPECT_EQ(probe.ran, 1);
  EXPECT_EQ(probe.priority, THREAD_PRIORITY_NORMAL);
}

TEST_F(ThreadTest, NoProcedureStartsNothing) { EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr); }
