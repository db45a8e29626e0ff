// Compiled by the tests, never linked. Case 0 maps handlers whose signatures
// fit their entries and must compile; every other case maps one handler of
// the wrong signature, which the entry must reject.
#include <afxwin.h>

#ifndef QOR_CASE
#error "QOR_CASE selects the case"
#endif

class CProbe : public CWnd {
 protected:
  afx_msg void OnNone() {}
  afx_msg void OnId(UINT) {}
  afx_msg void OnIntId(int) {}
  afx_msg void OnNotifyOne(NMHDR*, LRESULT*) {}
  afx_msg void OnNotifyId(UINT, NMHDR*, LRESULT*) {}
  afx_msg LRESULT OnApp(WPARAM, LPARAM) { return 0; }
  afx_msg void OnAppVoid(WPARAM, LPARAM) {}
#if QOR_CASE == 7
  afx_msg void OnTimer(int) {}
#endif

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbe, CWnd)
#if QOR_CASE == 0
ON_BN_CLICKED(1, &CProbe::OnNone)
ON_CONTROL_RANGE(BN_CLICKED, 2, 3, &CProbe::OnId)
ON_COMMAND_RANGE(4, 5, &CProbe::OnId)
ON_NOTIFY(NM_RCLICK, 6, &CProbe::OnNotifyOne)
ON_NOTIFY_RANGE(NM_RCLICK, 7, 8, &CProbe::OnNotifyId)
ON_MESSAGE(WM_APP, &CProbe::OnApp)
ON_WM_TIMER()
#elif QOR_CASE == 1
ON_BN_CLICKED(1, &CProbe::OnId)
#elif QOR_CASE == 2
ON_CONTROL_RANGE(BN_CLICKED, 2, 3, &CProbe::OnNone)
#elif QOR_CASE == 3
ON_COMMAND_RANGE(4, 5, &CProbe::OnIntId)
#elif QOR_CASE == 4
ON_NOTIFY(NM_RCLICK, 6, &CProbe::OnNotifyId)
#elif QOR_CASE == 5
ON_NOTIFY_RANGE(NM_RCLICK, 7, 8, &CProbe::OnNotifyOne)
#elif QOR_CASE == 6
ON_MESSAGE(WM_APP, &CProbe::OnAppVoid)
#elif QOR_CASE == 7
ON_WM_TIMER()
#endif
END_MESSAGE_MAP()
