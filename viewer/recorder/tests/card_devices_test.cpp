// The card discovery's requests made with the system's calls, under Wine:
// what cannot be found fails cleanly, and traces reach standard output.
#include "CardDevices.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A drive letter that no volume uses, or 0.
char UnusedLetter() {
  const DWORD mask = ::GetLogicalDrives();
  for (int i = 25; i >= 3; --i) {
    if ((mask & (1u << i)) == 0) return static_cast<char>('A' + i);
  }
  return 0;
}

// Standard output goes to a file while the object lives.
class CapturedStdout {
 public:
  CapturedStdout() {
    char folder[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, folder);
    char file[MAX_PATH] = {};
    ::GetTempFileNameA(folder, "out", 0, file);
    m_path = file;
    std::fflush(stdout);
    m_saved = _dup(_fileno(stdout));
    const int fd = _open(m_path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
    _dup2(fd, _fileno(stdout));
    _close(fd);
  }
  ~CapturedStdout() {
    Restore();
    ::DeleteFileA(m_path.c_str());
  }
  std::string Text() {
    Restore();
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(stdout);
    _dup2(m_saved, _fileno(stdout));
    _close(m_saved);
    m_saved = -1;
  }
  std::string m_path;
  int m_saved = -1;
};

TEST(SystemCardDevices, UnusedLetterHasNoDiskNumber) {
  const char letter = UnusedLetter();
  ASSERT_NE(letter, 0);
  EXPECT_EQ(CardDiscovery::GetVolumeDiskNumber(SystemCardDevices(), letter), -1);
}

TEST(SystemCardDevices, MissingDriveHasNoGeometryAndTracesTheError) {
  CapturedStdout out;
  CardDiscovery::DiskGeometry geometry;
  geometry.mediaType = 99;
  const double size = CardDiscovery::GetDiskSize(SystemCardDevices(), CardDiscovery::PhysicalDrivePath(-1), &geometry);
  const std::string text = out.Text();
  EXPECT_EQ(size, 0.0);
  EXPECT_EQ(geometry.mediaType, 99u);
  EXPECT_EQ(text.rfind("GetDriveGeometry failed. Error ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 2), ".\n") << text;
}

// Wine has no removable disk with the card's number: the walk ends empty.
TEST(SystemCardDevices, WalkOverTheSystemsDrivesFindsNoCard) {
  CapturedStdout out;
  EXPECT_EQ(CardDiscovery::FindCardDrive(SystemCardDevices(), 2), "");
}

}  // namespace
