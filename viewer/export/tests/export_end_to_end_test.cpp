// End to end: the real main window on the stand-in library's sample card.
// The user ticks the Event recordings and the photos with the mouse, presses
// "AVI Save" and "JPG Save", watches the progress dialog and answers its
// prompt; the AVI files and the JPG pictures land in C:\DizodOda\ and the
// pictures decode.
#include "QorFileListDlg.h"

#include "AVIProgress.h"
#include "Driver.h"
#include "ExportKit.h"
#include "WindowKit.h"
#include "QorTestSupport.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <olectl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qorui::Driver;
using qorui::ScratchOutputFolder;

// Row names in the order the list shows them, compared exactly and in order with the list rows and
// with the dialog's job list. Event names carry no extension, so ".avi" is appended to find their
// files; photo names already have theirs and serve as file names unchanged.
const std::vector<std::string> kEvents = {"EV0501_0915", "EV0501_1102", "ev0502_0744"};
const std::vector<std::string> kPhotos = {"PH0501_0920.jpg", "PH0501_0931.jpg", "ph0502_0805.jpg"};

// Clicks a row's check box as the mouse would.
bool ClickCheckBox(HWND list, int row) {
  RECT rc = {};
  if (!ListView_GetItemRect(list, row, &rc, LVIR_BOUNDS)) return false;
  const int y = (rc.top + rc.bottom) / 2;
  // The box's offset is not assumed: x moves right one pixel at a time, at most 40, until the
  // list's own hit test reports this row's state icon. A row without a box in that strip gives
  // false and gets no click.
  for (int x = rc.left; x < rc.left + 40; ++x) {
    LVHITTESTINFO hit = {};
    hit.pt.x = x;
    hit.pt.y = y;
    if (ListView_HitTest(list, &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON)) {
      ::SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
      ::SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
      return true;
    }
  }
  return false;
}

struct Picture {
  bool decoded = false;
  int width = 0;
  int height = 0;
};

// Any failure returns the default Picture, so decoded stays false and both sizes stay 0.
Picture Decode(const std::string& bytes) {
  Picture picture;
  // CreateStreamOnHGlobal needs a movable block, hence the lock around the copy.
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (memory == nullptr) return picture;
  std::memcpy(::GlobalLock(memory), bytes.data(), bytes.size());
  ::GlobalUnlock(memory);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, whose final release frees it. Only when no stream was made
  // must it be freed here.
  if (FAILED(::CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    ::GlobalFree(memory);
    return picture;
  }
  IPicture* pic = nullptr;
  if (SUCCEEDED(::OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                                 reinterpret_cast<void**>(&pic)))) {
    SHORT type = 0;
    OLE_HANDLE handle = 0;
    BITMAP bm = {};
    // The bitmap handle belongs to the picture object, so its size is read before pic is released.
    if (SUCCEEDED(pic->get_Type(&type)) && type == PICTYPE_BITMAP && SUCCEEDED(pic->get_Handle(&handle)) &&
        ::GetObjectA(reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(handle)), sizeof bm, &bm) == sizeof bm) {
      picture.decoded = true;
      picture.width = bm.bmWidth;
      picture.height = bm.bmHeight;
    }
    pic->Release();
  }
  stream->Release();
  return picture;
}

struct Export {
  bool ticked = false;
  bool progressSeen = false;
  std::vector<std::string> jobs;
};

