// The clock of the recorder library's make calls: which recording the
// library is making now, as what, and for how long. The export hands each
// recording to the library inside a Scope; the main window, once closed,
// reads the clock from its own thread to tell a blocked call from a long
// export. The process's clock runs on a time that stands still while the
// computer sleeps, so a call that spans a sleep is not taken as blocked on
// waking. Setting files aside, flushing and hashing them are not timed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExportPlan.h"

namespace ExportPlan {

// The step a make call stands for, as the user is told it: "converting
// EV0501_0915 to AVI", "saving the photo PH0501_0920", "copying EV0501_0915
// as QOR".
std::string MakeStepText(JobKind kind, std::string_view name);

class MakeCallClock {
 public:
  // A running time in units of 100 ns.
  using Now = std::uint64_t (*)();

  explicit MakeCallClock(Now now) : m_now(now) {}
  MakeCallClock(const MakeCallClock&) = delete;
  MakeCallClock& operator=(const MakeCallClock&) = delete;

  // The process's clock, on the system's unbiased interrupt time (Windows).
  static MakeCallClock& Process();

  // One make call on a clock: begins when made, ends when it goes.
  class Scope {
   public:
    Scope(MakeCallClock& clock, JobKind kind, std::string_view name) : m_clock(clock) { m_clock.Begin(kind, name); }
    ~Scope() { m_clock.End(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    MakeCallClock& m_clock;
  };

  struct Reading {
    bool inCall = false;
    std::uint64_t ms = 0;  // how long the call has run
    std::string step;      // its MakeStepText
  };
  // The call in progress, or none.
  Reading Read() const;

 private:
  void Begin(JobKind kind, std::string_view name);
  void End();

  // Held by Begin, End and Read for a few steps and a short copy, by the
  // worker and the window's thread. Not std::mutex: it would bring the
  // standard library's error texts, and their system calls, into the
  // programs.
  class Lock {
   public:
    explicit Lock(std::atomic_flag& flag) : m_flag(flag) {
      while (m_flag.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Lock() { m_flag.clear(std::memory_order_release); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    std::atomic_flag& m_flag;
  };

  const Now m_now;
  mutable std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
  bool m_inCall = false;
  std::uint64_t m_start = 0;
  JobKind m_kind = JobKind::Avi;
  std::string m_name;
};

}  // namespace ExportPlan
