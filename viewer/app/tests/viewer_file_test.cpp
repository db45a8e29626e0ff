// The program file QorFileList.exe itself: its manifest, icons, version,
// Korean resources and subsystem.
#include <windows.h>

#include "QorTestSupport.h"
#include "ViewerProcess.h"
#include "WindowKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qorui::ViewerFile;
using qorui::ViewerPath;

TEST_F(ViewerFile, ManifestAsksForAdministratorWithClassicControls) {
  // Type 24 is RT_MANIFEST, and ID 1 is the one Windows reads when it creates a process from an
  // executable. With no dependency on Common-Controls version 6 in it, the process gets the
  // classic controls.
  const std::string manifest = Resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
  EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
  EXPECT_EQ(manifest.find("dependency"), std::string::npos);
}

TEST_F(ViewerFile, IconGroupHasThreeImagesOf32BitColour) {
#pragma pack(push, 2)
  // Mirrors an entry of the icon group resource, which takes 14 bytes. Without the 2-byte packing
  // the DWORD would pad the struct to 16, and every entry after the first would be read from the
  // wrong offset.
  struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  const std::string group = Resource(MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(128));
  ASSERT_GE(group.size(), 6u);
  // The group starts with three WORDs (reserved, type, count), so the count is at offset 4 and the
  // entries begin at 6.
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 3);
  // Three entries make 6 + 3 * 14 = 48 bytes; the exact match keeps the reads in the loop inside
  // the resource.
  ASSERT_EQ(group.size(), 6u + 3 * sizeof(GroupEntry));
  const int sizes[3] = {128, 48, 32};
  for (int i = 0; i < 3; ++i) {
    const GroupEntry* e = reinterpret_cast<const GroupEntry*>(group.data() + 6 + i * sizeof(GroupEntry));
    EXPECT_EQ(e->width, sizes[i]);
    EXPECT_EQ(e->height, sizes[i]);
    EXPECT_EQ(e->bitCount, 32);
    // Type 3 is RT_ICON: the group holds only descriptions, and each entry's id names the resource
    // with its pixels.
    const std::string image = Resource(MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(e->id));
    ASSERT_EQ(image.size(), e->bytes);
    HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                            static_cast<DWORD>(image.size()), TRUE, 0x00030000, sizes[i], sizes[i], 0);
    EXPECT_NE(icon, nullptr) << sizes[i];
    if (icon) ::DestroyIcon(icon);
  }
}

TEST_F(ViewerFile, VersionIs1003InAKoreanBlock) {
  std::string path = ViewerPath();
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  // Each DWORD packs two 16-bit parts, high part first: 0x00010000 is 1.0 and 0x00000003 is 0.3,
  // together 1.0.0.3.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000003u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000003u);
  WORD* translation = nullptr;
  ASSERT_TRUE(
      ::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
  ASSERT_GE(len, 4u);
  EXPECT_EQ(translation[0], 0x0412);
  EXPECT_EQ(translation[1], 949);
  for (const char* key : {"InternalName", "OriginalFilename"}) {
    char* value = nullptr;
    // The block name is the translation pair in hex: language 0412, then code page 03b5, which is
    // 949.
    const std::string query = std::string("\\StringFileInfo\\041203b5\\") + key;
    ASSERT_TRUE(::VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &len)) << key;
    EXPECT_STREQ(value, "QorFileList.exe");
  }
}

TEST_F(ViewerFile, DialogsAndStringsAreKorean) {
  const WORD korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
  for (int id : {100, 102, 129})
    EXPECT_NE(::FindResourceExA(m_module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id), korean), nullptr) << id;
  // Strings are stored in blocks of 16 numbered from 1: string 101 is in block 101 / 16 + 1 = 7,
  // which holds 96 to 111.
  EXPECT_NE(::FindResourceExA(m_module, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(101 / 16 + 1), korean), nullptr);
}

TEST(ViewerProgram, IsAGraphicalProgram) {
  HANDLE file = ::CreateFileA(ViewerPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::vector<char> head(4096);
  DWORD got = 0;
  ::ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
  ::CloseHandle(file);
  ASSERT_GE(got, sizeof(IMAGE_DOS_HEADER));
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.data());
  // The NT headers must lie wholly within the bytes read before they are dereferenced.
  ASSERT_LT(static_cast<DWORD>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS), got);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(head.data() + dos->e_lfanew);
  // Subsystem has the same offset in 32-bit and 64-bit optional headers.
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
