// Where libraries are taken from: full paths only, the system folder, a
// library's imports beside it or in the system folder, and bare names no
// longer reaching the current folder or PATH once the search is limited.
// QorMarker.dll, copied into throw-away folders, notes every load of itself.
#include "DllSearch.h"
#include "QorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qortest::CurrentFolder;
using qortest::PathFolder;
using qortest::ScopedEnv;
using qortest::TempFolder;

const std::string kMarker = qortest::WinPath(QOR_MARKER_DLL);
const std::string kMarkerUser = qortest::WinPath(QOR_MARKER_USER_DLL);
const std::string kProbe = qortest::WinPath(QOR_SEARCH_PROBE_EXE);

bool SameFolder(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

std::string FolderOf(HMODULE hModule) {
  char szPath[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(hModule, szPath, MAX_PATH);
  const std::string path(szPath, n);
  const std::string::size_type slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool Copy(const std::string& from, const std::string& to) { return ::CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

// The marker's log while the object lives: the loads of every copy of
// QorMarker.dll, one full path a line.
class MarkerLog {
 public:
  MarkerLog() : m_env("QOR_MARKER_LOG", m_folder.File("loads.txt").c_str()) {}
  std::string Loads() const {
    std::string text;
    qortest::ReadFile(m_folder.File("loads.txt"), &text);
    return text;
  }

 private:
  TempFolder m_folder;
  ScopedEnv m_env;
};

TEST(DllSearchPaths, OnlyDriveOrShareRootedPathsAreFull) {
  struct Case {
    const char* path;
    bool full;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Qor\\QORLib.dll", true},
      {"z:\\build\\QORLib.dll", true},
      {"\\\\server\\share\\QORLib.dll", true},
      {"QORLib.dll", false},
      {".\\QORLib.dll", false},
      {"..\\QORLib.dll", false},
      {"C:QORLib.dll", false},       // relative to drive C's current folder
      {"\\QORLib.dll", false},       // the root of the current drive
      {"C:/Qor/QORLib.dll", false},  // LoadLibraryEx wants backslashes
      {"1:\\QORLib.dll", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DllSearch::IsFullPath(c.path), c.full) << (c.path ? c.path : "(null)");
}

TEST(DllSearchSystem, SystemFolderIsTheSystemDirectoryWithoutTrailingBackslash) {
  char szSystem[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryA(szSystem, MAX_PATH), 0u);
  const std::string folder = DllSearch::SystemFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '\\');
  std::string expected(szSystem);
  if (expected.back() == '\\') expected.pop_back();
  EXPECT_TRUE(SameFolder(folder, expected)) << folder;
  EXPECT_TRUE(qortest::FileExists(folder + "\\kernel32.dll"));
}

// A copy named like a system library in the current folder and on PATH
// changes nothing: the system folder's own is loaded, or nothing at all.
TEST(DllSearchSystem, SystemLibraryComesFromTheSystemFolderOnly) {
  MarkerLog log;
  TempFolder planted;
  ASSERT_TRUE(Copy(kMarker, planted.File("version.dll")));
  ASSERT_TRUE(Copy(kMarker, planted.File("QorNotInSystem.dll")));
  CurrentFolder current(planted.Path());
  ASSERT_TRUE(current.Set());
  PathFolder path(planted.Path());

  HMODULE hVersion = DllSearch::LoadSystemLibrary("version.dll");
  ASSERT_NE(hVersion, nullptr);
  EXPECT_TRUE(SameFolder(FolderOf(hVersion), DllSearch::SystemFolder())) << FolderOf(hVersion);
  ::FreeLibrary(hVersion);
  EXPECT_EQ(DllSearch::LoadSystemLibrary("QorNotInSystem.dll"), nullptr);
  EXPECT_EQ(log.Loads(), "") << "a planted copy was loaded";
}

TEST(DllSearchLoadAt, RefusesWhatIsNoFullPathEvenWhenTheFileIsThere) {
  MarkerLog log;
  TempFolder folder;
  ASSERT_TRUE(Copy(kMarker, folder.File("QorMarker.dll")));
  CurrentFolder current(folder.Path());
  ASSERT_TRUE(current.Set());
  for (const char* name : {"QorMarker.dll", ".\\QorMarker.dll"}) {
    EXPECT_EQ(DllSearch::LoadAt(name), nullptr) << name;
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << name;
  }
  EXPECT_EQ(log.Loads(), "");

  HMODULE hMarker = DllSearch::LoadAt(folder.File("QorMarker.dll").c_str());
  ASSERT_NE(hMarker, nullptr) << "by its full path it loads";
  ::FreeLibrary(hMarker);
  EXPECT_EQ(log.Loads(), folder.File("QorMarker.dll") + "\n");
}

// QorMarkerUser.dll imports from QorMarker.dll: with that only in the
// current folder or on PATH it does not load; beside it, that copy is used.
TEST(DllSearchLoadAt, ImportsResolveBesideTheLibraryNotInTheCurrentFolderOrOnPath) {
  MarkerLog log;
  TempFolder library, elsewhere;
  ASSERT_TRUE(Copy(kMarkerUser, library.File("QorMarkerUser.dll")));
  ASSERT_TRUE(Copy(kMarker, elsewhere.File("QorMarker.dll")));
  {
    CurrentFolder current(elsewhere.Path());
    ASSERT_TRUE(current.Set());
    PathFolder path(elsewhere.Path());
    EXPECT_EQ(DllSearch::LoadAt(library.File("QorMarkerUser.dll").c_str()), nullptr);
  }
  EXPECT_EQ(log.Loads(), "") << "the import was taken from the current folder or PATH";

  ASSERT_TRUE(Copy(kMarker, library.File("QorMarker.dll")));
  CurrentFolder current(elsewhere.Path());
  HMODULE hUser = DllSearch::LoadAt(library.File("QorMarkerUser.dll").c_str());
  ASSERT_NE(hUser, nullptr);
  EXPECT_TRUE(SameFolder(FolderOf(::GetModuleHandleA("QorMarker.dll")), library.Path()));
  ::FreeLibrary(hUser);
  EXPECT_EQ(log.Loads(), library.File("QorMarker.dll") + "\n");
}

// Code that still loads by bare name: once a program has limited the search,
// a copy in its current folder or on its PATH is not found. Without the
// limit the same probe loads it, which shows that the case is real here.
TEST(DllSearchLimit, BareNamesReachNeitherTheCurrentFolderNorPath) {
  struct Case {
    const char* where;
    bool onPath;
  };
  for (const Case& c : {Case{"the current folder", false}, Case{"PATH", true}}) {
    SCOPED_TRACE(c.where);
    MarkerLog log;
    TempFolder planted, elsewhere;
    ASSERT_TRUE(Copy(kMarker, planted.File("QorMarker.dll")));
    const std::string folder = c.onPath ? elsewhere.Path() : planted.Path();
    std::unique_ptr<PathFolder> path(c.onPath ? new PathFolder(planted.Path()) : nullptr);

    const qortest::ProgramRun plain = qortest::RunProgram("\"" + kProbe + "\" QorMarker.dll", folder);
    EXPECT_EQ(plain.status, 0) << "without the limit";
    EXPECT_NE(plain.out.find(planted.File("QorMarker.dll")), std::string::npos) << plain.out;
    EXPECT_EQ(log.Loads(), planted.File("QorMarker.dll") + "\n");

    const qortest::ProgramRun limited = qortest::RunProgram("\"" + kProbe + "\" --limit QorMarker.dll", folder);
    EXPECT_EQ(limited.status, 1) << limited.out;
    EXPECT_EQ(log.Loads(), planted.File("QorMarker.dll") + "\n") << "loaded once more with the limit";
  }
}

// What the programs do: limit the search, then load a library by its full
// path, whose import beside it is still found.
TEST(DllSearchLimit, LibrariesByFullPathStillFindTheirImportsBesideThem) {
  MarkerLog log;
  TempFolder library;
  ASSERT_TRUE(Copy(kMarkerUser, library.File("QorMarkerUser.dll")));
  ASSERT_TRUE(Copy(kMarker, library.File("QorMarker.dll")));
  const qortest::ProgramRun run =
      qortest::RunProgram("\"" + kProbe + "\" --limit --at \"" + library.File("QorMarkerUser.dll") + "\"", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(library.File("QorMarkerUser.dll")), std::string::npos) << run.out;
  EXPECT_EQ(log.Loads(), library.File("QorMarker.dll") + "\n");
}

}  // namespace
