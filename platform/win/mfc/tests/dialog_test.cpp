// Modal dialogs from an in-memory template: binding, routing of clicks,
// keys and timers, the end of the modal run, and the control wrappers.
#include <afxcmn.h>
#include <afxwin.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds a DLGTEMPLATE with its items in memory (strings are UTF-16 there).
class DialogTemplate {
 public:
  // Writes the fixed header in the order the dialog manager reads it: style, extended style, item
  // count, position, size, menu, class, title, then point size and typeface. The last two are read
  // because DS_SETFONT is added to the style; without that flag they would be taken for the start
  // of the first item.
  DialogTemplate(DWORD style, short cx, short cy, const wchar_t* title) {
    Dword(style | DS_SETFONT);
    Dword(0);
    // Kept as an index, not a pointer, because later push_back calls can move the vector's
    // storage. After the two DWORDs it is 4.
    m_countAt = m_words.size();
    Word(0);
    Word(0);
    Word(0);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // system dialog class
    String(title);
    Word(8);
    String(L"MS Shell Dlg");
  }

  // Appends one item and raises the count in the header, so items get their place in the dialog
  // and in the tab order from the order of the calls.
  void Add(const wchar_t* className, WORD id, DWORD style, short x, short y, short cx, short cy, const wchar_t* text) {
    // Each item must start on a DWORD boundary, which is an even index in a vector of 16-bit
    // words. With the title "Probe" the header takes 31 words, so one zero word is added and the
    // first item starts at index 32.
    if (m_words.size() % 2 != 0) Word(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    String(className);
    String(text);
    // Length of the creation data that follows an item; zero means there is none.
    Word(0);
    ++m_words[m_countAt];
  }

  // The pointer refers to the vector's own storage. It holds while this object lives and no
  // further Add makes the vector grow.
  LPCDLGTEMPLATE Get() const { return reinterpret_cast<LPCDLGTEMPLATE>(m_words.data()); }

 private:
  void Word(WORD w) { m_words.push_back(w); }
  void Dword(DWORD d) {
    // Low word first, to match the little-endian layout of a DWORD in memory.
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void String(const wchar_t* s) {
    for (; *s; ++s) Word(static_cast<WORD>(*s));
    Word(0);
  }

  std::vector<WORD> m_words;
  size_t m_countAt = 0;
};

enum { IDC_GO = 1000, IDC_LABEL = 1001, IDC_LIST = 1002, IDC_BAR = 1003 };

// A run that nothing ends is cut short with this result instead of hanging.
const UINT_PTR kWatchdogTimer = 99;
// Differs from the results the tests expect (77, 105, IDOK, IDCANCEL), so a run that was cut short
// shows up as a failed comparison.
const int kWatchdogResult = -99;

// Built once, on first use, and kept until the program ends. The dialogs are given a bare pointer
// into this data, so it has to outlive them.
const DialogTemplate& ProbeTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 200, 120, L"Probe");
    d.Add(L"SysListView32", IDC_LIST, LVS_REPORT | WS_BORDER | WS_TABSTOP, 5, 5, 150, 60, L"");
    d.Add(L"BUTTON", IDC_GO, BS_PUSHBUTTON, 160, 5, 35, 14, L"Go");
    d.Add(L"STATIC", IDC_LABEL, SS_LEFT, 5, 70, 150, 10, L"label");
    d.Add(L"msctls_progress32", IDC_BAR, WS_BORDER, 5, 85, 150, 10, L"");
    return d;
  }();
  return t;
}

// A modal dialog whose behaviour comes from the test: onInit runs once the controls are bound, and
// onTimer gets the ticks that are not the watchdog's. The callbacks usually end the run themselves
// or start something that will; otherwise the watchdog does.
class CProbeDlg : public CDialog {
  DECLARE_DYNAMIC(CProbeDlg)
 public:
  CProbeDlg() { InitModalIndirect(ProbeTemplate().Get()); }

  std::function<void(CProbeDlg&)> onInit;
  std::function<void(CProbeDlg&, UINT_PTR)> onTimer;
  int paints = 0;
  bool paintHadDC = false;

  CButton m_btnGo;
  CStatic m_txtLabel;
  CListCtrl m_list;
  CProgressCtrl m_bar;

 protected:
  // Attaches the member objects to the template's items by id. It is reached through the base
  // OnInitDialog, so the members have no window before that call.
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GO, m_btnGo);
    DDX_Control(pDX, IDC_LABEL, m_txtLabel);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDC_BAR, m_bar);
  }

  BOOL OnInitDialog() override {
    // Has to come first: it triggers the data exchange that binds the controls, and onInit uses
    // them.
    CDialog::OnInitDialog();
    // Started before onInit, so a callback that returns early or does nothing still leaves a
    // dialog that ends after five seconds.
    SetTimer(kWatchdogTimer, 5000);
    if (onInit) onInit(*this);
    return TRUE;
  }

  afx_msg void OnGo() { EndDialog(77); }
  afx_msg void OnTimer(UINT_PTR nIDEvent) {
    CDialog::OnTimer(nIDEvent);
    if (nIDEvent == kWatchdogTimer)
      EndDialog(kWatchdogResult);
    else if (onTimer)
      onTimer(*this, nIDEvent);
  }
  // Constructing CPaintDC calls BeginPaint, which validates the update region. Without it Windows
  // would go on generating WM_PAINT for the same area.
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    ++paints;
    paintHadDC = dc.GetSafeHdc() != nullptr;
  }

  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNAMIC(CProbeDlg, CDialog)

BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
ON_BN_CLICKED(IDC_GO, &CProbeDlg::OnGo)
ON_WM_TIMER()
ON_WM_PAINT()
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registers the window classes of the list view and the progress bar. The template names them,
    // and a dialog with an item of an unknown class fails to be created.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&icc);
  }
};

}  // namespace

TEST_F(DialogTest, PostedClickEndsTheRunWithTheHandlersResult) {
  CProbeDlg dlg;
  HWND hBound = nullptr, hItem = nullptr;
  dlg.onInit = [&](CProbeDlg& d) {
    hBound = d.m_btnGo.m_hWnd;
    hItem = ::GetDlgItem(d.m_hWnd, IDC_GO);
    // Builds what a button sends to its parent: the id in the low word, the notification code in
    // the high word, and the control's handle in lParam. As it is posted, the modal loop handles
    // it after OnInitDialog has returned.
    d.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_GO, BN_CLICKED), reinterpret_cast<LPARAM>(d.m_btnGo.m_hWnd));
  };
  EXPECT_EQ(dlg.DoModal(), 77);
  EXPECT_NE(hBound, nullptr);
  EXPECT_EQ(hBound, hItem);
  // The window is gone and so are the bindings.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_btnGo.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_list.m_hWnd, nullptr);

  // The same object runs again and binds afresh.
  dlg.onInit = [](CProbeDlg& d) { d.m_btnGo.SendMessage(BM_CLICK); };
  // This time the click is sent, so OnGo calls EndDialog while OnInitDialog is still running. The
  // result 77 must survive although the loop has not yet begun.
  EXPECT_EQ(dlg.DoModal(), 77);
}

// The keys are posted to the list, a child, so the result depends on the modal loop treating them
// as dialog keys. The template has no default button, so Enter yields IDOK.
TEST_F(DialogTest, KeysAndCloseBoxEndTheRun) {
  struct Case {
    const char* what;
    std::function<void(CProbeDlg&)> act;
    INT_PTR want;
  };
  const Case cases[] = {
      {"Esc", [](CProbeDlg& d) { d.m_list.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL},
      {"Enter", [](CProbeDlg& d) { d.m_list.PostMessage(WM_KEYDOWN, VK_RETURN, 0); }, IDOK},
      {"close box", [](CProbeDlg& d) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    CProbeDlg dlg;
    dlg.onInit = c.act;
    EXPECT_EQ(dlg.DoModal(), c.want) << c.what;
  }
}

TEST_F(DialogTest, TimerAndPaintReachTheirHandlers) {
  CProbeDlg dlg;
  UINT_PTR seen = 0;
  dlg.onInit = [](CProbeDlg& d) { d.SetTimer(5, 20); };
  dlg.onTimer = [&](CProbeDlg& d, UINT_PTR id) {
    // The dialog shows once its loop first goes idle; on a busy machine the
    // timer can come first, and a hidden window gets no paint.
    if (!d.IsWindowVisible()) return;
    // Stopped first so that no second tick arrives while the dialog is ending. UpdateWindow then
    // delivers the paint synchronously, so it has been counted before EndDialog; timer 5 gives the
    // result 105.
    d.KillTimer(id);
    seen = id;
    d.Invalidate();
    d.UpdateWindow();
    d.EndDialog(static_cast<int>(100 + id));
  };
  EXPECT_EQ(dlg.DoModal(), 105);
  EXPECT_EQ(seen, 5u);
  // A lower bound, since showing the dialog may already have caused a paint before the forced one.
  EXPECT_GE(dlg.paints, 1);
  EXPECT_TRUE(dlg.paintHadDC);
}

TEST_F(DialogTest, RunTimeClassInformation) {
  CProbeDlg dlg;
  EXPECT_STREQ(dlg.GetRuntimeClass()->m_lpszClassName, "CProbeDlg");
  EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CWnd)));
  CDialog plain;
  EXPECT_FALSE(plain.IsKindOf(RUNTIME_CLASS(CProbeDlg)));
}

