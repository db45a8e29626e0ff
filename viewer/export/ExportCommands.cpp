// The main window's export commands: the buttons under the lists. Each one
// collects the ticked rows of its own list into a progress dialog's job list
// and runs the dialog, or says that nothing is ticked.
#include "QorFileListDlg.h"

#include <cstdio>
#include <memory>

#include "AVIProgress.h"
#include "ExportPlan.h"

void CQorFileListDlg::OnExportCommand(UINT nID)
{
    const ExportPlan::Command* pCommand = ExportPlan::FindCommand(static_cast<int>(nID));
    if (pCommand == nullptr)
        return;
    CListCtrl& list = CategoryList(pCommand->category);

    m_bBackupMode = pCommand->backup;
    std::unique_ptr<AVIProgress> pProgress(new AVIProgress(nullptr, m_bBackupMode));
    pProgress->m_pQorLib = &m_QorLib;
    if (pCommand->convert)
    {
        pProgress->m_nMode = pCommand->mode;
        std::printf("%s", pCommand->trace);
    }

    const int nTicked = ExportPlan::CollectTicked(
        list.GetItemCount(), [&](int i) { return list.GetCheck(i) > 0; },
        [&](int i) { pProgress->m_arrJobs.Add(list.GetItemText(i, 1)); });

    if (nTicked >= 1)
    {
        pProgress->DoModal();
        return;
    }
    pProgress.reset();
    MessageBox(pCommand->emptyMessage, ExportPlan::kErrorTitle, MB_OK);
}
