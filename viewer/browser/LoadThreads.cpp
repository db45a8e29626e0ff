/*
 * Owns thread objects and frees them after their threads end, in a non-blocking sweep or a full
 * wait.
 */
#include "LoadThreads.h"

#include <algorithm>

void CLoadThreads::Add(std::unique_ptr<CWinThread> pThread) { m_threads.push_back(std::move(pThread)); }

void CLoadThreads::Prune() {
  m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(),
                                 [](const std::unique_ptr<CWinThread>& p) {
                                   // A zero timeout polls the handle without waiting.
                                   return ::WaitForSingleObject(p->m_hThread, 0) == WAIT_OBJECT_0;
                                 }),
                  m_threads.end());
}

void CLoadThreads::WaitAll() {
  for (std::unique_ptr<CWinThread>& pThread : m_threads) {
    HANDLE hThread = pThread->m_hThread;
    for (;;) {
      const DWORD dwResult = ::MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, QS_SENDMESSAGE);
      if (dwResult == WAIT_OBJECT_0) break;
      if (dwResult != WAIT_OBJECT_0 + 1) {
        // The thread's end cannot be known: its object must outlive it.
        pThread.release();
        break;
      }
      // The peek is made for its side effect: it delivers waiting sent messages, without which a
      // loader blocked in SendMessage would never end.
      MSG msg;
      ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  m_threads.clear();
}
