/*
 * Builds a script for the main window and then plays it. FirstLoad, ReloadWith, Export, Then and
 * Pause only queue steps in m_driver and return the object for chaining; the window opens in Run,
 * which adds the closing step and enters the modal loop. Steps run in the order queued, so each
 * may rely on what earlier ones waited for. The functions that read or tick the lists need the
 * live window and so belong inside steps.
 */
#include "MainWindowRun.h"

#include <memory>

#include "ExportKit.h"
#include "WindowKit.h"
#include "resource.h"

namespace qorui {

HWND MainWindowRun::List(int k) const { return ::GetDlgItem(Main(), kLists[k]); }

MainWindowRun::Names MainWindowRun::ListNames(int k) const { return qorui::ListNames(List(k)); }

MainWindowRun::AllNames MainWindowRun::AllListNames() const {
  AllNames all;
  for (int k = 0; k < 4; ++k) all.push_back(ListNames(k));
  return all;
}

std::vector<std::string> MainWindowRun::Summaries() const {
  std::vector<std::string> texts;
  for (int k = 0; k < 4; ++k) texts.push_back(WindowText(::GetDlgItem(Main(), kSummaries[k])));
  return texts;
}

void MainWindowRun::TickAll(int k) const {
  const int n = ListView_GetItemCount(List(k));
  for (int i = 0; i < n; ++i) ListView_SetCheckState(List(k), i, TRUE);
}

bool MainWindowRun::LoadsEnded() {
  m_dlg.m_loadThreads.Prune();
  return m_dlg.m_loadThreads.Count() == 0;
}

MainWindowRun& MainWindowRun::FirstLoad() {
  m_driver.Then([this] {
    // Ended loads alone are not enough, as their results may not be on screen yet; the changed
    // Photo summary shows that they are.
    if (Main() == nullptr || !::IsWindowVisible(Main()) || !LoadsEnded()) return false;
    const std::string photo = Summaries()[3];
    return !photo.empty() && photo != kPhotoInitial;
  });
  return *this;
}

// The card is captured by reference and must live until Run returns; the description is copied
// into the step. The click is sent, not posted, so its handler has returned before the next step
// asks LoadsEnded.
MainWindowRun& MainWindowRun::ReloadWith(qortest::TempCard& card, const std::string& description) {
  m_driver.Then([this, &card, description] {
    card.Describe(description);
    ::SendMessageA(Main(), WM_COMMAND, MAKEWPARAM(IDC_BTN_RELOAD, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(Main(), IDC_BTN_RELOAD)));
    return true;
  });
  m_driver.Then([this] { return LoadsEnded(); });
  // A later tick: the window's timers come only once the rows and summaries
  // that the loads posted have been handed over; then those are shown.
  m_driver.Then([this] { return !m_dlg.m_loaded.Pending(); });
  return *this;
}

MainWindowRun& MainWindowRun::Export(int button) {
  // Remembers across ticks that the progress dialog was seen; without it, the wait would end at
  // once, before the export had opened any dialog. The click is posted so that its step returns
  // even if the handler stays in a modal loop.
  auto shown = std::make_shared<bool>(false);
  m_driver.Then([this, button] {
    ::PostMessageA(Main(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(Main(), button)));
    return true;
  });
  m_driver.Then([shown] {
    if (FindProgressDialog() != nullptr) *shown = true;
    return *shown && ThreadDialogs().empty();
  });
  return *this;
}

MainWindowRun& MainWindowRun::Then(Driver::PlainStep step) {
  m_driver.Then(std::move(step));
  return *this;
}

MainWindowRun& MainWindowRun::Pause(DWORD ms) {
  auto start = std::make_shared<DWORD>(0);
  m_driver.Then([start, ms] {
    if (*start == 0) *start = ::GetTickCount() | 1;
    return ::GetTickCount() - *start >= ms;
  });
  return *this;
}

// Uses the driver's body form, which never cancels the dialog after the last step, so the closing
// command is queued here as the final step.
void MainWindowRun::Run() {
  m_driver.Then([this] {
    ::PostMessageA(Main(), WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  CWinApp app;  // as in the program: the progress dialog belongs to the main window
  app.m_pMainWnd = &m_dlg;
  m_driver.Run([this] { m_dlg.DoModal(); });
  app.m_pMainWnd = nullptr;
}

std::vector<std::string> MainWindowRun::BoxTitles() const {
  std::vector<std::string> titles;
  for (const BoxSeen& box : m_driver.Boxes()) titles.push_back(box.title);
  return titles;
}

}  // namespace qorui
