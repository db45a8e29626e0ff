// The viewer's main window: four recording lists side by side with their
// summary lines and buttons, the recorder library binding and the card watch.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include <atomic>

#include "QorLib.h"
#include "Schedule.h"
#include "resource.h"

class CQorFileListDlg : public CDialog
{
public:
    explicit CQorFileListDlg(CWnd* pParent = nullptr);
    ~CQorFileListDlg() override;

    enum { IDD = IDD_QORFILELIST_DIALOG };

    // The card-watch worker's callback; runs on the worker thread.
    static void OnCardReport(const SYSTEMTIME* pTime, BYTE nCardDisk, void* pUser);

    HICON m_hIcon;
    BYTE m_bBackupMode;
    CQorLib m_QorLib;
    CSchedule m_Schedule;
    std::atomic<BYTE> m_nCardReported;
    BYTE m_bNeedLoad;
    BYTE m_bAllChecked[4];
    CButton m_btnReload;
    CStatic m_grpEvent;
    CStatic m_grpNormal;
    CStatic m_grpPark;
    CStatic m_grpPhoto;
    CListCtrl m_listEvent;
    CListCtrl m_listNormal;
    CListCtrl m_listPhoto;
    CListCtrl m_listPark;
    CButton m_btnEventAvi;
    CButton m_btnNormalAvi;
    CButton m_btnPhotoJpg;
    CButton m_btnParkAvi;
    CButton m_btnEventBackup;
    CButton m_btnNormalBackup;
    CButton m_btnParkBackup;
    CButton m_btnPhotoBackup;
    CStatic m_txtEventSum;
    CStatic m_txtNormalSum;
    CStatic m_txtParkSum;
    CStatic m_txtPhotoSum;

    // Made by ApplyLayout; they outlive the window's controls.
    CFont m_fontList;
    CImageList m_imgRowHeight;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    BYTE BindRecorder();
    void ApplyLayout();

    // The list of category k (0 Event, 1 Normal, 2 Park, 3 Photo).
    CListCtrl& CategoryList(int k);

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnReload();
    afx_msg void OnRclickEventList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRclickNormalList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRclickParkList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRclickPhotoList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEventAviSave();
    afx_msg void OnNormalAviSave();
    afx_msg void OnParkAviSave();
    afx_msg void OnPhotoJpgSave();
    afx_msg void OnEventQorBackup();
    afx_msg void OnNormalQorBackup();
    afx_msg void OnParkQorBackup();
    afx_msg void OnPhotoQorBackup();
    afx_msg void OnDblclkList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnCheckAllEvent();
    afx_msg void OnCheckAllNormal();
    afx_msg void OnCheckAllPark();
    afx_msg void OnCheckAllPhoto();

    DECLARE_MESSAGE_MAP()
};
