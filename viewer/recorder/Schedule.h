#pragma once
// CSchedule: the card-watch worker. About once a second it asks the recorder
// library which physical disk holds the recorder's card and hands the local
// time and the answer to its owner's callback, on the worker thread.

#include "QorLib.h"
#include "Thread.h"

#include <atomic>

// Local time (valid during the call only), the card byte, the owner's pointer.
typedef void (*ScheduleCallback)(const SYSTEMTIME* pTime, BYTE nCardDisk, void* pUser);

class CSchedule : public CThread {
 public:
  CSchedule();
  ~CSchedule() override;

  // Stores the binding, callback and owner's pointer, clears the card byte and
  // starts the worker: 1 when it runs. While a worker runs it returns 0 and
  // changes nothing.
  int Init(CQorLib* pQorLib, ScheduleCallback pfnCallback, void* pUser);

  // One look at the card: checks it when the second of the local time differs
  // from the previous tick's, then calls the callback with the card byte.
  void Tick();
  void Tick(const SYSTEMTIME& time);
  // Asks the library for the card's disk number; unchanged when it says nothing.
  void CheckCard();

  CQorLib* m_pQorLib;  // not owned
  ScheduleCallback m_pfnCallback;
  void* m_pUser;
  // Physical disk number of the card as last reported, 0 = no card. The
  // library writes into a local byte that is then stored here whole, so the
  // owner's timer always reads a complete value.
  std::atomic<BYTE> m_nCardDisk;

  const char* WorkerName() const override { return "card watch"; }

  // Second of the minute that the previous tick saw, for the whole process.
  static std::atomic<WORD> s_nLastSecond;

 protected:
  int DoWork() override;
};
