// Drives dialogs from inside their modal loops: a thread timer ticks every
// 50 ms inside the loops, answers the message boxes that appear on the thread
// and runs the test's steps one after the other.
#pragma once

#include <afxwin.h>

#include <functional>
#include <string>
#include <vector>

namespace qorui {

// A message box as the driver met it.
struct BoxSeen {
  std::string title;
  std::string text;
  HWND owner = nullptr;
  HWND dialog = nullptr;  // the driven dialog's window at the time, if one is driven
  bool ownerVisible = false;
  bool hasIcon = false;
  std::vector<int> buttons;  // ids of the visible buttons
  DWORD shownAt = 0;         // tick count when first seen
};

class Driver {
 public:
  // A step returns true when it is done, false to run again next tick;
  // steps run only while no message box is open. A step of a driven dialog
  // gets its window (and runs only while it is visible), else null.
  using Step = std::function<bool(HWND hDialog)>;
  using PlainStep = std::function<bool()>;

  explicit Driver(DWORD timeoutMs = 120000) : m_timeoutMs(timeoutMs) {}
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  Driver& Then(Step step);
  Driver& Then(PlainStep step);
  // The answer to boxes with Yes and No buttons (others get OK).
  Driver& AnswerYesNo(int id);

  // Runs the dialog modally; after the last step the dialog is cancelled.
  // On timeout the thread's dialogs and the dialog are cancelled.
  INT_PTR Run(CDialog& dialog);
  // Runs a body that enters modal loops (DoModal). On timeout every dialog
  // of the thread is ended.
  void Run(const std::function<void()>& body);

  const std::vector<BoxSeen>& Boxes() const { return m_boxes; }
  bool TimedOut() const { return m_timedOut; }
  bool StepsDone() const { return m_next == m_steps.size(); }
  // Whether the driven dialog was visible when the first message box showed.
  bool DialogVisibleAtFirstBox() const { return m_visibleAtFirstBox; }

 private:
  static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
  void RunTicking(const std::function<void()>& body);
  void Tick();
  void EndOnTimeout();
  bool AnswerBoxes();

  DWORD m_timeoutMs;
  DWORD m_start = 0;
  int m_yesNo = IDNO;
  CDialog* m_pDialog = nullptr;
  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  bool m_inStep = false;
  bool m_cancelled = false;
  bool m_timedOut = false;
  bool m_visibleAtFirstBox = false;
  std::vector<BoxSeen> m_boxes;
  std::vector<HWND> m_answered;
};

}  // namespace qorui
