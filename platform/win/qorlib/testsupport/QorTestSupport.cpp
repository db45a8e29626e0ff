/*
 * Gives a test a disposable Windows setting: temporary folders, environment variables, the current
 * folder, a named mutex, a loaded DLL or an installed program copy are taken in constructors and
 * given back in destructors. The environment and the current folder belong to the whole process
 * and each object remembers the value it found, so objects that change the same one must end in
 * the reverse order of their creation. The line helpers produce text for a card's description,
 * which TempCard writes to card.txt. RunProgram starts a child that inherits the environment in
 * force at that moment and collects its two output streams.
 */
#include "QorTestSupport.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace qortest {

// Expects an absolute host path: a relative a/b would become Z:a\b, which Windows resolves against
// the current folder of drive Z.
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
  // At most 3 + 6 + 1 + 3 = 13 characters: the prefix is cut to three, the process id to six hex
  // digits and the counter to 0..999. In process 0x1234 the first call with "test" gives
  // tes1234_0; after 1000 calls the numbers repeat.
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
  // A failed open leaves the stream in its failed state, so the write above does nothing and the
  // result is false.
  return static_cast<bool>(out);
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file inserts nothing and sets the failbit of s; s.str() is still empty, so the call
  // succeeds with empty bytes.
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
  // The process id keeps test processes apart, the counter keeps the folders within one process
  // apart.
  std::snprintf(name, sizeof name, "\\qortest-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()), counter++);
  m_path = base + name;
  Create();
}

TempFolder::~TempFolder() { Remove(); }

void TempFolder::Create() { CreateDirectoryA(m_path.c_str(), nullptr); }

