#include "QorFileListDlg.h"

#include "AboutDlg.h"
#include "CardDevices.h"
#include "BlockedCall.h"
#include "ExportCommands.h"
#include "ExportPlan.h"
#include "FileDetails.h"
#include "LibrarySource.h"
#include "MainLayout.h"
#include "RecordingList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static_assert(sizeof(QorFileInfo) == FileDetails::kRecordSize, "details record size");

namespace {

const UINT IDM_ABOUTBOX = 0x0010;
const UINT_PTR kPollTimer = 0;
const UINT kPollPeriod = 500;
// Shows the next slice of loaded rows when timers or painting wait.
const UINT_PTR kShowTimer = 1;
// Runs once the window is closed during an export: the export goes on to
// its end as usual, however long it takes; only one library make call that
// runs past its bound is taken as blocked.
const UINT_PTR kExportCloseTimer = 2;
const UINT kExportClosePeriod = 1000;

// A loading thread's batch of rows (lParam: std::vector<RecordingList::Row>,
// which the window empties) and summary line (lParam: the category); wParam
// is the load's generation. The window answers 0 when it no longer wants
// that load.
const UINT WM_QOR_LOAD_ROWS = WM_APP + 0x40;
const UINT WM_QOR_LOAD_SUMMARY = WM_APP + 0x41;
// Posted by the window to itself: show the next slice of what loads handed over.
const UINT WM_QOR_SHOW_LOADED = WM_APP + 0x42;

// A slice of rows goes into the lists for at most this long before the
// window turns to its other messages again, so that it keeps answering.
const DWORD kShowSliceMs = 50;
// While rows go in, the lists do not repaint after every row (that costs
// more than the rows themselves) but at most this long apart.
const DWORD kListPaintMs = 200;

// What a loading thread needs: the window object for its library binding,
// the window's handle for its messages and the generation it loads for.
struct LoadJob {
  CQorFileListDlg* pDlg;
  HWND hDlg;
  UINT nGeneration;
};

// Batches of rows and the summaries go to the window by synchronous
// messages; the window queues them unless the load is stale and puts them
// into its controls on its own thread.
class WindowSink : public RecordingList::BatchingSink {
 public:
  WindowSink(const LoadJob& job, const std::atomic<UINT>& generation) : m_job(job), m_generation(generation) {}

  bool Wanted() override { return m_generation.load() == m_job.nGeneration; }

 protected:
  bool HandOverRows(std::vector<RecordingList::Row>& rows) override {
    return ::SendMessage(m_job.hDlg, WM_QOR_LOAD_ROWS, m_job.nGeneration, reinterpret_cast<LPARAM>(&rows)) != 0;
  }
  bool HandOverSummary(int category) override {
    return ::SendMessage(m_job.hDlg, WM_QOR_LOAD_SUMMARY, m_job.nGeneration, category) != 0;
  }

 private:
  const LoadJob& m_job;
  const std::atomic<UINT>& m_generation;
};

// The category whose control of the given kind has id nID, or -1.
int CategoryOfControl(UINT nID, int MainLayout::CategoryIds::*pControl) {
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    if (MainLayout::Category(k).*pControl == static_cast<int>(nID)) return k;
  }
  return -1;
}

// Screen device context for the duration of one query.
class ScreenDC {
 public:
  ScreenDC() : m_hDC(::GetDC(nullptr)) {}
  ~ScreenDC() {
    if (m_hDC) ::ReleaseDC(nullptr, m_hDC);
  }
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  int GetDeviceCaps(int nIndex) const { return m_hDC ? ::GetDeviceCaps(m_hDC, nIndex) : 0; }

 private:
  HDC m_hDC;
};

}  // namespace

CQorFileListDlg::CQorFileListDlg(CWnd* pParent)
    : CDialog(IDD_QORFILELIST_DIALOG, pParent),
      m_hIcon(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME))),
      m_bBackupMode(0),
      m_nCardReported(0),
      m_bNeedLoad(0),
      m_bAllChecked{0, 0, 0, 0},
      m_pCardDevices(&SystemCardDevices()),
      m_nLoadGeneration(0),
      m_bShowScheduled(false),
      m_nFrozenLists(0),
      m_bPaintDue(false),
      m_bListsPainted(false),
      m_dwListsPaintedAt(0),
      m_bExportCommandRuns(false),
      m_nCloseAfterExport(0) {}

