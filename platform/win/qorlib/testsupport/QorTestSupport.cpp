#include "QorTestSupport.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qortest {

std::string WinPath(const std::string& hostPath) {
  std::string out = "Z:" + hostPath;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string VariantFolder(const char* variant) { return WinPath(std::string(QOR_TEST_VARIANTS_ROOT) + "/" + variant); }

std::string UniqueName(const char* prefix) {
  static std::atomic<unsigned> counter{0};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3s%lx_%u", prefix, static_cast<unsigned long>(GetCurrentProcessId()) & 0xFFFFFF,
                counter++ % 1000);
  return buf;
}

std::string DelayLine(const char* entry, unsigned ms) {
  return std::string("delay ") + entry + " " + std::to_string(ms) + "\n";
}

const char kCreateFailsLine[] = "create fails\n";
const char kCardOutLine[] = "card out\n";

std::string PictureLengthLine(unsigned long length) {
  return "hostile picture-length " + std::to_string(length) + "\n";
}

const char kMakeAnyNameLine[] = "hostile make-any-name\n";

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

bool FileExists(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  char temp[MAX_PATH] = {};
  DWORD n = GetTempPathA(MAX_PATH, temp);
  std::string base(temp, n);
  if (!base.empty() && base.back() == '\\') base.pop_back();
  char name[64];
  std::snprintf(name, sizeof name, "\\qortest-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()), counter++);
  m_path = base + name;
  Create();
}

TempFolder::~TempFolder() { Remove(); }

void TempFolder::Create() { CreateDirectoryA(m_path.c_str(), nullptr); }

namespace {

void RemoveFolder(const std::string& path) {
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileA((path + "\\" + name).c_str());
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace

void TempFolder::Remove() {
  RemoveFolder(m_path);
  RemoveFolder(m_path + ".pulled");
}

bool TempFolder::Pulled() const {
  const DWORD attr = GetFileAttributesA((m_path + ".pulled").c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool TempFolder::PutBack() { return MoveFileA((m_path + ".pulled").c_str(), m_path.c_str()) != 0; }

TempCard::TempCard(const std::string& description) {
  char buf[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableA("QOR_CARD_DIR", buf, MAX_PATH);
  m_hadValue = n > 0 && n < MAX_PATH;
  if (m_hadValue) m_oldValue = buf;
  SetEnvironmentVariableA("QOR_CARD_DIR", Path().c_str());
  if (!description.empty()) Describe(description);
}

TempCard::~TempCard() { SetEnvironmentVariableA("QOR_CARD_DIR", m_hadValue ? m_oldValue.c_str() : nullptr); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  char buf[1024] = {};
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  m_had = n > 0 && n < sizeof buf;
  if (m_had) m_old = buf;
  SetEnvironmentVariableA(name, value);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableA(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }

OutputFolderLock::OutputFolderLock() : m_mutex(CreateMutexA(nullptr, FALSE, "QorTestOutputFolderLock")) {
  // An abandoned lock (its holder died) is taken over; after half an hour
  // the test goes on without it.
  if (m_mutex != nullptr && WaitForSingleObject(m_mutex, 30 * 60 * 1000) == WAIT_TIMEOUT) {
    CloseHandle(m_mutex);
    m_mutex = nullptr;
  }
}

OutputFolderLock::~OutputFolderLock() {
  if (m_mutex == nullptr) return;
  ReleaseMutex(m_mutex);
  CloseHandle(m_mutex);
}

StandIn::StandIn(const char* variant) : m_folder(VariantFolder(variant)) {
  ::SetDllDirectoryA(m_folder.c_str());
  m_module = ::LoadLibraryA((m_folder + "\\QORLib.dll").c_str());
  if (m_module == nullptr) return;
  m_calls = reinterpret_cast<QorTest_GetCallCount_Fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_GetCallCount")));
  m_last = reinterpret_cast<QorTest_GetLastCall_Fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_GetLastCall")));
  m_busy = reinterpret_cast<QorTest_GetBusyCount_Fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_GetBusyCount")));
  m_reset =
      reinterpret_cast<QorTest_Reset_Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_Reset")));
  if (m_reset != nullptr) m_reset();
}

StandIn::~StandIn() {
  if (m_module != nullptr) ::FreeLibrary(m_module);
}

QorTestCall StandIn::Last() const {
  QorTestCall call = {};
  if (m_last != nullptr) m_last(&call);
  return call;
}

}  // namespace qortest
