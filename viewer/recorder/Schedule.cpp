/*
 * Each pass reads the local clock, checks the card if the second has changed, passes time and card
 * byte to the callback, then sleeps.
 */
#include "Schedule.h"

std::atomic<WORD> CSchedule::s_nLastSecond(0);

CSchedule::CSchedule() : m_pQorLib(nullptr), m_pfnCallback(nullptr), m_pUser(nullptr), m_nCardDisk(0) {}

// Must stop the worker here: by the time the base destructor runs, this class's DoWork override is
// gone.
CSchedule::~CSchedule() { StopAndWait(); }

int CSchedule::Init(CQorLib* pQorLib, ScheduleCallback pfnCallback, void* pUser) {
  if (m_pWinThread != nullptr) return 0;
  m_pQorLib = pQorLib;
  m_pfnCallback = pfnCallback;
  m_pUser = pUser;
  m_nCardDisk = 0;
  return Start();
}

int CSchedule::DoWork() {
  Tick();
  Sleep(1000);
  return 1;
}

void CSchedule::Tick() {
  SYSTEMTIME time;
  GetLocalTime(&time);
  Tick(time);
}

void CSchedule::Tick(const SYSTEMTIME& time) {
  if (time.wSecond != s_nLastSecond) CheckCard();
  s_nLastSecond = time.wSecond;
  if (m_pfnCallback != nullptr) m_pfnCallback(&time, m_nCardDisk, m_pUser);
}

void CSchedule::CheckCard() {
  if (m_pQorLib == nullptr) return;
  BYTE nDisk = m_nCardDisk;
  m_pQorLib->Check_Qor_Device(&nDisk);
  m_nCardDisk = nDisk;
}
