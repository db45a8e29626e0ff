/*
 * Keeps which library call is running and since when, so that another thread can ask. A Scope
 * drives Begin and End around the call, and Read copies the state out under the same lock, so a
 * reading never mixes two calls.
 */
#include "MakeCallClock.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ExportPlan {

namespace {

const std::uint64_t kUnitsPerMs = 10000;

}  // namespace

std::string MakeStepText(JobKind kind, std::string_view name) {
  const std::string strName(name);
  switch (kind) {
    case JobKind::Picture:
      return "saving the photo " + strName;
    case JobKind::RawBackup:
      return "copying " + strName + " as QOR";
    case JobKind::Avi:
      break;
  }
  return "converting " + strName + " to AVI";
}

void MakeCallClock::Begin(JobKind kind, std::string_view name) {
  const Lock guard(m_busy);
  m_inCall = true;
  m_kind = kind;
  // The name is copied because the caller's view need not outlive this call.
  m_name.assign(name.data(), name.size());
  m_start = m_now();
}

void MakeCallClock::End() {
  const Lock guard(m_busy);
  m_inCall = false;
  m_name.clear();
}

MakeCallClock::Reading MakeCallClock::Read() const {
  Reading reading;
  const Lock guard(m_busy);
  if (!m_inCall) return reading;
  const std::uint64_t now = m_now();
  reading.inCall = true;
  // A clock value not past the start gives 0 instead of wrapping the unsigned difference. Part
  // milliseconds are dropped: 25,000 units read as 2 ms.
  reading.ms = now > m_start ? (now - m_start) / kUnitsPerMs : 0;
  reading.step = MakeStepText(m_kind, m_name);
  return reading;
}

#ifdef _WIN32
MakeCallClock& MakeCallClock::Process() {
  // Counts only the time the system is working: a sleep or hibernation in
  // the middle of a make adds nothing to it.
  static MakeCallClock clock([]() -> std::uint64_t {
    ULONGLONG units = 0;
    ::QueryUnbiasedInterruptTime(&units);
    return units;
  });
  return clock;
}
#endif

}  // namespace ExportPlan
