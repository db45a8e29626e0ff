#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

typedef int(WINAPI* AddFn)(int, int);

TEST(WinToolchain, LoadsDllByNameAndCallsUndecoratedStdcallExport) {
  HMODULE module = LoadLibraryA("SmokeLib.dll");
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  auto add = reinterpret_cast<AddFn>(GetProcAddress(module, "Smoke_Add"));
  ASSERT_NE(add, nullptr) << "the export must carry no decoration";
  EXPECT_EQ(add(40, 2), 42);
  // Called many times in a row, a caller/callee stack mismatch would show.
  int sum = 0;
  for (int i = 0; i < 1000; ++i) sum = add(sum, 1);
  EXPECT_EQ(sum, 1000);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(WinToolchain, KoreanCodePageIsActive) {
  // The viewer's texts are code page 949; Wine takes it from LANG=ko_KR.UTF-8.
  EXPECT_EQ(GetACP(), 949u);
}

TEST(WinToolchain, HasADesktopWindow) {
  HWND w = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(DestroyWindow(w));
}

TEST(WinToolchain, RunsInAPrefixOfItsOwnWidth) {
  // The i686 build runs in a 32-bit Wine prefix: in a 64-bit one, threads of
  // a 32-bit process under qemu-i386 have been seen to share one Wine wait
  // pipe and hang.
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(wow64);
}

}  // namespace
