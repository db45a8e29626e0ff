#pragma once
// While it lives, workers that outlive their bound are recorded here instead
// of ending the test's process; the waiting owner then waits on for them.

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "BlockedCall.h"

class BlockedCallLog {
 public:
  struct Report {
    std::string what;
    std::string step;
    DWORD afterMs;  // since the log was made
  };

  BlockedCallLog() : m_start(::GetTickCount()) {
    s_log = this;
    m_previous = SetBlockedCallHandler(&BlockedCallLog::Record);
  }
  ~BlockedCallLog() {
    SetBlockedCallHandler(m_previous);
    s_log = nullptr;
  }
  BlockedCallLog(const BlockedCallLog&) = delete;
  BlockedCallLog& operator=(const BlockedCallLog&) = delete;

  std::vector<Report> Reports() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reports;
  }

 private:
  static void Record(const char* what, const char* step) {
    BlockedCallLog* log = s_log;
    std::lock_guard<std::mutex> guard(log->m_lock);
    log->m_reports.push_back({what, step, ::GetTickCount() - log->m_start});
  }

  static inline BlockedCallLog* s_log = nullptr;
  BlockedCallHandler m_previous;
  DWORD m_start;
  mutable std::mutex m_lock;
  std::vector<Report> m_reports;
};
