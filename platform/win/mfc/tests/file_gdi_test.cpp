// The static file-status query and the owning GDI and menu wrappers.
#include <afxcmn.h>
#include <afxwin.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Returning std::string copies the text out of the local buffer. The buffer starts zeroed, so a
// failed call yields an empty string.
std::string TempFolder() {
  char buf[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, buf);
  return buf;  // ends with a backslash
}

}  // namespace

TEST(FileStatus, Folders) {
  // A folder left over from an earlier run is removed first, otherwise the checks for a missing
  // path would fail.
  const std::string dir = TempFolder() + "mfc_status_dir";
  ::RemoveDirectoryA(dir.c_str());
  CFileStatus st;
  EXPECT_FALSE(CFile::GetStatus(dir.c_str(), st));
  EXPECT_FALSE(CFile::GetStatus((dir + "\\").c_str(), st));

  ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr));
  // Both spellings of the folder must work, with and without the closing backslash.
  for (const std::string& name : {dir, dir + "\\"}) {
    CFileStatus s;
    ASSERT_TRUE(CFile::GetStatus(name.c_str(), s)) << name;
    // Masked, because a folder can carry further attribute bits beside this one.
    EXPECT_EQ(s.m_attribute & CFile::directory, CFile::directory) << name;
    EXPECT_NE(s.m_mtime.GetTime(), 0) << name;
    EXPECT_NE(std::string(s.m_szFullName).find("mfc_status_dir"), std::string::npos) << name;
  }
  ::RemoveDirectoryA(dir.c_str());
  EXPECT_FALSE(CFile::GetStatus(dir.c_str(), st));
  EXPECT_FALSE(CFile::GetStatus("", st));
}

TEST(FileStatus, File) {
  const std::string path = TempFolder() + "mfc_status_file.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string data(1234, 'x');
  std::fwrite(data.data(), 1, data.size(), f);
  // Closing flushes the buffered bytes; before that the size on disk could still be less than
  // 1234.
  std::fclose(f);

  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(path.c_str(), st));
  EXPECT_EQ(st.m_attribute & CFile::directory, 0);
  EXPECT_EQ(st.m_size, 1234u);
  ::DeleteFileA(path.c_str());
}

TEST(Gdi, FontRoundTripAndRelease) {
  // Declared outside the inner scope so the raw handle value can still be queried after the
  // wrapper's destructor has run.
  HGDIOBJ h = nullptr;
  {
    CFont font;
    ASSERT_TRUE(font.CreateFont(-13, 0, 0, 0, 0, FALSE, FALSE, 0, 129, 3, 2, 1, 0x32, "Arial"));
    // The object already holds a font, so a second creation must fail and leave the first one in
    // place. The height read back below is still -13, not -20.
    EXPECT_FALSE(font.CreateFont(-20, 0, 0, 0, 0, FALSE, FALSE, 0, 0, 0, 0, 0, 0, "Arial"));
    LOGFONT lf = {};
    EXPECT_EQ(font.GetLogFont(&lf), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfCharSet, 129);
    EXPECT_EQ(lf.lfOutPrecision, 3);
    EXPECT_EQ(lf.lfClipPrecision, 2);
    EXPECT_EQ(lf.lfQuality, 1);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x32);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    h = font.m_hObject;
    EXPECT_EQ(::GetObjectType(h), static_cast<DWORD>(OBJ_FONT));
  }
  // GetObjectType returns 0 for a handle that is no longer a GDI object, which shows that the
  // destructor deleted the font.
  EXPECT_EQ(::GetObjectType(h), 0u);
}

TEST(Gdi, RowHeightImageList) {
  CImageList list;
  ASSERT_TRUE(list.Create(1, 14, 0xFE, 1, 0));
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list.GetSafeHandle(), &cx, &cy));
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(cy, 14);
  // The initial size passed to Create reserves room but adds no image.
  EXPECT_EQ(list.GetImageCount(), 0);
  EXPECT_TRUE(list.DeleteImageList());
  EXPECT_EQ(list.GetSafeHandle(), nullptr);
  // The first delete cleared the handle, so the second has nothing to delete and reports failure.
  EXPECT_FALSE(list.DeleteImageList());
}

TEST(Gdi, PopupMenuItemsAndRelease) {
  HMENU h = nullptr;
  {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_EQ(menu.GetMenuItemCount(), 0u);
    // The three items share id 0; each is still appended as an item of its own, giving a count of
    // 3.
    EXPECT_TRUE(menu.AppendMenu(MF_STRING | MF_ENABLED, 0, "___"));
    EXPECT_TRUE(menu.AppendMenu(MF_STRING | MF_ENABLED, 0, "title"));
    EXPECT_TRUE(menu.AppendMenu(MF_STRING | MF_ENABLED, 0, "Filename : E_0001"));
    EXPECT_EQ(menu.GetMenuItemCount(), 3u);
    h = menu.GetSafeHmenu();
    EXPECT_TRUE(::IsMenu(h));
  }
  EXPECT_FALSE(::IsMenu(h));
}