// A load still running is refused from now on and waited for; then the
// members go in reverse order: the card-watch worker has ended before the
// library binding closes its context and releases the library.
CQorFileListDlg::~CQorFileListDlg() {
  ++m_nLoadGeneration;
  m_loadThreads.WaitAll();
}

void CQorFileListDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BTN_RELOAD, m_btnReload);
  DDX_Control(pDX, IDC_GRP_EVENT, m_grpEvent);
  DDX_Control(pDX, IDC_GRP_NORMAL, m_grpNormal);
  DDX_Control(pDX, IDC_GRP_PARK, m_grpPark);
  DDX_Control(pDX, IDC_GRP_PHOTO, m_grpPhoto);
  DDX_Control(pDX, IDC_LIST_EVENT, m_listEvent);
  DDX_Control(pDX, IDC_LIST_NORMAL, m_listNormal);
  DDX_Control(pDX, IDC_LIST_PARK, m_listPark);
  DDX_Control(pDX, IDC_LIST_PHOTO, m_listPhoto);
  DDX_Control(pDX, IDC_BTN_EVENT_AVI, m_btnEventAvi);
  DDX_Control(pDX, IDC_BTN_NORMAL_AVI, m_btnNormalAvi);
  DDX_Control(pDX, IDC_BTN_PARK_AVI, m_btnParkAvi);
  DDX_Control(pDX, IDC_BTN_PHOTO_JPG, m_btnPhotoJpg);
  DDX_Control(pDX, IDC_BTN_EVENT_BACKUP, m_btnEventBackup);
  DDX_Control(pDX, IDC_BTN_NORMAL_BACKUP, m_btnNormalBackup);
  DDX_Control(pDX, IDC_BTN_PARK_BACKUP, m_btnParkBackup);
  DDX_Control(pDX, IDC_BTN_PHOTO_BACKUP, m_btnPhotoBackup);
  DDX_Control(pDX, IDC_TXT_EVENT_SUM, m_txtEventSum);
  DDX_Control(pDX, IDC_TXT_NORMAL_SUM, m_txtNormalSum);
  DDX_Control(pDX, IDC_TXT_PARK_SUM, m_txtParkSum);
  DDX_Control(pDX, IDC_TXT_PHOTO_SUM, m_txtPhotoSum);
}

BEGIN_MESSAGE_MAP(CQorFileListDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_TIMER()
ON_NOTIFY_RANGE(NM_RCLICK, IDC_LIST_EVENT, IDC_LIST_PHOTO, &CQorFileListDlg::OnRclickList)
ON_NOTIFY_RANGE(LVN_DELETEALLITEMS, IDC_LIST_EVENT, IDC_LIST_PHOTO, &CQorFileListDlg::OnDeleteAllItems)
ON_NOTIFY_RANGE(NM_DBLCLK, IDC_LIST_EVENT, IDC_LIST_PHOTO, &CQorFileListDlg::OnDblclkList)
// The export buttons' ids (1000 to 1021) enclose those of Reload and three
// check-all buttons: their entries come first, and the first match wins.
ON_BN_CLICKED(IDC_BTN_RELOAD, &CQorFileListDlg::OnReload)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BTN_CHECKALL_EVENT, IDC_BTN_CHECKALL_PARK, &CQorFileListDlg::OnCheckAll)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BTN_CHECKALL_PHOTO, IDC_BTN_CHECKALL_PHOTO, &CQorFileListDlg::OnCheckAll)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BTN_EVENT_AVI, IDC_BTN_PHOTO_BACKUP, &CQorFileListDlg::OnExportCommand)
ON_MESSAGE(WM_QOR_LOAD_ROWS, &CQorFileListDlg::OnLoadRows)
ON_MESSAGE(WM_QOR_LOAD_SUMMARY, &CQorFileListDlg::OnLoadSummary)
ON_MESSAGE(WM_QOR_SHOW_LOADED, &CQorFileListDlg::OnShowLoaded)
END_MESSAGE_MAP()

