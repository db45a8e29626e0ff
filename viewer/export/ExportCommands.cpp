/*
 * Turns the ticked rows of a list into matching arrays of names and facts and hands them to a
 * modal progress dialog, which does the export. The other functions look at a running worker from
 * outside, one through the dialog's count of workers, one through the clock of library make calls.
 */
#include "ExportCommands.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "AVIProgress.h"
#include "MakeCallClock.h"

namespace ExportCommands {

int CollectJobs(const CListCtrl& list, const std::vector<ExportPlan::RecordingFacts>& rowFacts, int category,
                CStringArray& arrJobs, std::vector<ExportPlan::RecordingFacts>& arrFacts) {
  return ExportPlan::CollectTicked(
      list.GetItemCount(), [&](int i) { return list.GetCheck(i) > 0; },
      [&](int i) {
        arrJobs.Add(list.GetItemText(i, 1));
        // A row beyond rowFacts still adds an entry, so names and facts grow together and index i
        // means the same job in both arrays.
        arrFacts.push_back(static_cast<std::size_t>(i) < rowFacts.size() ? rowFacts[static_cast<std::size_t>(i)]
                                                                         : ExportPlan::RecordingFacts{category, 0, 0});
      });
}

void Run(const ExportPlan::Command& command, const CListCtrl& list,
         const std::vector<ExportPlan::RecordingFacts>& rowFacts, CQorLib& lib, CWnd& owner) {
  std::unique_ptr<AVIProgress> pProgress(new AVIProgress(nullptr, command.backup));
  pProgress->m_pQorLib = &lib;
  if (command.convert) {
    pProgress->m_nMode = command.mode;
    std::printf("%s", command.trace);
  }

  if (CollectJobs(list, rowFacts, command.category, pProgress->m_arrJobs, pProgress->m_arrFacts) >= 1) {
    pProgress->DoModal();
    return;
  }
  pProgress.reset();
  owner.MessageBox(command.emptyMessage, ExportPlan::kErrorTitle, MB_OK);
}

bool ExportRunning() { return AVIProgress::WorkersRunning() > 0; }

namespace {
std::atomic<unsigned> g_callBoundMs{ExportPlan::kMakeCallBoundMs};
}  // namespace

bool ExportCallBlocked(std::string* step) {
  const ExportPlan::MakeCallClock::Reading call = ExportPlan::MakeCallClock::Process().Read();
  // A call that has lasted exactly as long as the bound does not count yet, and step is left
  // untouched when the answer is false.
  if (!call.inCall || call.ms <= g_callBoundMs.load()) return false;
  *step = call.step;
  return true;
}

void SetExportCallBound(unsigned ms) { g_callBoundMs = ms; }

}  // namespace ExportCommands
