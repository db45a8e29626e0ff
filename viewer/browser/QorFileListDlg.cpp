#include "QorFileListDlg.h"

#include "AboutDlg.h"
#include "MainLayout.h"

namespace {

const UINT IDM_ABOUTBOX = 0x0010;
const UINT_PTR kPollTimer = 0;
const UINT kPollPeriod = 500;

// Screen device context for the duration of one query.
class ScreenDC
{
public:
    ScreenDC() : m_hDC(::GetDC(nullptr)) {}
    ~ScreenDC() { if (m_hDC) ::ReleaseDC(nullptr, m_hDC); }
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
      m_bAllChecked{0, 0, 0, 0}
{
}

// Members go in reverse order: the card-watch worker has ended before the
// library binding closes its context and releases the library.
CQorFileListDlg::~CQorFileListDlg() {}

void CQorFileListDlg::DoDataExchange(CDataExchange* pDX)
{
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
    ON_BN_CLICKED(IDC_BTN_RELOAD, &CQorFileListDlg::OnReload)
    ON_NOTIFY(NM_RCLICK, IDC_LIST_EVENT, &CQorFileListDlg::OnRclickEventList)
    ON_NOTIFY(NM_RCLICK, IDC_LIST_NORMAL, &CQorFileListDlg::OnRclickNormalList)
    ON_NOTIFY(NM_RCLICK, IDC_LIST_PARK, &CQorFileListDlg::OnRclickParkList)
    ON_NOTIFY(NM_RCLICK, IDC_LIST_PHOTO, &CQorFileListDlg::OnRclickPhotoList)
    ON_BN_CLICKED(IDC_BTN_EVENT_AVI, &CQorFileListDlg::OnEventAviSave)
    ON_BN_CLICKED(IDC_BTN_NORMAL_AVI, &CQorFileListDlg::OnNormalAviSave)
    ON_BN_CLICKED(IDC_BTN_PARK_AVI, &CQorFileListDlg::OnParkAviSave)
    ON_BN_CLICKED(IDC_BTN_PHOTO_JPG, &CQorFileListDlg::OnPhotoJpgSave)
    ON_BN_CLICKED(IDC_BTN_EVENT_BACKUP, &CQorFileListDlg::OnEventQorBackup)
    ON_BN_CLICKED(IDC_BTN_NORMAL_BACKUP, &CQorFileListDlg::OnNormalQorBackup)
    ON_BN_CLICKED(IDC_BTN_PARK_BACKUP, &CQorFileListDlg::OnParkQorBackup)
    ON_BN_CLICKED(IDC_BTN_PHOTO_BACKUP, &CQorFileListDlg::OnPhotoQorBackup)
    ON_NOTIFY(NM_DBLCLK, IDC_LIST_EVENT, &CQorFileListDlg::OnDblclkList)
    ON_NOTIFY(NM_DBLCLK, IDC_LIST_NORMAL, &CQorFileListDlg::OnDblclkList)
    ON_NOTIFY(NM_DBLCLK, IDC_LIST_PARK, &CQorFileListDlg::OnDblclkList)
    ON_NOTIFY(NM_DBLCLK, IDC_LIST_PHOTO, &CQorFileListDlg::OnDblclkList)
    ON_BN_CLICKED(IDC_BTN_CHECKALL_EVENT, &CQorFileListDlg::OnCheckAllEvent)
    ON_BN_CLICKED(IDC_BTN_CHECKALL_NORMAL, &CQorFileListDlg::OnCheckAllNormal)
    ON_BN_CLICKED(IDC_BTN_CHECKALL_PARK, &CQorFileListDlg::OnCheckAllPark)
    ON_BN_CLICKED(IDC_BTN_CHECKALL_PHOTO, &CQorFileListDlg::OnCheckAllPhoto)
END_MESSAGE_MAP()

BOOL CQorFileListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    BindRecorder();
    ApplyLayout();

    m_bNeedLoad = 1;
    SetTimer(kPollTimer, kPollPeriod, nullptr);
    return TRUE;
}

BYTE CQorFileListDlg::BindRecorder()
{
    if (!m_QorLib.Load(""))
    {
        MessageBox("QORLib failed...", "11", MB_OK);
        return 0;
    }
    if (!m_Schedule.Init(&m_QorLib, &CQorFileListDlg::OnCardReport, this))
    {
        MessageBox("schedule failed...", "11", MB_OK);
        return 0;
    }
    return 1;
}

CListCtrl& CQorFileListDlg::CategoryList(int k)
{
    switch (k)
    {
    case 1: return m_listNormal;
    case 2: return m_listPark;
    case 3: return m_listPhoto;
    default: return m_listEvent;
    }
}

void CQorFileListDlg::ApplyLayout()
{
    const int nDensity = ScreenDC().GetDeviceCaps(LOGPIXELSY);
    m_fontList.CreateFont(MainLayout::ListFontHeight(nDensity), 0, 0, 0, 0, FALSE, FALSE, FALSE,
                          HANGUL_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY,
                          VARIABLE_PITCH | FF_MODERN, "Arial");

    const MainLayout::Place window = MainLayout::WindowPlace();
    MoveWindow(window.x, window.y, window.cx, window.cy, TRUE);

    std::size_t nCount = 0;
    const MainLayout::Caption* pCaptions = MainLayout::RunTimeCaptions(&nCount);
    for (std::size_t i = 0; i < nCount; ++i)
        SetDlgItemText(pCaptions[i].id, pCaptions[i].text);

    m_txtEventSum.SetFont(&m_fontList, TRUE);
    m_txtNormalSum.SetFont(&m_fontList, TRUE);
    m_txtParkSum.SetFont(&m_fontList, TRUE);
    m_txtPhotoSum.SetFont(&m_fontList, TRUE);

    const MainLayout::Place* pPlaces = MainLayout::ControlPlaces(&nCount);
    for (std::size_t i = 0; i < nCount; ++i)
    {
        const MainLayout::Place& p = pPlaces[i];
        CWnd* pControl = GetDlgItem(p.id);
        if (pControl == nullptr)
            continue;
        pControl->MoveWindow(p.x, p.y, p.cx, p.cy, TRUE);
        for (int k = 0; k < MainLayout::kCategoryCount; ++k)
        {
            if (MainLayout::Category(k).group == p.id)
                pControl->SetFont(&m_fontList, TRUE);
        }
    }

    const int* pHidden = MainLayout::HiddenButtons(&nCount);
    for (std::size_t i = 0; i < nCount; ++i)
    {
        if (CWnd* pButton = GetDlgItem(pHidden[i]))
            pButton->ShowWindow(SW_HIDE);
    }

    m_imgRowHeight.Create(1, 14, ILC_COLORDDB, 1, 0);

    for (int k = 0; k < MainLayout::kCategoryCount; ++k)
    {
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

void CQorFileListDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
    {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    }
    else
    {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CQorFileListDlg::OnPaint()
{
    if (IsIconic())
    {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    }
    else
    {
        CDialog::OnPaint();
    }
}

HCURSOR CQorFileListDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CQorFileListDlg::OnCardReport(const SYSTEMTIME* pTime, BYTE nCardDisk, void* pUser)
{
    (void)pTime;
    if (pUser != nullptr)
        static_cast<CQorFileListDlg*>(pUser)->m_nCardReported = nCardDisk;
}

void CQorFileListDlg::OnTimer(UINT_PTR nIDEvent)
{
    CDialog::OnTimer(nIDEvent);
}

void CQorFileListDlg::OnReload() {}

void CQorFileListDlg::OnRclickEventList(NMHDR* pNMHDR, LRESULT* pResult) { (void)pNMHDR; *pResult = 0; }
void CQorFileListDlg::OnRclickNormalList(NMHDR* pNMHDR, LRESULT* pResult) { (void)pNMHDR; *pResult = 0; }
void CQorFileListDlg::OnRclickParkList(NMHDR* pNMHDR, LRESULT* pResult) { (void)pNMHDR; *pResult = 0; }
void CQorFileListDlg::OnRclickPhotoList(NMHDR* pNMHDR, LRESULT* pResult) { (void)pNMHDR; *pResult = 0; }

void CQorFileListDlg::OnDblclkList(NMHDR* pNMHDR, LRESULT* pResult) { (void)pNMHDR; *pResult = 0; }

void CQorFileListDlg::OnCheckAllEvent() {}
void CQorFileListDlg::OnCheckAllNormal() {}
void CQorFileListDlg::OnCheckAllPark() {}
void CQorFileListDlg::OnCheckAllPhoto() {}