BOOL CQorFileListDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  BindRecorder();
  ApplyLayout();

  m_bNeedLoad = 1;
  SetTimer(kPollTimer, kPollPeriod, nullptr);
  return TRUE;
}

BYTE CQorFileListDlg::BindRecorder() {
  if (!m_QorLib.Load(g_strQorLibFolder)) {
    MessageBox("QORLib failed...", "11", MB_OK);
    return 0;
  }
  if (!m_Schedule.Init(&m_QorLib, &CQorFileListDlg::OnCardReport, this)) {
    MessageBox("schedule failed...", "11", MB_OK);
    return 0;
  }
  return 1;
}

CListCtrl& CQorFileListDlg::CategoryList(int k) {
  switch (k) {
    case 1:
      return m_listNormal;
    case 2:
      return m_listPark;
    case 3:
      return m_listPhoto;
    default:
      return m_listEvent;
  }
}

CStatic& CQorFileListDlg::SummaryText(int k) {
  switch (k) {
    case 1:
      return m_txtNormalSum;
    case 2:
      return m_txtParkSum;
    case 3:
      return m_txtPhotoSum;
    default:
      return m_txtEventSum;
  }
}

void CQorFileListDlg::ApplyLayout() {
  const int nDensity = ScreenDC().GetDeviceCaps(LOGPIXELSY);
  m_fontList.CreateFont(MainLayout::ListFontHeight(nDensity), 0, 0, 0, 0, FALSE, FALSE, FALSE, HANGUL_CHARSET,
                        OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_MODERN, "Arial");

  const MainLayout::Place window = MainLayout::WindowPlace();
  MoveWindow(window.x, window.y, window.cx, window.cy, TRUE);

  std::size_t nCount = 0;
  const MainLayout::Caption* pCaptions = MainLayout::RunTimeCaptions(&nCount);
  for (std::size_t i = 0; i < nCount; ++i) SetDlgItemText(pCaptions[i].id, pCaptions[i].text);

  m_txtEventSum.SetFont(&m_fontList, TRUE);
  m_txtNormalSum.SetFont(&m_fontList, TRUE);
  m_txtParkSum.SetFont(&m_fontList, TRUE);
  m_txtPhotoSum.SetFont(&m_fontList, TRUE);

  const MainLayout::Place* pPlaces = MainLayout::ControlPlaces(&nCount);
  for (std::size_t i = 0; i < nCount; ++i) {
    const MainLayout::Place& p = pPlaces[i];
    CWnd* pControl = GetDlgItem(p.id);
    if (pControl == nullptr) continue;
    pControl->MoveWindow(p.x, p.y, p.cx, p.cy, TRUE);
    for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
      if (MainLayout::Category(k).group == p.id) pControl->SetFont(&m_fontList, TRUE);
    }
  }

  const int* pHidden = MainLayout::HiddenButtons(&nCount);
  for (std::size_t i = 0; i < nCount; ++i) {
    if (CWnd* pButton = GetDlgItem(pHidden[i])) pButton->ShowWindow(SW_HIDE);
  }

  m_imgRowHeight.Create(1, 14, ILC_COLORDDB, 1, 0);

  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    CListCtrl& list = CategoryList(k);
    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    list.SetFont(&m_fontList, TRUE);
    list.SetImageList(&m_imgRowHeight, LVSIL_SMALL);
    std::size_t nColumns = 0;
    const MainLayout::Column* pColumns = MainLayout::Columns(k, &nColumns);
    for (std::size_t c = 0; c < nColumns; ++c)
      list.InsertColumn(static_cast<int>(c), pColumns[c].heading, LVCFMT_LEFT, pColumns[c].width);
    list.SetRedraw(FALSE);
    list.SetRedraw(TRUE);
    list.DeleteAllItems();
  }
}

void CQorFileListDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CQorFileListDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CQorFileListDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CQorFileListDlg::OnCardReport(const SYSTEMTIME* pTime, BYTE nCardDisk, void* pUser) {
  (void)pTime;
  if (pUser != nullptr) static_cast<CQorFileListDlg*>(pUser)->m_nCardReported = nCardDisk;
}

