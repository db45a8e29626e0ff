// One main window run modally in the test's thread, driven by steps from
// inside its modal loop; the last step closes it. Steps are queued with the
// helpers below (first load, reload with a new card, an export to its end,
// a pause) or with Then, and run when Run is called.
#pragma once

#include <string>
#include <vector>

#include "Driver.h"
#include "QorFileListDlg.h"
#include "QorTestSupport.h"

namespace qorui {

class MainWindowRun {
 public:
  using Names = std::vector<std::string>;
  using AllNames = std::vector<Names>;  // per list, Event to Photo

  explicit MainWindowRun(DWORD timeoutMs = 120000) : m_driver(timeoutMs) {}

  CQorFileListDlg& Dlg() { return m_dlg; }
  HWND Main() const { return m_dlg.m_hWnd; }
  HWND List(int k) const;

  Names ListNames(int k) const;
  AllNames AllListNames() const;
  std::vector<std::string> Summaries() const;
  void TickAll(int k) const;
  // Whether every loading thread has ended.
  bool LoadsEnded();

  // Waits for the window and its first complete load.
  MainWindowRun& FirstLoad();
  // Rewrites the card and reloads; waits until that load has ended.
  MainWindowRun& ReloadWith(qortest::TempCard& card, const std::string& description);
  // Presses an export button; waits until its progress dialog and the
  // completion prompt (answered No) are gone.
  MainWindowRun& Export(int button);
  MainWindowRun& Then(Driver::PlainStep step);
  MainWindowRun& Pause(DWORD ms);

  // Runs the window with the application's main window set to it, as in
  // the program, through the steps; then closes it.
  void Run();
  bool TimedOut() const { return m_driver.TimedOut(); }
  std::vector<std::string> BoxTitles() const;

 private:
  Driver m_driver;
  CQorFileListDlg m_dlg;
};

}  // namespace qorui