TEST(ExportEndToEnd, SampleCardToAviFilesAndPictures) {
  ASSERT_TRUE(qorui::PrepareWindows());
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));

  qortest::ScopedEnv card("QOR_CARD_DIR", qortest::WinPath(QOR_SAMPLE_CARD_DIR).c_str());
  ScratchOutputFolder folder(false);
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  qorui::ShellRecorder shell;

  CWinApp app;  // as in the program: the dialogs without a parent belong to the main window
  CQorFileListDlg dlg;
  app.m_pMainWnd = &dlg;
  Driver driver(1500000);
  driver.AnswerYesNo(IDYES);
  // Still null while the steps are queued; the first step fills them in once the window is up.
  // That is why exportFrom takes the address of a list handle and not its value.
  HWND main = nullptr;
  HWND events = nullptr;
  HWND photos = nullptr;
  Export aviExport;
  Export jpgExport;

  // The window loads the sample card's rows itself.
  driver.Then([&] {
    main = dlg.m_hWnd;
    if (main == nullptr || !::IsWindowVisible(main)) return false;
    events = ::GetDlgItem(main, IDC_LIST_EVENT);
    photos = ::GetDlgItem(main, IDC_LIST_PHOTO);
    return qorui::ListNames(events) == kEvents && qorui::ListNames(photos) == kPhotos;
  });
  auto exportFrom = [&](HWND* list, int button, Export* ex) {
    // list, button and ex are copied because they are exportFrom's parameters, gone by the time
    // the step runs; main outlives the steps and is captured by reference.
    driver.Then([&, list, button, ex] {
      bool all = true;
      for (int i = 0; i < ListView_GetItemCount(*list); ++i)
        all = ClickCheckBox(*list, i) && ListView_GetCheckState(*list, i) && all;
      ex->ticked = all;
      // Posted: the export's modal run must not start inside this step.
      ::PostMessageA(::GetDlgItem(main, button), BM_CLICK, 0, 0);
      return true;
    });
    // Runs repeatedly until it returns true. Having seen the dialog once is remembered in ex, so
    // its absence before it opens is not taken for its end, and the jobs are copied only on the
    // first sighting.
    driver.Then([&, ex] {
      HWND h = qorui::FindProgressDialog();
      if (h != nullptr && !ex->progressSeen) {
        ex->progressSeen = true;
        if (AVIProgress* progress = qorui::ProgressObject(h)) {
          for (INT_PTR i = 0; i < progress->m_arrJobs.GetSize(); ++i)
            ex->jobs.push_back(progress->m_arrJobs.GetAt(i).GetString());
        }
      }
      return ex->progressSeen && h == nullptr && qorui::ThreadDialogs().empty();
    });
  };
  exportFrom(&events, IDC_BTN_EVENT_AVI, &aviExport);
  exportFrom(&photos, IDC_BTN_PHOTO_JPG, &jpgExport);
  driver.Then([&] {
    ::PostMessageA(main, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  driver.Run([&] { dlg.DoModal(); });
  // dlg is destroyed before app, being declared later, so app must not keep pointing at it.
  app.m_pMainWnd = nullptr;

  EXPECT_FALSE(driver.TimedOut());
  ASSERT_TRUE(driver.StepsDone());
  EXPECT_TRUE(aviExport.ticked);
  EXPECT_TRUE(jpgExport.ticked);
  EXPECT_TRUE(aviExport.progressSeen);
  EXPECT_TRUE(jpgExport.progressSeen);
  EXPECT_EQ(aviExport.jobs, kEvents);
  EXPECT_EQ(jpgExport.jobs, kPhotos);
  // One prompt for each export; both are answered Yes, which leads to the two Explorer launches
  // checked below.
  ASSERT_EQ(driver.Boxes().size(), 2u);
  for (const qorui::BoxSeen& box : driver.Boxes()) {
    EXPECT_EQ(box.title, "Saved");
    EXPECT_EQ(box.text,
              "Save the conversion is complete.\nThe folder is C:\\DizodOda\\. Do you want to open the folder?");
  }
  ASSERT_EQ(shell.Calls().size(), 2u);
  EXPECT_EQ(shell.Calls()[0].program, qorui::ExplorerPath());
  EXPECT_EQ(shell.Calls()[0].commandLine, "\"" + qorui::ExplorerPath() + "\" /e,\"C:\\DizodOda\"");

  // Byte order, so capitals come before small letters: "PH0501_0931.jpg" precedes
  // "ev0502_0744.avi".
  const std::vector<std::string> expectedFiles = {"EV0501_0915.avi", "EV0501_1102.avi", "PH0501_0920.jpg",
                                                  "PH0501_0931.jpg", "ev0502_0744.avi", "ph0502_0805.jpg"};
  EXPECT_EQ(ScratchOutputFolder::Files(), expectedFiles);
  for (const std::string& name : kEvents) {
    std::string bytes;
    ASSERT_TRUE(qortest::ReadFile(ScratchOutputFolder::File(name + ".avi"), &bytes)) << name;
    // A RIFF file starts with its tag, then a four-byte size, so the form type sits at offset 8.
    EXPECT_EQ(bytes.substr(0, 4), "RIFF") << name;
    EXPECT_EQ(bytes.substr(8, 4), "AVI ") << name;
  }
  // Width and height in kPhotos order; the third picture is upright.
  const int sizes[3][2] = {{160, 120}, {160, 120}, {120, 160}};
  for (std::size_t i = 0; i < kPhotos.size(); ++i) {
    SCOPED_TRACE(kPhotos[i]);
    std::string exported;
    std::string original;
    ASSERT_TRUE(qortest::ReadFile(ScratchOutputFolder::File(kPhotos[i]), &exported));
    ASSERT_TRUE(qortest::ReadFile(qortest::WinPath(QOR_SAMPLE_CARD_DIR) + "\\" + kPhotos[i], &original));
    EXPECT_EQ(exported, original);
    const Picture picture = Decode(exported);
    EXPECT_TRUE(picture.decoded);
    EXPECT_EQ(picture.width, sizes[i][0]);
    // Only the magnitude counts, so a negative height would pass too.
    EXPECT_EQ(std::abs(picture.height), sizes[i][1]);
  }
  ::OleUninitialize();
}

}  // namespace
