/*
 * Reads windows and list controls for the tests, and stands in for the parts of the system that
 * the main window depends on. CardOnDriveF answers drive queries with fixed data laid out as
 * Windows returns it, and WindowLibraryFolder redirects the library's folder for its lifetime.
 * ThreadHook objects enter a shared list, through which the plain hook procedures reach their
 * callbacks. AnswerProbe measures from a second thread whether a window still answers, and passes
 * its results back in atomics. PrepareWindows has to succeed before a main window is created.
 */
#include "WindowKit.h"

#include <afxcmn.h>

#include <algorithm>
#include <cstring>

#include "ViewerClass.h"
#include "resource.h"

namespace qorui {

const int kLists[4] = {IDC_LIST_EVENT, IDC_LIST_NORMAL, IDC_LIST_PARK, IDC_LIST_PHOTO};
const int kSummaries[4] = {IDC_TXT_EVENT_SUM, IDC_TXT_NORMAL_SUM, IDC_TXT_PARK_SUM, IDC_TXT_PHOTO_SUM};
const int kCheckAll[4] = {IDC_BTN_CHECKALL_EVENT, IDC_BTN_CHECKALL_NORMAL, IDC_BTN_CHECKALL_PARK,
                          IDC_BTN_CHECKALL_PHOTO};
const char kVideoInitial[] = "file: 0000, size: 0.00G, time 00:00";
const char kPhotoInitial[] = "file: 0000, size: 0.00G";
const char kClosingNote[] = " - closes when the export has ended";

namespace {

// The control id of a message box's text, by which IsMessageBox tells it from other dialogs.
const int kMessageBoxTextId = 0xFFFF;

struct DialogSearch {
  HWND except;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND h, LPARAM lp) {
  DialogSearch* search = reinterpret_cast<DialogSearch*>(lp);
  // #32770 is the system's window class for dialogs, message boxes included.
  if (h != search->except && ::IsWindowVisible(h) && ClassName(h) == "#32770") search->found.push_back(h);
  return TRUE;
}

// The hooks alive on any thread; each hook procedure serves those of its kind.
std::vector<ThreadHook*>& LiveHooks() {
  // A hook procedure gets no pointer to an object, so it finds the objects to call through this
  // list.
  static std::vector<ThreadHook*> hooks;
  return hooks;
}

}  // namespace

std::string WindowText(HWND hWnd) {
  const int n = ::GetWindowTextLengthA(hWnd);
  // One more than the length, for the closing zero; the resize below cuts the string to what was
  // really copied, and to nothing on failure.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  const int got = ::GetWindowTextA(hWnd, &text[0], n + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size is tested first, because the subtraction would wrap for a text shorter than the
  // ending. An empty ending matches every text.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ClassName(HWND hWnd) {
  char name[256] = {};
  ::GetClassNameA(hWnd, name, sizeof name);
  return name;
}

RECT PlaceIn(HWND hChild, HWND hParent) {
  RECT rc = {};
  ::GetWindowRect(hChild, &rc);
  // Each corner is converted from screen to client coordinates: with the parent's client area at
  // (100, 50), a child at (110, 70) to (160, 90) gives (10, 20) to (60, 40).
  POINT tl = {rc.left, rc.top};
  POINT br = {rc.right, rc.bottom};
  ::ScreenToClient(hParent, &tl);
  ::ScreenToClient(hParent, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

std::vector<HWND> Children(HWND hParent) {
  std::vector<HWND> children;
  for (HWND h = ::GetWindow(hParent, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
  return children;
}

std::vector<HWND> ThreadDialogs(HWND hExcept) {
  DialogSearch search{hExcept, {}};
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool IsMessageBox(HWND hWnd) { return ::GetDlgItem(hWnd, kMessageBoxTextId) != nullptr; }

std::string CellText(HWND hList, int row, int column) {
  // Longer texts are cut to 255 characters. The list must belong to this process, since the
  // message carries a plain pointer to this buffer.
  char text[256] = {};
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ::SendMessageA(hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

std::vector<std::string> ListNames(HWND hList) {
  std::vector<std::string> names;
  const int n = static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) names.push_back(CellText(hList, i, 1));
  return names;
}

std::string CardLine(const char* category, const std::string& name, char kind, unsigned long long size,
                     unsigned seconds, const char* details) {
  // CardLine("Event", "EVA1", 'E') gives "Event EVA1 E 1000 10" and a newline. The first character
  // of details is read without a check, so details may be empty but not null.
  return std::string(category) + " " + name + " " + kind + " " + std::to_string(size) + " " + std::to_string(seconds) +
         (details[0] ? " " : "") + details + "\n";
}

// Bit 0 stands for drive A, so D is bit 3 and F is bit 5: 40 with the card, 8 without.
std::uint32_t CardOnDriveF::LogicalDrives() { return (1u << 3) | (m_withCard ? 1u << 5 : 0); }

bool CardOnDriveF::VolumeDiskExtents(const std::string& path, unsigned char* buffer, std::uint32_t size) {
  // The disk number of the first extent takes bytes 8 to 11, so a smaller buffer cannot hold the
  // answer.
  if (size < 12) return false;
  const std::uint32_t disk = path == "\\\\?\\F:" ? m_cardDisk : 0;
  std::memset(buffer, 0, size);
  buffer[0] = 1;  // one extent
  // Low byte first: disk 2 is written as 2, 0 and disk 258 as 2, 1.
  buffer[8] = static_cast<unsigned char>(disk);
  buffer[9] = static_cast<unsigned char>(disk >> 8);
  return true;
}

bool CardOnDriveF::DriveGeometry(const std::u16string& path, unsigned char* geometry) {
  const std::string narrow = CardDiscovery::Narrow(path);
  const bool card = narrow == "\\\\.\\PhysicalDrive" + std::to_string(m_cardDisk);
  if (!card && narrow != "\\\\.\\PhysicalDrive0") return false;
  // The caller's buffer must have kGeometrySize bytes, as no size is passed in.
  std::memset(geometry, 0, CardDiscovery::kGeometrySize);
  geometry[0] = 100;  // cylinders
  geometry[8] = static_cast<unsigned char>(card ? CardDiscovery::kRemovableMedia : CardDiscovery::kFixedMedia);
  geometry[12] = 255;
  geometry[16] = 63;
  // The value's second byte, so 2 * 256 = 512; the disk comes to 100 * 255 * 63 * 512 =
  // 822,528,000 bytes.
  geometry[21] = 2;  // 512 bytes per sector
  return true;
}

WindowLibraryFolder::WindowLibraryFolder(const std::string& folder) : m_old(g_strQorLibFolder) {
  g_strQorLibFolder = folder.c_str();
}

// Puts back the folder found at construction, so nested objects must end in reverse order.
WindowLibraryFolder::~WindowLibraryFolder() { g_strQorLibFolder = m_old; }

bool PrepareWindows() {
  INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFF};
  if (!AfxInitCommonControlsEx(&icc)) return false;
  WNDCLASSA wc = {};
  const HINSTANCE hInstance = ::GetModuleHandleA(nullptr);
  // Registering a class name twice fails, so an existing class counts as success and repeated
  // calls are harmless.
  return ::GetClassInfoA(hInstance, kViewerName, &wc) || RegisterViewerWindowClass(hInstance);
}

template <int idHook>
LRESULT CALLBACK ThreadHook::Proc(int nCode, WPARAM wParam, LPARAM lParam) {
  // A copy, so that a callback which creates a ThreadHook does not invalidate this loop.
  const std::vector<ThreadHook*> hooks = LiveHooks();
  for (ThreadHook* pHook : hooks) {
    // nCode is handed on as it came, negative values included, and a callback cannot change the
    // result.
    if (pHook->m_idHook == idHook) pHook->m_callback(nCode, wParam, lParam);
  }
  return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

ThreadHook::ThreadHook(int idHook, Callback callback) : m_idHook(idHook), m_callback(std::move(callback)) {
  HOOKPROC proc = nullptr;
  if (idHook == WH_CBT)
    proc = &ThreadHook::Proc<WH_CBT>;
  else if (idHook == WH_CALLWNDPROC)
    proc = &ThreadHook::Proc<WH_CALLWNDPROC>;
  else if (idHook == WH_GETMESSAGE)
    proc = &ThreadHook::Proc<WH_GETMESSAGE>;
  // Other hook kinds have no procedure here; the object stays out of the list and Hooked returns
  // false.
  if (proc == nullptr) return;
  // Listed before the hook is installed, so the first call already finds this object.
  LiveHooks().push_back(this);
  m_hook = ::SetWindowsHookExA(idHook, proc, nullptr, ::GetCurrentThreadId());
}

ThreadHook::~ThreadHook() {
  if (m_hook != nullptr) ::UnhookWindowsHookEx(m_hook);
  auto& hooks = LiveHooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
}

AnswerProbe::~AnswerProbe() {
  // Waits for the remaining rounds: 3 rounds of 1000 ms with gaps of 100 ms can take about 3200
  // ms. Messages are not pumped meanwhile.
  if (m_thread.joinable()) m_thread.join();
}

void AnswerProbe::Start(HWND hWnd, UINT timeoutMs, int rounds, DWORD gapMs) {
  m_rounds = rounds;
  // Call Start once per object: assigning to a thread that is still joinable ends the program.
  m_thread = std::thread([this, hWnd, timeoutMs, rounds, gapMs] {
    for (int i = 0; i < rounds; ++i) {
      // Only between rounds, so 3 rounds have 2 gaps.
      if (i > 0) ::Sleep(gapMs);
      const DWORD start = ::GetTickCount();
      DWORD_PTR result = 0;
      if (::SendMessageTimeoutA(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0) ++m_answered;
      const DWORD took = ::GetTickCount() - start;
      if (took > m_longestMs) m_longestMs = took;
    }
    // Set last, so whoever sees Done also sees the final counts.
    m_done = true;
  });
}

}  // namespace qorui