void CQorFileListDlg::OnOK() { Close(IDOK); }

void CQorFileListDlg::OnCancel() { Close(IDCANCEL); }

// During an export the window stays in view with its taskbar entry, so that
// the progress dialog, its boxes and the completion prompt, which it owns,
// can still be reached; it ends when the export command returns. Until then
// only the bound above keeps a blocked make call from holding the process.
void CQorFileListDlg::Close(int nResult) {
  if (!m_bExportCommandRuns) {
    EndDialog(nResult);
    return;
  }
  m_nCloseAfterExport = nResult;
  UpdateTitle();
  if (ExportCommands::ExportRunning()) SetTimer(kExportCloseTimer, kExportClosePeriod, nullptr);
}

void CQorFileListDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kExportCloseTimer) {
    std::string step;
    if (!ExportCommands::ExportRunning()) {
      KillTimer(kExportCloseTimer);
    } else if (ExportCommands::ExportCallBlocked(&step)) {
      KillTimer(kExportCloseTimer);
      OnCallStillRunning("export", step.c_str());
    }
    return;
  }
  if (nIDEvent == kShowTimer) {
    KillTimer(kShowTimer);
    OnShowLoaded(0, 0);
    return;
  }
  CDialog::OnTimer(nIDEvent);

  const BYTE nCardDisk = m_Schedule.m_nCardDisk;
  if (nCardDisk != 0) {
    if (m_bNeedLoad != 0) {
      StartLoad();
      m_bNeedLoad = 0;
      UpdateTitle();
    }
    return;
  }
  m_bNeedLoad = 1;
  m_btnReload.ShowWindow(SW_HIDE);
  ClearLists();
  ResetSummaries();
  UpdateTitle();
}

void CQorFileListDlg::ClearLists() {
  ++m_nLoadGeneration;
  m_loaded.Clear();
  m_bListsPainted = false;
  m_bPaintDue = false;
  // Repainting held off while the rows go, as while they come.
  FreezeLists();
  m_listNormal.DeleteAllItems();
  m_listEvent.DeleteAllItems();
  m_listPark.DeleteAllItems();
  m_listPhoto.DeleteAllItems();
  for (std::vector<ExportPlan::RecordingFacts>& facts : m_rowFacts) facts.clear();
  ThawLists();
}

void CQorFileListDlg::ResetSummaries() {
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) SummaryText(k).SetWindowText(MainLayout::InitialSummary(k));
}

void CQorFileListDlg::UpdateTitle() {
  const BYTE nCardDisk = m_Schedule.m_nCardDisk;
  const std::string root = nCardDisk != 0 ? std::string(static_cast<LPCTSTR>(FindCardDrive(nCardDisk))) : std::string();
  SetWindowText(MainLayout::WindowTitle(nCardDisk != 0, root, m_nCloseAfterExport != 0).c_str());
}

CString CQorFileListDlg::FindCardDrive(BYTE nCardDisk) {
  return CString(CardDiscovery::FindCardDrive(*m_pCardDevices, nCardDisk).c_str());
}

