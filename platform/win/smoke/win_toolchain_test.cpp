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

TEST(WinToolchain, RunsAsOnSixtyFourBitWindows) {
  // Both builds run in a 64-bit Wine prefix; the i686 one as a 32-bit
  // process beside 64-bit system processes, as the shipped viewer runs on
  // 64-bit Windows.
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(wow64 != FALSE, sizeof(void*) == 4);
  char system[MAX_PATH] = {};
  ASSERT_NE(GetSystemWow64DirectoryA(system, sizeof system), 0u) << "error " << GetLastError();
}

}  // namespace
