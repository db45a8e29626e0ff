// The framework's main routine with an application object of the test.
#include <afxwinappex.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test supplies the start-up step through init, so one class covers the different results of
// InitInstance. init must be set before AfxWinMain runs, because calling an empty std::function
// throws.
class CProbeApp : public CWinAppEx {
 public:
  std::function<BOOL(CProbeApp&)> init;
  int inits = 0;

  BOOL InitInstance() override {
    ++inits;
    CWinAppEx::InitInstance();
    return init(*this);
  }
};

}  // namespace

TEST(Application, InitInstanceFalseEndsWithoutLoop) {
  CProbeApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  app.init = [](CProbeApp& a) {
    a.SetRegistryKey("Local key");
    AfxEnableControlContainer();
    return FALSE;
  };
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, const_cast<LPTSTR>(""), SW_SHOW), 0);
  EXPECT_EQ(app.inits, 1);
  EXPECT_STREQ(app.m_pszRegistryKey, "Local key");
  EXPECT_STREQ(app.m_pszAppName, "mfc_test");
  EXPECT_STREQ(AfxGetAppName(), "mfc_test");
  EXPECT_EQ(AfxGetInstanceHandle(), ::GetModuleHandleA(nullptr));
  EXPECT_EQ(AfxGetResourceHandle(), ::GetModuleHandleA(nullptr));
}

TEST(Application, InitInstanceTrueWithoutMainWindowEndsAtOnce) {
  CProbeApp app;
  app.init = [](CProbeApp&) { return TRUE; };
  // Here init leaves m_pMainWnd null, so no window could later end a message loop. The run must
  // still come back with 0 instead of waiting.
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, const_cast<LPTSTR>(""), SW_SHOW), 0);
  EXPECT_EQ(app.inits, 1);
}

TEST(Application, MessageLoopRunsUntilTheMainWindowIsGone) {
  CProbeApp app;
  CWnd wnd;
  app.init = [&](CProbeApp& a) {
    HWND h = ::CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (h == nullptr || !wnd.SubclassWindow(h)) return FALSE;
    a.m_pMainWnd = &wnd;
    EXPECT_EQ(AfxGetMainWnd(), &wnd);
    // Posted, not sent: the message waits in the queue until the loop that follows init picks it
    // up. Sending it would destroy the window before the loop starts.
    wnd.PostMessage(WM_CLOSE);
    return TRUE;
  };
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, const_cast<LPTSTR>(""), SW_SHOW), 0);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST(Application, OnlyTheLiveObjectIsRegistered) {
  {
    // The inner scope ends the object's life, so the check after it sees what the destructor
    // leaves registered.
    CProbeApp app;
    EXPECT_EQ(AfxGetApp(), &app);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
}
