// Message-map routing, checked on window objects without a window: the map
// decides which handler runs; unhandled messages go to default handling.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lower level of a two-level pair. The handlers just write a line to calls, so a test can compare
// which ones ran, in what order and with which arguments.
class CBaseProbe : public CWnd {
 public:
  std::vector<std::string> calls;

 protected:
  afx_msg void OnTimer(UINT_PTR nIDEvent) { calls.push_back("base timer " + std::to_string(nIDEvent)); }
  afx_msg void OnPaint() { calls.push_back("base paint"); }
  afx_msg void OnClickA() { calls.push_back("base A"); }
  afx_msg void OnClickB() { calls.push_back("base B"); }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseProbe, CWnd)
ON_WM_TIMER()
ON_WM_PAINT()
ON_BN_CLICKED(101, &CBaseProbe::OnClickA)
ON_BN_CLICKED(102, &CBaseProbe::OnClickB)
END_MESSAGE_MAP()

class CDerivedProbe : public CBaseProbe {
 protected:
  // Hides the base handler of the same name; neither is virtual. Which one runs is decided by the
  // message maps, not by C++ overriding.
  afx_msg void OnTimer(UINT_PTR nIDEvent) { calls.push_back("derived timer " + std::to_string(nIDEvent)); }
  afx_msg void OnClickB() { calls.push_back("derived B"); }
  afx_msg void OnClickC() { calls.push_back("derived C"); }
  afx_msg void OnRclickFirst(NMHDR* pNMHDR, LRESULT* pResult) {
    calls.push_back("rclick first " + std::to_string(pNMHDR->idFrom));
    *pResult = 7;
  }
  afx_msg void OnRclickSecond(NMHDR*, LRESULT*) { calls.push_back("rclick second"); }
  afx_msg void OnDblclk(NMHDR* pNMHDR, LRESULT*) { calls.push_back("dblclk " + std::to_string(pNMHDR->idFrom)); }
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
    calls.push_back("syscommand " + std::to_string(nID) + " " + std::to_string(lParam));
  }
  // An arbitrary value that is not used as a cursor. It shows that the handler's return value
  // comes back from WindowProc unchanged.
  afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(static_cast<INT_PTR>(0x1234)); }
  // Weights the two arguments differently, so swapping them would change the result: 4 and 2 give
  // 42.
  afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam) * 10 + lParam; }

  DECLARE_MESSAGE_MAP()
};

// This map is searched before the one of CBaseProbe, which it names as its base. Id 102 and the
// timer are in both, so the derived handlers win; id 101 and the paint message are missing here
// and are found in the base map.
BEGIN_MESSAGE_MAP(CDerivedProbe, CBaseProbe)
ON_WM_SYSCOMMAND()
ON_WM_QUERYDRAGICON()
ON_WM_TIMER()
ON_BN_CLICKED(102, &CDerivedProbe::OnClickB)
ON_BN_CLICKED(103, &CDerivedProbe::OnClickC)
ON_NOTIFY(NM_RCLICK, 1001, &CDerivedProbe::OnRclickFirst)
ON_NOTIFY(NM_RCLICK, 1002, &CDerivedProbe::OnRclickSecond)
ON_NOTIFY(NM_DBLCLK, 1001, &CDerivedProbe::OnDblclk)
ON_NOTIFY(NM_DBLCLK, 1002, &CDerivedProbe::OnDblclk)
ON_MESSAGE(WM_APP + 1, &CDerivedProbe::OnApp)
END_MESSAGE_MAP()

// Range entries: the handler learns which control sent the message. An entry
// for one id placed before a range that spans it takes that id.
class CRangeProbe : public CWnd {
 public:
  std::vector<std::string> calls;

