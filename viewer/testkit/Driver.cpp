/*
 * Runs a test's steps from a thread timer while a modal loop holds the caller. Both forms of Run
 * go through RunTicking, which makes this driver the current one and starts the timer, and each
 * timer message that the loop dispatches ends up in Tick. Tick does the first thing that applies:
 * the timeout, open message boxes, one step of the queue, and last the cancel of a driven dialog.
 * All of this happens on the thread that called Run.
 */
#include "Driver.h"

#include <algorithm>

#include "WindowKit.h"

namespace qorui {

namespace {

const int kMessageBoxTextId = 0xFFFF;

// The driver whose timer ticks; an inner run replaces it until it ends.
Driver* g_pDriver = nullptr;

// Ends a dialog of whatever window class (EndDialog ignores other windows).
BOOL CALLBACK EndAnyDialog(HWND h, LPARAM) {
  ::EndDialog(h, -2);
  return TRUE;
}

}  // namespace

Driver& Driver::Then(Step step) {
  m_steps.push_back(std::move(step));
  return *this;
}

Driver& Driver::Then(PlainStep step) {
  m_steps.push_back([step = std::move(step)](HWND) { return step(); });
  return *this;
}

Driver& Driver::AnswerYesNo(int id) {
  m_yesNo = id;
  return *this;
}

INT_PTR Driver::Run(CDialog& dialog) {
  m_pDialog = &dialog;
  INT_PTR result = 0;
  RunTicking([&] { result = dialog.DoModal(); });
  m_pDialog = nullptr;
  return result;
}

void Driver::Run(const std::function<void()>& body) { RunTicking(body); }

void Driver::RunTicking(const std::function<void()>& body) {
  m_start = ::GetTickCount();
  Driver* pOuter = g_pDriver;
  g_pDriver = this;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &Driver::OnTick);
  body();
  ::KillTimer(nullptr, timer);
  g_pDriver = pOuter;
}

void CALLBACK Driver::OnTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_pDriver != nullptr) g_pDriver->Tick();
}

// Stays true while a box is open, even one already answered, so no step starts before the box has
// gone. m_answered keeps a box that lasts several ticks from being recorded and answered again.
bool Driver::AnswerBoxes() {
  const HWND hDialog = m_pDialog != nullptr ? m_pDialog->m_hWnd : nullptr;
  bool any = false;
  for (HWND h : ThreadDialogs(hDialog)) {
    if (!IsMessageBox(h)) continue;
    any = true;
    if (std::find(m_answered.begin(), m_answered.end(), h) != m_answered.end()) continue;
    BoxSeen box;
    box.title = WindowText(h);
    box.text = WindowText(::GetDlgItem(h, kMessageBoxTextId));
    box.owner = ::GetWindow(h, GW_OWNER);
    box.dialog = hDialog;
    box.ownerVisible = box.owner != nullptr && ::IsWindowVisible(box.owner);
    box.shownAt = ::GetTickCount();
    for (HWND c : Children(h)) {
      if (!::IsWindowVisible(c)) continue;
      const std::string cls = ClassName(c);
      if (cls == "Button") box.buttons.push_back(::GetDlgCtrlID(c));
      if (cls == "Static" && (::GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
          ::SendMessageA(c, STM_GETICON, 0, 0) != 0)
        box.hasIcon = true;
    }
    // Must come before the push below: an empty m_boxes is what marks the first box.
    if (m_boxes.empty() && m_pDialog != nullptr) m_visibleAtFirstBox = hDialog != nullptr && ::IsWindowVisible(hDialog);
    const bool yesNo = std::find(box.buttons.begin(), box.buttons.end(), IDYES) != box.buttons.end();
    m_boxes.push_back(box);
    m_answered.push_back(h);
    ::PostMessageA(h, WM_COMMAND, static_cast<WPARAM>(yesNo ? m_yesNo : IDOK), 0);
  }
  return any;
}

void Driver::EndOnTimeout() {
  if (m_pDialog == nullptr) {
    ::EnumThreadWindows(::GetCurrentThreadId(), &EndAnyDialog, 0);
    return;
  }
  for (HWND h : ThreadDialogs(m_pDialog->m_hWnd)) ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
  if (m_pDialog->m_hWnd != nullptr) ::PostMessageA(m_pDialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
}

void Driver::Tick() {
  // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFF00 to 0x100 gives 0x200,
  // which is 512 ms.
  if (::GetTickCount() - m_start > m_timeoutMs) {
    // A driven dialog is cancelled once; a body's dialogs on every tick.
    if (m_pDialog == nullptr || !m_timedOut) EndOnTimeout();
    m_timedOut = true;
    return;
  }
  // A step may open a modal loop of its own, whose ticks arrive here too. Boxes are still answered
  // then, but m_inStep keeps the step from being entered a second time.
  if (AnswerBoxes() || m_inStep) return;
  HWND hDialog = nullptr;
  if (m_pDialog != nullptr) {
    hDialog = m_pDialog->m_hWnd;
    if (hDialog == nullptr || !::IsWindowVisible(hDialog)) return;
  }
  if (m_next < m_steps.size()) {
    m_inStep = true;
    const bool done = m_steps[m_next](hDialog);
    m_inStep = false;
    if (done) ++m_next;
    return;
  }
  if (m_pDialog != nullptr && !m_cancelled) {
    m_cancelled = true;
    ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
  }
}

}  // namespace qorui