// The loader is started suspended only to keep its thread object, which does
// not delete itself, so that the window can wait for it when it closes.
void CQorFileListDlg::StartLoad() {
  ClearLists();
  m_loadThreads.Prune();

  std::unique_ptr<LoadJob> pJob(new LoadJob{this, m_hWnd, m_nLoadGeneration.load()});
  CWinThread* pThread =
      AfxBeginThread(&CQorFileListDlg::LoadThreadProc, pJob.get(), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (pThread == nullptr) return;
  pJob.release();
  pThread->m_bAutoDelete = FALSE;
  m_loadThreads.Add(std::unique_ptr<CWinThread>(pThread));
  pThread->ResumeThread();
}

UINT AFX_CDECL CQorFileListDlg::LoadThreadProc(LPVOID pParam) {
  std::unique_ptr<LoadJob> pJob(static_cast<LoadJob*>(pParam));
  LibrarySource source(pJob->pDlg->m_QorLib);
  WindowSink sink(*pJob, pJob->pDlg->m_nLoadGeneration);
  RecordingList::Load(source, sink);
  return 0;
}

LRESULT CQorFileListDlg::OnLoadRows(WPARAM wParam, LPARAM lParam) {
  if (static_cast<UINT>(wParam) != m_nLoadGeneration.load()) return 0;
  m_loaded.AddRows(std::move(*reinterpret_cast<std::vector<RecordingList::Row>*>(lParam)));
  ScheduleShowLoaded();
  return 1;
}

LRESULT CQorFileListDlg::OnLoadSummary(WPARAM wParam, LPARAM lParam) {
  if (static_cast<UINT>(wParam) != m_nLoadGeneration.load()) return 0;
  m_loaded.AddSummary(static_cast<int>(lParam));
  ScheduleShowLoaded();
  return 1;
}

void CQorFileListDlg::ScheduleShowLoaded() {
  if (m_bShowScheduled || (!m_loaded.Pending() && !m_bPaintDue)) return;
  // A posted message comes before every timer and before painting: while
  // slice followed slice by posted messages, the card watch's poll and
  // the other controls' painting would wait for the whole load. When
  // either waits, the next slice waits for a timer of its own instead.
  if (HIWORD(::GetQueueStatus(QS_TIMER | QS_PAINT)) != 0)
    m_bShowScheduled = SetTimer(kShowTimer, USER_TIMER_MINIMUM, nullptr) != 0;
  else
    m_bShowScheduled = PostMessage(WM_QOR_SHOW_LOADED) != FALSE;
}

// Either one slice of rows, with the repainting of the lists they go into
// held off, or the repaint of one list that has had rows: one list's repaint
// under Wine takes tens of milliseconds, so a slice followed by two repaints
// in one message would keep the window from answering for too long. The
// lists repaint after the first slice of a load, at most kListPaintMs apart
// and when all is shown.
LRESULT CQorFileListDlg::OnShowLoaded(WPARAM, LPARAM) {
  m_bShowScheduled = false;
  if (m_bPaintDue) {
    ThawOneList();
    m_bPaintDue = m_nFrozenLists != 0;
  } else if (m_loaded.Pending()) {
    m_loaded.ShowSome(
        *this, [] { return static_cast<std::uint32_t>(::GetTickCount()); }, kShowSliceMs);
    const DWORD dwNow = ::GetTickCount();
    if (!m_loaded.Pending() || !m_bListsPainted || dwNow - m_dwListsPaintedAt >= kListPaintMs) {
      m_bPaintDue = m_nFrozenLists != 0;
      m_bListsPainted = m_loaded.Pending();
      m_dwListsPaintedAt = dwNow;
    }
  }
  ScheduleShowLoaded();
  return 0;
}

// Only the lists that change are held off: letting a list repaint costs in
// proportion to its rows, so the lists a load is not filling stay as they are.
void CQorFileListDlg::FreezeList(int k) {
  const unsigned bit = 1u << k;
  if ((m_nFrozenLists & bit) != 0) return;
  m_nFrozenLists |= bit;
  CategoryList(k).SetRedraw(FALSE);
}

void CQorFileListDlg::FreezeLists() {
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    if (CategoryList(k).GetItemCount() > 0) FreezeList(k);
  }
}

void CQorFileListDlg::ThawLists() {
  while (ThawOneList()) {
  }
}

bool CQorFileListDlg::ThawOneList() {
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    const unsigned bit = 1u << k;
    if ((m_nFrozenLists & bit) == 0) continue;
    m_nFrozenLists &= ~bit;
    CListCtrl& list = CategoryList(k);
    list.SetRedraw(TRUE);
    list.Invalidate();
    list.UpdateWindow();
    return true;
  }
  return false;
}

void CQorFileListDlg::OnDeleteAllItems(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  (void)nID;
  (void)pNMHDR;
  *pResult = TRUE;
}