 protected:
  afx_msg void OnSingle() { calls.push_back("single"); }
  afx_msg void OnClicked(UINT nID) { calls.push_back("clicked " + std::to_string(nID)); }
  afx_msg void OnChanged(UINT nID) { calls.push_back("changed " + std::to_string(nID)); }
  afx_msg void OnCommand(UINT nID) { calls.push_back("command " + std::to_string(nID)); }
  // The result is worked out from the id, so the caller can tell which control was reported: 1004
  // gives 4. The comparison is written as 1 or 0.
  afx_msg void OnRclick(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
    calls.push_back("rclick " + std::to_string(nID) + " " + std::to_string(pNMHDR->code == NM_RCLICK));
    *pResult = static_cast<LRESULT>(nID) - 1000;
  }

  DECLARE_MESSAGE_MAP()
};

// The first matching entry wins, so 205 must stand before the range 201 to 210. Placed after it,
// OnSingle would not be reached.
BEGIN_MESSAGE_MAP(CRangeProbe, CWnd)
ON_BN_CLICKED(205, &CRangeProbe::OnSingle)
ON_CONTROL_RANGE(BN_CLICKED, 201, 210, &CRangeProbe::OnClicked)
ON_CONTROL_RANGE(EN_CHANGE, 201, 202, &CRangeProbe::OnChanged)
ON_COMMAND_RANGE(301, 301, &CRangeProbe::OnCommand)
ON_NOTIFY_RANGE(NM_RCLICK, 1001, 1004, &CRangeProbe::OnRclick)
END_MESSAGE_MAP()

LRESULT Click(CWnd& wnd, int id, int code = BN_CLICKED) { return wnd.WindowProc(WM_COMMAND, MAKEWPARAM(id, code), 0); }

// Sends a notification the way a control does, with the id both in wParam and in the header. The
// header can live on the stack because WindowProc handles the message before it returns.
LRESULT Notify(CWnd& wnd, UINT_PTR id, UINT code) {
  NMHDR hdr = {};
  hdr.idFrom = id;
  hdr.code = code;
  return wnd.WindowProc(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
}

using Calls = std::vector<std::string>;

}  // namespace

TEST(MessageMap, DerivedHandlerWinsOverBase) {
  CDerivedProbe wnd;
  wnd.WindowProc(WM_TIMER, 9, 0);
  Click(wnd, 102);
  EXPECT_EQ(wnd.calls, (Calls{"derived timer 9", "derived B"}));
}

TEST(MessageMap, UnmappedInDerivedFallsToBase) {
  CDerivedProbe wnd;
  wnd.WindowProc(WM_PAINT, 0, 0);
  Click(wnd, 101);
  EXPECT_EQ(wnd.calls, (Calls{"base paint", "base A"}));

  CBaseProbe base;
  base.WindowProc(WM_TIMER, 4, 0);
  Click(base, 102);
  // 103 is mapped in the derived class alone, so a plain base object records nothing for it.
  Click(base, 103);
  EXPECT_EQ(base.calls, (Calls{"base timer 4", "base B"}));
}

TEST(MessageMap, ClicksRouteByControlIdAndCode) {
  CDerivedProbe wnd;
  Click(wnd, 103);
  Click(wnd, 101);
  Click(wnd, 104);                    // no entry anywhere
  Click(wnd, 101, BN_DOUBLECLICKED);  // other notification of a mapped control
  Click(wnd, 103);
  EXPECT_EQ(wnd.calls, (Calls{"derived C", "base A", "derived C"}));
}

TEST(MessageMap, NotifyDistinguishesCodeAndId) {
  CDerivedProbe wnd;
  EXPECT_EQ(Notify(wnd, 1001, NM_RCLICK), 7);
  // The second handler does not write to its result, so the expected 0 shows that the result
  // starts at zero.
  EXPECT_EQ(Notify(wnd, 1002, NM_RCLICK), 0);
  Notify(wnd, 1002, NM_DBLCLK);
  Notify(wnd, 1001, NM_DBLCLK);
  // An id without an entry, then a mapped id with another code: both parts must match, so neither
  // adds a line.
  Notify(wnd, 1003, NM_RCLICK);
  Notify(wnd, 1001, NM_CLICK);
  EXPECT_EQ(wnd.calls, (Calls{"rclick first 1001", "rclick second", "dblclk 1002", "dblclk 1001"}));
}