TEST_F(DialogTest, MissingTemplateResourceFails) {
  CDialog dlg(4242);
  // No template has this id, so creation fails: DoModal reports -1 instead of a button id, and the
  // object stays without a window.
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(DialogTest, WindowWrappers) {
  CProbeDlg dlg;
  dlg.onInit = [](CProbeDlg& d) {
    // GetDlgItem wraps a child once; the parent of a bound control is
    // the dialog's own object.
    CWnd* pGo = d.GetDlgItem(IDC_GO);
    // A failing ASSERT leaves just this lambda, not the test. EndDialog below is then skipped, and
    // the watchdog ends the run with -99.
    ASSERT_NE(pGo, nullptr);
    EXPECT_EQ(pGo->m_hWnd, d.m_btnGo.m_hWnd);
    EXPECT_EQ(d.GetDlgItem(IDC_GO), pGo);
    EXPECT_EQ(d.GetDlgItem(4321), nullptr);
    EXPECT_EQ(d.m_txtLabel.GetParent(), &d);

    // Korean text in code page 949 survives the round trip.
    const char* korean = "\xBF\xE4\xC3\xBB \xC0\xDB\xBE\xF7\xC1\xDF";
    d.m_txtLabel.SetWindowText(korean);
    CString text;
    d.m_txtLabel.GetWindowText(text);
    EXPECT_STREQ(text, korean);
    d.SetWindowText("QorFileList [E:\\]");
    d.GetWindowText(text);
    EXPECT_STREQ(text, "QorFileList [E:\\]");

    pGo->MoveWindow(3, 4, 100, 25);
    CRect rc;
    pGo->GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 100);
    EXPECT_EQ(rc.Height(), 25);
    EXPECT_NE(pGo->GetStyle() & WS_VISIBLE, 0u);
    pGo->ShowWindow(SW_HIDE);
    EXPECT_EQ(pGo->GetStyle() & WS_VISIBLE, 0u);

    CFont font;
    ASSERT_TRUE(font.CreateFont(-13, 0, 0, 0, 0, 0, 0, 0, 129, 3, 2, 1, 0x32, "Arial"));
    d.m_txtLabel.SetFont(&font);
    CFont* pGot = d.m_txtLabel.GetFont();
    ASSERT_NE(pGot, nullptr);
    EXPECT_EQ(pGot->m_hObject, font.m_hObject);
    // The control does not own the font it was given. It is set back to the default before the
    // local CFont deletes the handle at the end of the lambda.
    d.m_txtLabel.SetFont(nullptr, FALSE);

    CDC* pDC = d.GetDC();
    ASSERT_NE(pDC, nullptr);
    EXPECT_GT(pDC->GetDeviceCaps(LOGPIXELSY), 0);
    EXPECT_EQ(d.ReleaseDC(pDC), 1);

    d.EndDialog(IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(DialogTest, ListAndProgressControls) {
  CProbeDlg dlg;
  dlg.onInit = [](CProbeDlg& d) {
    CListCtrl& list = d.m_list;
    list.SetExtendedStyle(0x25);
    EXPECT_EQ(list.GetExtendedStyle() & 0x25u, 0x25u);

    CImageList rows;
    ASSERT_TRUE(rows.Create(1, 14, 0xFE, 1, 0));
    list.SetImageList(&rows, LVSIL_SMALL);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), rows.GetSafeHandle());

    const char* headings[] = {" ", "Filename", "Size", "Min/Sec"};
    const int widths[] = {20, 126, 43, 40};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.InsertColumn(i, headings[i], LVCFMT_LEFT, widths[i]), i);
    ASSERT_NE(list.GetHeaderCtrl(), nullptr);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 4);
    EXPECT_EQ(list.GetColumnWidth(1), 126);

    // Long enough to show a fixed-size text buffer in the wrapper: row 1 must come back with all
    // 700 characters.
    const std::string longName(700, 'n');
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(list.InsertItem(row, ""), row);
      EXPECT_TRUE(list.SetItemText(row, 1, row == 1 ? longName.c_str() : "E_0001.qor"));
      EXPECT_TRUE(list.SetItemText(row, 2, "1M"));
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_STREQ(list.GetItemText(0, 1), "E_0001.qor");
    EXPECT_EQ(std::string(list.GetItemText(1, 1)), longName);
    EXPECT_STREQ(list.GetItemText(2, 2), "1M");
    EXPECT_STREQ(list.GetItemText(2, 3), "");
    // Row 9 does not exist; the expected answer is an empty string, the same as for the unset cell
    // above.
    EXPECT_STREQ(list.GetItemText(9, 1), "");

    EXPECT_EQ(list.GetCheck(0), FALSE);
    list.SetCheck(0);
    list.SetCheck(2, TRUE);
    EXPECT_EQ(list.GetCheck(0), TRUE);
    EXPECT_EQ(list.GetCheck(1), FALSE);
    EXPECT_EQ(list.GetCheck(2), TRUE);
    list.SetCheck(0, FALSE);
    EXPECT_EQ(list.GetCheck(0), FALSE);

    list.SetRedraw(FALSE);
    list.SetRedraw(TRUE);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);

    CProgressCtrl& bar = d.m_bar;
    bar.SetRange(0, 3);
    int lo = -1, hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    bar.SetPos(2);
    EXPECT_EQ(bar.GetPos(), 2);
    // Both numbers exceed 16 bits. Cut to 16 bits, position 70000 would come back as 4464.
    bar.SetRange32(0, 100000);
    bar.SetPos(70000);
    EXPECT_EQ(bar.GetPos(), 70000);

    // The image list belongs to the local rows object, which destroys it when the lambda returns,
    // so the control must let go of it first.
    list.SetImageList(nullptr, LVSIL_SMALL);
    d.EndDialog(IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
}
