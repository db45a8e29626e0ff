#include <afxwin.h>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
  m_lpDialogTemplate = lpDialogTemplate;
  m_lpszTemplateName = nullptr;
  m_pParentWnd = pParentWnd;
  return lpDialogTemplate != nullptr;
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd != nullptr) return -1;
  // Owner: the parent, else the application's main window (its active
  // pop-up, so that a dialog opened over another modal one stays on top).
  HWND hOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (hOwner == nullptr) {
    CWnd* pMain = AfxGetMainWnd();
    if (pMain != nullptr && pMain != this && pMain->m_hWnd != nullptr && ::IsWindow(pMain->m_hWnd))
      hOwner = pMain->m_hWnd;
  }
  if (hOwner != nullptr) hOwner = ::GetLastActivePopup(hOwner);

  const LPARAM self = reinterpret_cast<LPARAM>(this);
  if (m_lpDialogTemplate != nullptr)
    return ::DialogBoxIndirectParam(AfxGetResourceHandle(), m_lpDialogTemplate, hOwner, &AfxDlgProc, self);
  if (m_lpszTemplateName != nullptr)
    return ::DialogBoxParam(AfxGetResourceHandle(), m_lpszTemplateName, hOwner, &AfxDlgProc, self);
  return -1;
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::PostNcDestroy() {
  // The controls bound to this dialog's children are gone with it.
  for (CWnd* pControl : m_boundControls) pControl->m_hWnd = nullptr;
  m_boundControls.clear();
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT nMsg, WPARAM, LPARAM lParam) {
  if (nMsg != WM_INITDIALOG) return FALSE;
  CDialog* pDlg = reinterpret_cast<CDialog*>(lParam);
  if (pDlg == nullptr) return FALSE;
  ::SetWindowLongPtr(hWnd, DWLP_USER, lParam);
  // From here on the window's messages go to the object's message map;
  // what the map leaves goes on to the dialog manager.
  if (!pDlg->SubclassWindow(hWnd)) {
    ::EndDialog(hWnd, -1);
    return FALSE;
  }
  return pDlg->OnInitDialog();
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd != nullptr || pDX == nullptr || pDX->m_pDlgWnd == nullptr) return;
  HWND hItem = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
  if (hItem == nullptr) return;
  rControl.m_hWnd = hItem;
  CDialog* pDlg = dynamic_cast<CDialog*>(pDX->m_pDlgWnd);
  if (pDlg != nullptr) pDlg->m_boundControls.push_back(&rControl);
}
