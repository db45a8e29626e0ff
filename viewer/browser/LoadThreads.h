// The list-loading threads of one window that may still run. The window
// keeps their thread objects so that it can wait for every one of them
// before it goes: a loader uses the window's library binding and sends its
// rows to the window.
#pragma once

#include <afxwin.h>

#include <cstddef>
#include <memory>
#include <vector>

class CLoadThreads {
 public:
  CLoadThreads() = default;
  ~CLoadThreads() { WaitAll(); }
  CLoadThreads(const CLoadThreads&) = delete;
  CLoadThreads& operator=(const CLoadThreads&) = delete;

  // Keeps a started thread whose object does not delete itself.
  void Add(std::unique_ptr<CWinThread> pThread);
  // Releases the objects of the threads that have ended.
  void Prune();
  // Waits until every thread has ended. Meanwhile the messages that other
  // threads send to this one are delivered, so a loader blocked in a
  // synchronous message still gets its answer; posted messages stay queued.
  void WaitAll();
  std::size_t Count() const { return m_threads.size(); }

 private:
  std::vector<std::unique_ptr<CWinThread>> m_threads;
};
