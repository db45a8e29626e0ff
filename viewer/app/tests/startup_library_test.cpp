// Where a started QorFileList.exe (an installed copy,
// viewer/testkit/ViewerProcess.h) takes code from: not a QORLib.dll only in
// its current folder or on PATH, not a COMCTL32.DLL beside it; its module
// list says what it loaded.
#include <windows.h>

#include "QorTestSupport.h"
#include "ViewerProcess.h"
#include "WindowKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qorui::BaseName;
using qorui::FolderOf;
using qorui::kStartTimeoutMs;
using qorui::kStopTimeoutMs;
using qorui::SameFolder;
using qorui::SystemFolder;
using qorui::Viewer;
using qorui::ViewerSetup;

// The program runs as administrator: a QORLib.dll only in the folder it was
// started in, or only in a folder on its PATH, is neither loaded nor called.
// The window says so and runs on without the library.
TEST(ViewerLibrary, OnlyInTheCurrentFolderOrOnPathItIsNotLoaded) {
  struct Case {
    const char* where;
    bool onPath;
  };
  for (const Case& c : {Case{"the current folder", false}, Case{"a PATH folder", true}}) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";
    qortest::TempCard card;
    qortest::TempFolder logFolder;
    qortest::ScopedEnv log("QOR_CALL_LOG", logFolder.File("calls.log").c_str());
    std::unique_ptr<qortest::PathFolder> path(c.onPath ? new qortest::PathFolder(qortest::VariantFolder("standard"))
                                                       : nullptr);
    ViewerSetup setup;
    setup.variant = nullptr;
    if (!c.onPath) setup.currentFolder = qortest::VariantFolder("standard");
    Viewer viewer(setup);
    ASSERT_TRUE(viewer.Started());

    const HWND box = viewer.WaitForMessageBox(kStartTimeoutMs);
    ASSERT_NE(box, nullptr) << "no failure box";
    EXPECT_EQ(qorui::WindowText(::GetDlgItem(box, 0xFFFF)), "QORLib failed...");  // the box's text
    for (const std::string& module : viewer.Modules()) EXPECT_NE(BaseName(module), "qorlib.dll") << module;
    std::string calls;
    qortest::ReadFile(logFolder.File("calls.log"), &calls);
    EXPECT_EQ(calls, "") << "the library was called";

    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    const HWND window = viewer.WaitForWindow(kStartTimeoutMs);
    ASSERT_NE(window, nullptr) << "the window runs on without the library";
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.WaitForExit(kStopTimeoutMs), 0u);
  }
}

// A COMCTL32.DLL beside the program (QorMarker.dll, which notes its loads)
// is not loaded: the program imports nothing from comctl32.dll and takes it
// from the system folder. Of the installation's folder only the program and
// QORLib.dll are loaded.
TEST(ViewerLibrary, ComCtl32BesideTheProgramIsNotLoaded) {
  ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";
  qortest::TempCard card;
  qortest::TempFolder logFolder;
  qortest::ScopedEnv log("QOR_MARKER_LOG", logFolder.File("loads.txt").c_str());
  ViewerSetup setup;
  setup.beside = {{qortest::WinPath(QOR_MARKER_DLL), "COMCTL32.DLL"}};
  Viewer viewer(setup);
  ASSERT_TRUE(viewer.Started());
  const HWND window = viewer.WaitForWindow(kStartTimeoutMs);
  ASSERT_NE(window, nullptr);

  std::string loads;
  qortest::ReadFile(logFolder.File("loads.txt"), &loads);
  EXPECT_EQ(loads, "") << "the planted library was loaded";
  bool comctl32 = false;
  for (const std::string& module : viewer.Modules()) {
    const std::string name = BaseName(module);
    if (SameFolder(FolderOf(module), viewer.InstallFolder()))
      EXPECT_TRUE(name == "qorfilelist.exe" || name == "qorlib.dll") << module;
    if (name == "comctl32.dll") {
      comctl32 = true;
      EXPECT_TRUE(SameFolder(FolderOf(module), SystemFolder())) << module;
    }
  }
  EXPECT_TRUE(comctl32) << "the common controls come from the system folder";
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.WaitForExit(kStopTimeoutMs), 0u);
}

}  // namespace
