// The main window's export commands: the buttons under the lists. Each one
// collects the ticked rows of its own list into a progress dialog's job list
// and runs the dialog, or says that nothing is ticked.
#include "QorFileListDlg.h"

#include <cstdio>
#include <memory>

#include "AVIProgress.h"
#include "ExportPlan.h"

namespace {

void RunExportCommand(CQorFileListDlg& dlg, CListCtrl& list, int nButton)
{
    const ExportPlan::Command* pCommand = ExportPlan::FindCommand(nButton);
    if (pCommand == nullptr)
        return;

    dlg.m_bBackupMode = pCommand->backup;
    std::unique_ptr<AVIProgress> pProgress(new AVIProgress(nullptr, dlg.m_bBackupMode));
    pProgress->m_pQorLib = &dlg.m_QorLib;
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
    dlg.MessageBox(pCommand->emptyMessage, ExportPlan::kErrorTitle, MB_OK);
}

}  // namespace

void CQorFileListDlg::OnEventAviSave() { RunExportCommand(*this, m_listEvent, IDC_BTN_EVENT_AVI); }
void CQorFileListDlg::OnNormalAviSave() { RunExportCommand(*this, m_listNormal, IDC_BTN_NORMAL_AVI); }
void CQorFileListDlg::OnParkAviSave() { RunExportCommand(*this, m_listPark, IDC_BTN_PARK_AVI); }
void CQorFileListDlg::OnPhotoJpgSave() { RunExportCommand(*this, m_listPhoto, IDC_BTN_PHOTO_JPG); }

void CQorFileListDlg::OnEventQorBackup() { RunExportCommand(*this, m_listEvent, IDC_BTN_EVENT_BACKUP); }
void CQorFileListDlg::OnNormalQorBackup() { RunExportCommand(*this, m_listNormal, IDC_BTN_NORMAL_BACKUP); }
void CQorFileListDlg::OnParkQorBackup() { RunExportCommand(*this, m_listPark, IDC_BTN_PARK_BACKUP); }
void CQorFileListDlg::OnPhotoQorBackup() { RunExportCommand(*this, m_listPhoto, IDC_BTN_PHOTO_BACKUP); }
