// Looks at a running QorFileList.exe from outside: waits until its main window
// has loaded the card's lists (the Photo summary, set last by a load, no
// longer shows its initial text), then prints the title, the four summary
// lines and the number of rows of each list. Exit code 0 once loaded, 1 when
// no loaded main window appeared in time.
//   qor_viewer_probe [SECONDS]   (default 60)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kWindowClass[] = "VARNO.QORFILELIST";
const char kPhotoInitial[] = "file: 0000, size: 0.00G";
const int kLists[4] = {1001, 1002, 1003, 1004};
const int kSummaries[4] = {1023, 1024, 1026, 1028};
const char* const kNames[4] = {"Event", "Normal", "Park", "Photo"};

std::string Text(HWND hWnd) {
  char text[256] = {};
  DWORD_PTR n = 0;
  if (!::SendMessageTimeoutA(hWnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &n))
    return std::string();
  return std::string(text, n < sizeof text ? n : sizeof text - 1);
}

// The program's name ends the window's process image path; test programs
// that open the same window class do not count.
bool OfTheViewer(HWND hWnd) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  HANDLE hProcess = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (hProcess == nullptr) return false;
  char path[MAX_PATH] = {};
  DWORD n = MAX_PATH;
  const BOOL ok = ::QueryFullProcessImageNameA(hProcess, 0, path, &n);
  ::CloseHandle(hProcess);
  const std::string image(path, ok ? n : 0);
  const std::string name = "\\QorFileList.exe";
  return image.size() >= name.size() && ::lstrcmpiA(image.c_str() + image.size() - name.size(), name.c_str()) == 0;
}

struct Search {
  HWND found = nullptr;
};

BOOL CALLBACK FindViewer(HWND hWnd, LPARAM lParam) {
  char cls[64] = {};
  ::GetClassNameA(hWnd, cls, sizeof cls);
  if (::lstrcmpiA(cls, kWindowClass) != 0 || !OfTheViewer(hWnd)) return TRUE;
  reinterpret_cast<Search*>(lParam)->found = hWnd;
  return FALSE;
}

bool Loaded(HWND hMain) {
  const std::string photo = Text(::GetDlgItem(hMain, kSummaries[3]));
  return !photo.empty() && photo != kPhotoInitial;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const DWORD start = ::GetTickCount();
  HWND hMain = nullptr;
  while (::GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
    Search search;
    ::EnumWindows(&FindViewer, reinterpret_cast<LPARAM>(&search));
    hMain = search.found;
    if (hMain != nullptr && Loaded(hMain)) break;
    hMain = nullptr;
    ::Sleep(200);
  }
  if (hMain == nullptr) {
    std::printf("no loaded QorFileList window within %d s\n", seconds);
    return 1;
  }
  // The summaries come after every row: the lists are complete now.
  std::printf("title: %s\n", Text(hMain).c_str());
  for (int k = 0; k < 4; ++k) {
    const LRESULT rows = ::SendMessageA(::GetDlgItem(hMain, kLists[k]), LVM_GETITEMCOUNT, 0, 0);
    std::printf("%-6s %3ld rows  %s\n", kNames[k], static_cast<long>(rows),
                Text(::GetDlgItem(hMain, kSummaries[k])).c_str());
  }
  return 0;
}
