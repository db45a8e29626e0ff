#include "ExportCommands.h"

#include <cstdio>
#include <memory>

#include "AVIProgress.h"

namespace ExportCommands {

int CollectJobs(const CListCtrl& list, CStringArray& arrJobs) {
  return ExportPlan::CollectTicked(
      list.GetItemCount(), [&](int i) { return list.GetCheck(i) > 0; },
      [&](int i) { arrJobs.Add(list.GetItemText(i, 1)); });
}

void Run(const ExportPlan::Command& command, const CListCtrl& list, CQorLib& lib, CWnd& owner) {
  std::unique_ptr<AVIProgress> pProgress(new AVIProgress(nullptr, command.backup));
  pProgress->m_pQorLib = &lib;
  if (command.convert) {
    pProgress->m_nMode = command.mode;
    std::printf("%s", command.trace);
  }

  if (CollectJobs(list, pProgress->m_arrJobs) >= 1) {
    pProgress->DoModal();
    return;
  }
  pProgress.reset();
  owner.MessageBox(command.emptyMessage, ExportPlan::kErrorTitle, MB_OK);
}

bool ExportRunning() { return AVIProgress::WorkersRunning() > 0; }

}  // namespace ExportCommands
