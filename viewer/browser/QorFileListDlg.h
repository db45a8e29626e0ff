// The viewer's main window: four recording lists side by side with their
// summary lines and buttons, the recorder library binding and the card watch.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include <atomic>
#include <vector>

#include "CardDiscovery.h"
#include "LoadFeed.h"
#include "LoadThreads.h"
#include "Manifest.h"
#include "QorLib.h"
#include "Schedule.h"
#include "resource.h"

class CQorFileListDlg : public CDialog, private RecordingList::LoadFeed::Lists {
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

  // Device requests of the card discovery (the system's; tests put a table
  // of drives here before the window opens).
  CardDiscovery::DeviceAccess* m_pCardDevices;
  // Rises whenever the lists are cleared: rows and summaries of a load
  // started before are refused from then on.
  std::atomic<UINT> m_nLoadGeneration;
  // Loading threads that may still run; the window waits for them before
  // its binding goes.
  CLoadThreads m_loadThreads;
  // Rows and summaries that loads handed over, shown a slice at a time.
  RecordingList::LoadFeed m_loaded;
  // What the card listed of each row shown (category, size, duration), by
  // list and row: an export records it beside the files it writes.
  std::vector<ExportPlan::RecordingFacts> m_rowFacts[4];
  bool m_bShowScheduled;
  // The lists whose repainting is held off (bit k: category k), whether
  // they have been painted during the load in hand, and when last.
  unsigned m_nFrozenLists;
  // Whether the lists held off are to repaint, one per message.
  bool m_bPaintDue;
  bool m_bListsPainted;
  DWORD m_dwListsPaintedAt;
  // Whether an export command runs (its progress dialog or its boxes are
  // up), and the result the window ends with once it has, when it was
  // closed meanwhile (0: not closed).
  bool m_bExportCommandRuns;
  int m_nCloseAfterExport;

  // Card polling, list loading and title; user-interface thread.
  void StartLoad();
  void UpdateTitle();
  CString FindCardDrive(BYTE nCardDisk);
  // Sets the category's summary line; other categories are ignored.
  void ShowSummary(signed char nCategory, int nCount, ULONGLONG nTotalSize, LONG nTotalSeconds);
  // Shows the recording's details as a pop-up menu at the mouse pointer.
  void ShowFileInfo(BYTE nCategory, const CString& strName);
  // The loading thread; its parameter is the load that StartLoad set up.
  static UINT AFX_CDECL LoadThreadProc(LPVOID pParam);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  BYTE BindRecorder();
  void ApplyLayout();

  // The list of category k (0 Event, 1 Normal, 2 Park, 3 Photo).
  CListCtrl& CategoryList(int k);
  CStatic& SummaryText(int k);
  // Deletes every row (Normal, Event, Park, Photo) and refuses whatever a
  // running load still sends.
  void ClearLists();
  void ResetSummaries();
  void ToggleAllChecks(int k);

  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  // Enter, Esc and the close command end the window alike: during an
  // export it stays, says that it closes when the export has ended, starts
  // the bound of the make call and ends once the export has.
  void OnOK() override;
  void OnCancel() override;
  void Close(int nResult);
  afx_msg void OnReload();
  // Right click and double click on any of the four lists.
  afx_msg void OnRclickList(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDblclkList(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  // Any of the eight export buttons; its command comes from the command table.
  afx_msg void OnExportCommand(UINT nID);
  // Any of the four check-all buttons.
  afx_msg void OnCheckAll(UINT nID);
  // A batch of rows and a summary line from a loading thread, and the
  // window's own request to show the next slice of them.
  afx_msg LRESULT OnLoadRows(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLoadSummary(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnShowLoaded(WPARAM wParam, LPARAM lParam);
  void ScheduleShowLoaded();
  // Holds a list's repainting off, or that of every list with rows; lets
  // the lists held off repaint again, at once.
  void FreezeList(int k);
  void FreezeLists();
  void ThawLists();
  // Lets the first list held off repaint; false when none is.
  bool ThawOneList();
  // The lists' rows carry no data of ours: no notice per deleted row.
  afx_msg void OnDeleteAllItems(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);

 private:
  // Where the shown rows and summaries go.
  bool InsertLoadedRow(const RecordingList::Row& row) override;
  void ShowLoadedSummary(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds) override;

 protected:
  DECLARE_MESSAGE_MAP()
};