bool CQorFileListDlg::InsertLoadedRow(const RecordingList::Row& row) {
  FreezeList(row.category);
  CListCtrl& list = CategoryList(row.category);
  const int nItem = list.InsertItem(row.index, "");
  if (nItem < 0) return false;
  std::vector<ExportPlan::RecordingFacts>& facts = m_rowFacts[row.category];
  facts.insert(facts.begin() + std::min<std::size_t>(static_cast<std::size_t>(nItem), facts.size()),
               ExportPlan::RecordingFacts{row.category, row.bytes, row.seconds});
  list.SetItemText(nItem, 1, row.name.c_str());
  list.SetItemText(nItem, 2, row.size.c_str());
  if (row.category != QorCategoryPhoto) list.SetItemText(nItem, 3, row.duration.c_str());
  return true;
}

void CQorFileListDlg::ShowLoadedSummary(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds) {
  ShowSummary(static_cast<signed char>(category), count, totalSize, totalSeconds);
}

void CQorFileListDlg::ShowSummary(signed char nCategory, int nCount, ULONGLONG nTotalSize, LONG nTotalSeconds) {
  const std::string text = RecordingList::SummaryText(nCategory, nCount, nTotalSize, nTotalSeconds);
  if (text.empty()) return;
  SummaryText(nCategory).SetWindowText(text.c_str());
}

void CQorFileListDlg::OnReload() {
  const signed char nCardDisk = static_cast<signed char>(m_Schedule.m_nCardDisk.load());
  if (nCardDisk > 0) {
    StartLoad();
    return;
  }
  ClearLists();
  MessageBox("SD카드를 인식하지 않았습니다.", "에러", MB_OK);
}

void CQorFileListDlg::OnRclickList(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  const int nCategory = CategoryOfControl(nID, &MainLayout::CategoryIds::list);
  const NMITEMACTIVATE* pActivate = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
  if (nCategory < 0 || pActivate->iItem < 0) return;
  const CString strName = CategoryList(nCategory).GetItemText(pActivate->iItem, 1);
  ShowFileInfo(static_cast<BYTE>(nCategory), strName);
  *pResult = 0;
}

void CQorFileListDlg::ShowFileInfo(BYTE nCategory, const CString& strName) {
  QorFileInfo info;
  std::memset(&info, 0, sizeof info);
  m_QorLib.Get_File_Index_Info(nCategory, strName, &info);

  const std::vector<std::string> items =
      FileDetails::MenuItems(nCategory, std::string(static_cast<LPCTSTR>(strName)),
                             FileDetails::Parse(reinterpret_cast<const unsigned char*>(&info)));
  if (items.empty()) return;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  for (const std::string& item : items) menu.AppendMenu(MF_STRING | MF_ENABLED, 0, item.c_str());

  CPoint point;
  ::GetCursorPos(&point);
  menu.TrackPopupMenu(TPM_LEFTALIGN, point.x, point.y, this);
  menu.DestroyMenu();
}

void CQorFileListDlg::OnDblclkList(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  (void)nID;
  (void)pNMHDR;
  *pResult = 0;
}

void CQorFileListDlg::OnExportCommand(UINT nID) {
  const ExportPlan::Command* pCommand = ExportPlan::FindCommand(static_cast<int>(nID));
  if (pCommand == nullptr) return;
  m_bBackupMode = pCommand->backup;
  m_bExportCommandRuns = true;
  ExportCommands::Run(*pCommand, CategoryList(pCommand->category), m_rowFacts[pCommand->category], m_QorLib, *this);
  m_bExportCommandRuns = false;
  if (m_nCloseAfterExport != 0) {
    KillTimer(kExportCloseTimer);
    EndDialog(m_nCloseAfterExport);
  }
}

void CQorFileListDlg::ToggleAllChecks(int k) {
  CListCtrl& list = CategoryList(k);
  const int nRows = list.GetItemCount();
  const BOOL bCheck = m_bAllChecked[k] == 1 ? FALSE : TRUE;
  for (int i = 0; i < nRows; ++i) list.SetCheck(i, bCheck);
  m_bAllChecked[k] = bCheck ? 1 : 0;
}

void CQorFileListDlg::OnCheckAll(UINT nID) {
  const int k = CategoryOfControl(nID, &MainLayout::CategoryIds::checkAll);
  if (k >= 0) ToggleAllChecks(k);
}
