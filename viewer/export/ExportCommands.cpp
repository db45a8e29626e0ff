// The main window's export commands: the buttons under the lists.
#include "QorFileListDlg.h"

void CQorFileListDlg::OnEventAviSave() {}
void CQorFileListDlg::OnNormalAviSave() {}
void CQorFileListDlg::OnParkAviSave() {}
void CQorFileListDlg::OnPhotoJpgSave() {}

void CQorFileListDlg::OnEventQorBackup() {}
void CQorFileListDlg::OnNormalQorBackup() {}
void CQorFileListDlg::OnParkQorBackup() {}
void CQorFileListDlg::OnPhotoQorBackup() {}