namespace {

// Works on one level: files are deleted, while entries with the directory attribute, "." and ".."
// among them, are passed over. A subfolder therefore makes the final RemoveDirectoryA fail and the
// folder stays. A missing path is harmless, as each call just fails.
void RemoveFolder(const std::string& path) {
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileA((path + "\\" + name).c_str());
    } while (FindNextFileA(find, &fd));
    // The search handle has to be closed first, since an open one keeps the directory from going
    // away.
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
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a directory.
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// MoveFileA refuses an existing target, so this returns false if Create() has made the folder
// again in the meantime.
bool TempFolder::PutBack() { return MoveFileA((m_path + ".pulled").c_str(), m_path.c_str()) != 0; }

TempCard::TempCard(const std::string& description) {
  char buf[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableA("QOR_CARD_DIR", buf, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a length, and buf then holds no usable
  // value.
  m_hadValue = n > 0 && n < MAX_PATH;
  if (m_hadValue) m_oldValue = buf;
  SetEnvironmentVariableA("QOR_CARD_DIR", Path().c_str());
  if (!description.empty()) Describe(description);
}

// Runs before the base destructor, so the variable stops naming the folder before the folder is
// deleted. A null value removes the variable.
TempCard::~TempCard() { SetEnvironmentVariableA("QOR_CARD_DIR", m_hadValue ? m_oldValue.c_str() : nullptr); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  // A value of any length (PATH may be long): the call says how much it needs.
  const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
  m_had = needed > 0;
  if (m_had) {
    // The size includes the terminating null: for "abc" needed is 4 and n is 3. A variable set to
    // an empty string gives 1, so it counts as present and comes back empty instead of being
    // removed.
    m_old.resize(needed);
    const DWORD n = GetEnvironmentVariableA(name, &m_old[0], needed);
    m_old.resize(n < needed ? n : 0);
  }
  SetEnvironmentVariableA(name, value);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableA(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }

// PathWith reads PATH before m_env replaces it, and its temporary string lives until the ScopedEnv
// constructor has returned.
PathFolder::PathFolder(const std::string& folder) : m_env("PATH", PathWith(folder).c_str()) {}

std::string PathFolder::PathWith(const std::string& folder) {
  const DWORD needed = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (needed == 0) return folder;
  std::string path(needed, '\0');
  const DWORD n = GetEnvironmentVariableA("PATH", &path[0], needed);
  path.resize(n < needed ? n : 0);
  return folder + ";" + path;
}

CurrentFolder::CurrentFolder(const std::string& folder) {
  char old[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(MAX_PATH, old);
  m_old.assign(old, n < MAX_PATH ? n : 0);
  m_set = SetCurrentDirectoryA(folder.c_str()) != FALSE;
}

CurrentFolder::~CurrentFolder() {
  // If the change failed there is nothing to undo.
  if (m_set) SetCurrentDirectoryA(m_old.c_str());
}

OutputFolderLock::OutputFolderLock() : m_mutex(CreateMutexA(nullptr, FALSE, "QorTestOutputFolderLock")) {
  // An abandoned lock (its holder died) is taken over; after half an hour
  // the test goes on without it.
  if (m_mutex != nullptr && WaitForSingleObject(m_mutex, 30 * 60 * 1000) == WAIT_TIMEOUT) {
    // A null handle tells the destructor that this object does not own the mutex and must not
    // release it.
    CloseHandle(m_mutex);
    m_mutex = nullptr;
  }
}

OutputFolderLock::~OutputFolderLock() {
  if (m_mutex == nullptr) return;
  // Only the owning thread can release a mutex, so the object must end on the thread that created
  // it.
  ReleaseMutex(m_mutex);
  CloseHandle(m_mutex);
}

StandIn::StandIn(const char* variant) : m_folder(VariantFolder(variant)) {
  m_module = ::LoadLibraryA((m_folder + "\\QORLib.dll").c_str());
  // The function pointers stay null here and Ready() is false. Calls(), Loads(), Busy() and
  // Reset() use them unchecked, so a test has to ask Ready() first.
  if (m_module == nullptr) return;
  m_calls = reinterpret_cast<QorTest_GetCallCount_Fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_GetCallCount")));
  m_last = reinterpret_cast<QorTest_GetLastCall_Fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_GetLastCall")));
  m_busy = reinterpret_cast<QorTest_GetBusyCount_Fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_GetBusyCount")));
  m_reset =
      reinterpret_cast<QorTest_Reset_Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(m_module, "QorTest_Reset")));
  // If the process already had this DLL loaded, LoadLibraryA returned the same module with its
  // earlier records, which are dropped here.
  if (m_reset != nullptr) m_reset();
}

StandIn::~StandIn() {
  // Gives back one reference; the module and its records stay while other code in the process
  // holds it.
  if (m_module != nullptr) ::FreeLibrary(m_module);
}

QorTestCall StandIn::Last() const {
  QorTestCall call = {};
  if (m_last != nullptr) m_last(&call);
  return call;
}

Installation::Installation(const std::string& programPath, const char* variant) {
  const std::string::size_type slash = programPath.find_last_of('\\');
  // C:\build\viewer.exe becomes viewer.exe in the temporary folder; a path without a backslash is
  // used whole as the name.
  m_program = File(slash == std::string::npos ? programPath : programPath.substr(slash + 1));
  m_ready = ::CopyFileA(programPath.c_str(), m_program.c_str(), FALSE) != FALSE;
  if (variant != nullptr) m_ready = m_ready && Add(VariantFolder(variant) + "\\QORLib.dll", "QORLib.dll");
}

bool Installation::Add(const std::string& sourcePath, const std::string& name) const {
  return ::CopyFileA(sourcePath.c_str(), File(name).c_str(), FALSE) != FALSE;
}

namespace {

struct HandleCloser {
  void operator()(void* h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A pipe has no end mark: the read fails once the last writing handle is closed and the data is
// used up. The leading :: picks the Windows call over this namespace's own ReadFile.
std::string Drain(HANDLE hPipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(hPipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

}  // namespace

ProgramRun RunProgram(const std::string& commandLine, const std::string& folder) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE hOutRead = nullptr, hOutWrite = nullptr, hErrRead = nullptr, hErrWrite = nullptr;
  if (!::CreatePipe(&hOutRead, &hOutWrite, &inherit, 0)) return run;
  // Owned at once, so that each early return below closes what was opened.
  Handle outRead(hOutRead), outWrite(hOutWrite);
  if (!::CreatePipe(&hErrRead, &hErrWrite, &inherit, 0)) return run;
  Handle errRead(hErrRead), errWrite(hErrWrite);
  ::SetHandleInformation(hOutRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(hErrRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = hOutWrite;
  si.hStdError = hErrWrite;
  PROCESS_INFORMATION pi = {};
  // CreateProcessA takes a non-const buffer, hence the copy. With no separate application name the
  // program is found from this text, so a path with spaces needs quotes.
  std::string command = commandLine;
  if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return run;
  Handle process(pi.hProcess), thread(pi.hThread);
  // The child holds the only writing ends now: the reads end with it. Both
  // pipes at once, so that neither fills up while the other is read.
  outWrite.reset();
  errWrite.reset();
  // The two threads fill different members of run, so no lock is needed, but the join must come
  // before run is returned.
  std::thread errReader([&] { run.err = Drain(hErrRead); });
  run.out = Drain(hOutRead);
  errReader.join();
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  // With Windows' 32-bit long, a crash code such as 0xC0000005 appears as -1073741819.
  run.status = static_cast<long>(code);
  return run;
}

}  // namespace qortest