TEST(MessageMap, HandlerArgumentsAndResults) {
  CDerivedProbe wnd;
  wnd.WindowProc(WM_SYSCOMMAND, 0x0010, 77);
  // The command 0x0010 is recorded in decimal, hence 16.
  EXPECT_EQ(wnd.calls, (Calls{"syscommand 16 77"}));
  EXPECT_EQ(wnd.WindowProc(WM_QUERYDRAGICON, 0, 0), 0x1234);
  EXPECT_EQ(wnd.WindowProc(WM_APP + 1, 4, 2), 42);
}

TEST(MessageMap, UnhandledMessagesGoToDefaultHandling) {
  // A real window: what the map leaves reaches the window's own procedure.
  HWND hWnd = ::CreateWindowExA(0, "STATIC", "before", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  CDerivedProbe wnd;
  // Puts the object's procedure in front of the one of the STATIC class. Setting and reading the
  // text have no map entry, so they work only if those messages are passed on to the original
  // procedure.
  ASSERT_TRUE(wnd.SubclassWindow(hWnd));
  wnd.SetWindowText("after");
  CString text;
  wnd.GetWindowText(text);
  EXPECT_STREQ(text, "after");
  // Enters through the real window, not by a direct WindowProc call: 1 * 10 + 3 = 13.
  EXPECT_EQ(::SendMessageA(hWnd, WM_APP + 1, 1, 3), 13);
  // Without a timer procedure the tick arrives as WM_TIMER and is dispatched to the window. The
  // loop below stops once a call has been recorded.
  EXPECT_TRUE(::SetTimer(hWnd, 3, 1, nullptr));
  MSG msg;
  while (wnd.calls.empty() && ::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
  ::KillTimer(hWnd, 3);
  EXPECT_EQ(wnd.calls, (Calls{"derived timer 3"}));

  // Destroying the window detaches the object.
  ::DestroyWindow(hWnd);
  // The object outlives its window here, so it must not keep the handle of a destroyed window.
  EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST(MessageMap, ControlRangePassesTheSendersId) {
  CRangeProbe wnd;
  Click(wnd, 201);
  Click(wnd, 210);
  Click(wnd, 200);  // below the range
  Click(wnd, 211);  // above it
  Click(wnd, 205);  // the single entry comes first
  Click(wnd, 202, EN_CHANGE);
  Click(wnd, 203, EN_CHANGE);  // outside the change range
  Click(wnd, 207);
  // Eight messages leave five lines: 200 and 211 miss the click range, and 203 misses the narrower
  // change range although it lies within the click range.
  EXPECT_EQ(wnd.calls, (Calls{"clicked 201", "clicked 210", "single", "changed 202", "clicked 207"}));
}

TEST(MessageMap, CommandRangeTakesCodeZero) {
  CRangeProbe wnd;
  Click(wnd, 301, 0);
  Click(wnd, 302, 0);
  // The id fits but the code is not zero, so this counts as a control notification and the command
  // range must not take it.
  Click(wnd, 301, EN_CHANGE);
  EXPECT_EQ(wnd.calls, (Calls{"command 301"}));
}

TEST(MessageMap, NotifyRangePassesIdAndResult) {
  CRangeProbe wnd;
  EXPECT_EQ(Notify(wnd, 1001, NM_RCLICK), 1);
  EXPECT_EQ(Notify(wnd, 1004, NM_RCLICK), 4);
  // Ids just outside either end of the range, and then another code inside it, reach no handler
  // and give 0.
  EXPECT_EQ(Notify(wnd, 1005, NM_RCLICK), 0);
  EXPECT_EQ(Notify(wnd, 1000, NM_RCLICK), 0);
  EXPECT_EQ(Notify(wnd, 1002, NM_DBLCLK), 0);
  EXPECT_EQ(wnd.calls, (Calls{"rclick 1001 1", "rclick 1004 1"}));
}
