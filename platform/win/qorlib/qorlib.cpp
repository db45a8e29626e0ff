// Stand-in for the recorder maker's QORLib.dll: answers the viewer's calls
// from a card folder on disk (see README.md). How it behaves beyond that
// (delays, a context that cannot open, hostile answers) is said by lines of
// the card's description, read afresh on every call, so one build serves
// every test.

#include <windows.h>

#include "QorLibContract.h"
#include "QorLibTest.h"
#include "card.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const char kOutputFolder[] = "C:\\DizodOda\\";
const char kDefaultCardFolder[] = "C:\\QorCard";
const char kCardFile[] = "card.txt";

std::mutex g_lock;
std::set<QORHANDLE> g_contexts;
QORHANDLE g_nextContext = 0x5100;
QorTestCall g_lastCall;
bool g_haveLastCall = false;
std::map<std::string, LONG> g_callCounts;
// The export folder each context was told with QOR_Set_Pcfolder.
std::map<QORHANDLE, std::string> g_pcFolders;
std::atomic<LONG> g_busy{0};

// Appends "begin ENTRY" or "end ENTRY" to the file named by QOR_CALL_LOG,
// when set: tests of whole viewer processes read it from outside, where the
// test exports cannot reach, and it survives a process that is ended.
void LogCall(const char* what, const char* entry) {
  char path[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableA("QOR_CALL_LOG", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  static std::mutex logLock;
  std::lock_guard<std::mutex> guard(logLock);
  HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(what) + " " + entry + "\n";
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Records one entry call for the test exports and counts it as running
// until the entry returns.
class CallScope {
 public:
  CallScope(const char* entry, QORHANDLE context, std::initializer_list<UINT_PTR> args, const char* text = nullptr)
      : m_entry(entry) {
    LogCall("begin", entry);
    ++g_busy;
    std::lock_guard<std::mutex> guard(g_lock);
    QorTestCall call = {};
    std::strncpy(call.szEntry, entry, sizeof call.szEntry - 1);
    call.hContext = context;
    size_t i = 0;
    for (UINT_PTR a : args) {
      if (i < 6) call.args[i++] = a;
    }
    if (text != nullptr) std::strncpy(call.szText, text, sizeof call.szText - 1);
    g_lastCall = call;
    g_haveLastCall = true;
    ++g_callCounts[entry];
  }
  ~CallScope() {
    --g_busy;
    LogCall("end", m_entry);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  const char* m_entry;
};

template <typename T>
UINT_PTR Arg(T v) {
  if constexpr (std::is_pointer<T>::value)
    return reinterpret_cast<UINT_PTR>(v);
  else
    return static_cast<UINT_PTR>(v);
}

bool IsOpen(QORHANDLE context) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_contexts.count(context) != 0;
}

std::string ModuleFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&ModuleFolder), &self))
    return std::string();
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::string s(path, n);
  size_t slash = s.find_last_of('\\');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

// QOR_CARD_DIR, else CardDir in section [QORLib] of QORLib.ini beside the
// library, else C:\QorCard.
std::string CardFolder() {
  char buf[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableA("QOR_CARD_DIR", buf, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return buf;
  std::string folder = ModuleFolder();
  if (!folder.empty()) {
    std::string ini = folder + "\\QORLib.ini";
    n = GetPrivateProfileStringA("QORLib", "CardDir", "", buf, MAX_PATH, ini.c_str());
    if (n > 0) return buf;
  }
  return kDefaultCardFolder;
}

bool IsFolder(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reads at most limit bytes; false when the file is missing or larger. With
// the system's calls rather than the C++ streams: QOR_Create reads the card
// on the caller's thread, often the program's main thread, which outlives
// the library, and the first use of the streams there leaves handles behind
// in that thread when the library is released.
bool ReadFileBytes(const std::string& path, size_t limit, std::vector<unsigned char>* out) {
  class File {
   public:
    explicit File(const std::string& path)
        : m_handle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~File() {
      if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE Handle() const { return m_handle; }

   private:
    HANDLE m_handle;
  } file(path);
  if (file.Handle() == INVALID_HANDLE_VALUE) return false;
  out->clear();
  unsigned char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file.Handle(), chunk, sizeof chunk, &got, nullptr)) {
    if (got == 0) return true;
    out->insert(out->end(), chunk, chunk + got);
    if (out->size() > limit) return false;
  }
  return false;
}

// The first existing file among NAME, NAME.jpg, NAME.bin in the card folder.
std::string PayloadPath(const std::string& cardFolder, const std::string& name) {
  for (const char* ext : {"", ".jpg", ".bin"}) {
    std::string path = cardFolder + "\\" + name + ext;
    DWORD attr = GetFileAttributesA(path.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return path;
  }
  return std::string();
}

DWORD FileSize32(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return data.nFileSizeHigh != 0 ? 0xFFFFFFFFu : data.nFileSizeLow;
}

// The description in the card folder as it is now, the card in or out;
// false when the folder is missing.
bool ReadDescription(qorcard::Card* card, std::string* folderOut = nullptr) {
  std::string folder = CardFolder();
  if (!IsFolder(folder)) return false;
  std::vector<unsigned char> text;
  if (ReadFileBytes(folder + "\\" + kCardFile, 16u << 20, &text))
    *card = qorcard::ParseCard(std::string(text.begin(), text.end()));
  else
    *card = qorcard::Card();
  if (folderOut != nullptr) *folderOut = folder;
  return true;
}

// The card as it is now; false when no card is present: its folder is
// missing or its description says "card out".
bool LoadCard(qorcard::Card* card, std::string* folderOut = nullptr) {
  std::string folder;
  if (!ReadDescription(card, &folder) || card->out) return false;
  for (qorcard::Recording& r : card->recordings) {
    if (!r.sizeFromPayload) continue;
    std::string payload = PayloadPath(folder, r.name);
    r.size = payload.empty() ? 0 : FileSize32(payload);
  }
  if (folderOut != nullptr) *folderOut = folder;
  return true;
}

// Holds the entry up as the description's "delay" line says, before the
// entry does its work (which reads the card afresh, as it is after the
// delay). The delay holds while the card folder exists, with the card in or
// out, so that a test can have a device check block without a card.
void Delay(qorcard::Delayed entry) {
  qorcard::Card card;
  if (ReadDescription(&card)) Sleep(card.DelayMs(entry));
}

// The card taken out, as a user pulls it: its folder is renamed to
// FOLDER.pulled, from where a test puts it back.
void PullCard(const std::string& folder) { ::MoveFileA(folder.c_str(), (folder + ".pulled").c_str()); }

// Writes what the make of `name` makes, as its card's "make" line has it go
// wrong: nothing at all, or only the first half (and then the card goes, or
// the call waits for the process to be ended, as a converter that hangs).
int WriteMade(const qorcard::Card& card, const std::string& folder, const char* name, const std::string& path,
              const std::vector<unsigned char>& bytes) {
  const qorcard::MakeFault fault = qorcard::MakeFaultOf(card, name);
  if (fault == qorcard::MakeFault::kNothing) return 0;
  bool good = false;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(qorcard::MadeLength(fault, bytes.size())));
    good = out.good();
  }
  if (fault == qorcard::MakeFault::kPull) PullCard(folder);
  while (fault == qorcard::MakeFault::kHang) ::Sleep(1000);
  return good && fault == qorcard::MakeFault::kNone ? 1 : 0;
}

// Where a library that takes any name writes a recording ("hostile
// make-any-name"): the name taken as a path,
// absolute when it names a drive or starts at a root, else inside the
// output folder, as a library would that trusts the names it lists.
std::string HostileOutputPath(const char* name) {
  const std::string n = name;
  const bool absolute = (n.size() >= 2 && n[1] == ':') || (!n.empty() && (n[0] == '\\' || n[0] == '/'));
  return absolute ? n : kOutputFolder + n;
}

int MakeHostileFile(const qorcard::Card& card, const std::string& folder, const char* name, const char* extension,
                    const char formType[4]) {
  const qorcard::Recording* rec = qorcard::FindRecordingByName(card, name);
  qorcard::Recording named;
  named.name = name;
  std::vector<unsigned char> bytes;
  std::string payload = rec != nullptr && !rec->name.empty() ? PayloadPath(folder, rec->name) : std::string();
  if (payload.empty() || !ReadFileBytes(payload, 64u << 20, &bytes))
    bytes = qorcard::MakePlaceholder(rec != nullptr ? *rec : named, formType);
  return WriteMade(card, folder, name, HostileOutputPath(name) + extension, bytes);
}

// Where a context's makes write: the folder it was told, else C:\DizodOda\.
std::string OutputFolder(const qorcard::Card& card, QORHANDLE context) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto told = g_pcFolders.find(context);
  return told == g_pcFolders.end() || card.pcFolderIgnored ? std::string(kOutputFolder) : told->second;
}

int MakeExportFile(QORHANDLE context, const char* name, const char* extension, const char formType[4]) {
  Delay(qorcard::Delayed::kMake);
  if (!IsOpen(context) || name == nullptr) return 0;
  qorcard::Card card;
  std::string folder;
  if (!LoadCard(&card, &folder)) return 0;
  if (card.hostility.makeAnyName) return MakeHostileFile(card, folder, name, extension, formType);
  const qorcard::Recording* rec = qorcard::FindRecordingByName(card, name);
  if (rec == nullptr) return 0;
  std::vector<unsigned char> bytes;
  std::string payload = PayloadPath(folder, rec->name);
  if (payload.empty() || !ReadFileBytes(payload, 64u << 20, &bytes)) bytes = qorcard::MakePlaceholder(*rec, formType);
  return WriteMade(card, folder, name, OutputFolder(card, context) + rec->name + extension, bytes);
}

}  // namespace

// Every export declared from the contract's lists: a definition below that
// differs from its entry does not compile.
#define QORLIB_DECLARE(slot, name, result, params, need) result WINAPI name params;
extern "C" {
QORLIB_ENTRIES(QORLIB_DECLARE)
QORLIB_TEST_ENTRIES(QORLIB_DECLARE)
}
#undef QORLIB_DECLARE

extern "C" {

QORHANDLE WINAPI QOR_Create(void) {
  CallScope call("QOR_Create", 0, {});
  qorcard::Card card;
  if (ReadDescription(&card) && card.createFails) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  QORHANDLE h = g_nextContext++;
  if (h == 0) h = g_nextContext++;
  g_contexts.insert(h);
  return h;
}

int WINAPI QOR_Delete(QORHANDLE hContext) {
  CallScope call("QOR_Delete", hContext, {});
  std::lock_guard<std::mutex> guard(g_lock);
  g_pcFolders.erase(hContext);
  return g_contexts.erase(hContext) != 0 ? 1 : 0;
}

int WINAPI QOR_Open(QORHANDLE hContext, BYTE nDisk) {
  CallScope call("QOR_Open", hContext, {Arg(nDisk)});
  return IsOpen(hContext) ? 1 : 0;
}

int WINAPI QOR_Close(QORHANDLE hContext) {
  CallScope call("QOR_Close", hContext, {});
  return IsOpen(hContext) ? 1 : 0;
}

int WINAPI QOR_Read(QORHANDLE hContext, DWORD dwSector, DWORD dwCount, BYTE* pBuffer) {
  CallScope call("QOR_Read", hContext, {Arg(dwSector), Arg(dwCount), Arg(pBuffer)});
  return 0;
}

int WINAPI QOR_Write(QORHANDLE hContext, DWORD dwSector, DWORD dwCount, const BYTE* pBuffer) {
  CallScope call("QOR_Write", hContext, {Arg(dwSector), Arg(dwCount), Arg(pBuffer)});
  return 0;
}

int WINAPI QOR_Format(QORHANDLE hContext, BYTE nDisk) {
  CallScope call("QOR_Format", hContext, {Arg(nDisk)});
  return 0;
}

int WINAPI QOR_Check_Qor_Device(QORHANDLE hContext, BYTE* pDisk) {
  CallScope call("QOR_Check_Qor_Device", hContext, {Arg(pDisk)});
  Delay(qorcard::Delayed::kCheck);
  if (!IsOpen(hContext) || pDisk == nullptr) return 0;
  qorcard::Card card;
  if (!LoadCard(&card)) {
    *pDisk = 0;
    return 0;
  }
  *pDisk = static_cast<BYTE>(card.disk);
  return 1;
}

int WINAPI QOR_Get_File_Frame_Cnt(QORHANDLE hContext, BYTE nCategory, const char* pszName) {
  CallScope call("QOR_Get_File_Frame_Cnt", hContext, {Arg(nCategory), Arg(pszName)}, pszName);
  qorcard::Card card;
  if (!IsOpen(hContext) || !LoadCard(&card)) return 0;
  const qorcard::Recording* rec = qorcard::FindRecording(card, nCategory, pszName);
  return rec != nullptr ? rec->frontFrames : 0;
}

int WINAPI QOR_Get_File_Index_Info(QORHANDLE hContext, BYTE nCategory, const char* pszName, QorFileInfo* pInfo) {
  CallScope call("QOR_Get_File_Index_Info", hContext, {Arg(nCategory), Arg(pszName), Arg(pInfo)}, pszName);
  qorcard::Card card;
  if (!IsOpen(hContext) || pInfo == nullptr || !LoadCard(&card)) return 0;
  const qorcard::Recording* rec = qorcard::FindRecording(card, nCategory, pszName);
  if (rec == nullptr) return 0;
  qorcard::FillFileInfo(*rec, pInfo);
  return 1;
}

int WINAPI QOR_Get_File_Cnt(QORHANDLE hContext, BYTE nCategory) {
  CallScope call("QOR_Get_File_Cnt", hContext, {Arg(nCategory)});
  Delay(qorcard::Delayed::kCount);
  qorcard::Card card;
  if (!IsOpen(hContext) || !LoadCard(&card)) return 0;
  if (card.hostility.counts) return nCategory < QOR_CATEGORY_COUNT ? card.hostility.count[nCategory] : 0;
  return qorcard::CountRecordings(card, nCategory);
}

int WINAPI QOR_Get_File_List(QORHANDLE hContext, BYTE nCategory, int nCapacity, QorFileEntry* pEntries) {
  CallScope call("QOR_Get_File_List", hContext, {Arg(nCategory), Arg(nCapacity), Arg(pEntries)});
  qorcard::Card card;
  if (!IsOpen(hContext) || !LoadCard(&card)) return 0;
  return qorcard::FillFileList(card, nCategory, nCapacity, pEntries, nullptr, nullptr, nullptr);
}

int WINAPI QOR_Get_File_List_tt(QORHANDLE hContext, BYTE nCategory, int nCapacity, QorFileEntry* pEntries,
                                DWORD* pdwIndex, DWORD* pdwSize, DWORD* pdwSeconds) {
  CallScope call("QOR_Get_File_List_tt", hContext,
                 {Arg(nCategory), Arg(nCapacity), Arg(pEntries), Arg(pdwIndex), Arg(pdwSize), Arg(pdwSeconds)});
  Delay(qorcard::Delayed::kList);
  qorcard::Card card;
  if (!IsOpen(hContext) || !LoadCard(&card)) return 0;
  const int filled = qorcard::FillFileList(card, nCategory, nCapacity, pEntries, pdwIndex, pdwSize, pdwSeconds);
  return qorcard::ClaimedCount(card.hostility, nCapacity, filled);
}

int WINAPI QOR_Get_File_Flag(QORHANDLE hContext, char* pszFlag, BYTE* pFlag1, BYTE* pFlag2, BYTE* pFlag3) {
  CallScope call("QOR_Get_File_Flag", hContext, {Arg(pszFlag), Arg(pFlag1), Arg(pFlag2), Arg(pFlag3)});
  if (!IsOpen(hContext)) return 0;
  qorcard::Card card;
  bool present = LoadCard(&card);
  if (pszFlag != nullptr) {
    std::memset(pszFlag, 0, QOR_FILE_FLAG_SIZE);
    std::strncpy(pszFlag, present ? "QORLib stand-in: card present" : "QORLib stand-in: no card",
                 QOR_FILE_FLAG_SIZE - 1);
  }
  if (pFlag1 != nullptr) *pFlag1 = present ? 1 : 0;
  if (pFlag2 != nullptr) *pFlag2 = 0;
  if (pFlag3 != nullptr) *pFlag3 = 0;
  return present ? 1 : 0;
}

int WINAPI QOR_Find_Start_Stop(QORHANDLE hContext, BYTE nCategory, const char* pszName, DWORD* pdwStart,
                               DWORD* pdwStop) {
  CallScope call("QOR_Find_Start_Stop", hContext, {Arg(nCategory), Arg(pszName), Arg(pdwStart), Arg(pdwStop)}, pszName);
  return 0;
}

int WINAPI QOR_Get_PB_Pos(QORHANDLE hContext, DWORD* pdwPos) {
  CallScope call("QOR_Get_PB_Pos", hContext, {Arg(pdwPos)});
  return 0;
}

int WINAPI QOR_Set_Seek_Pos(QORHANDLE hContext, DWORD dwPos) {
  CallScope call("QOR_Set_Seek_Pos", hContext, {Arg(dwPos)});
  return 0;
}

int WINAPI QOR_PB_Init(QORHANDLE hContext, HWND hWnd) {
  CallScope call("QOR_PB_Init", hContext, {Arg(hWnd)});
  return 0;
}

int WINAPI QOR_PB_DeInit(QORHANDLE hContext) {
  CallScope call("QOR_PB_DeInit", hContext, {});
  return 0;
}

int WINAPI QOR_PB_Start(QORHANDLE hContext, BYTE nCategory, const char* pszName) {
  CallScope call("QOR_PB_Start", hContext, {Arg(nCategory), Arg(pszName)}, pszName);
  return 0;
}

int WINAPI QOR_PB_Stop(QORHANDLE hContext) {
  CallScope call("QOR_PB_Stop", hContext, {});
  return 0;
}

int WINAPI QOR_FAT_PB_Start(QORHANDLE hContext, const char* pszPath) {
  CallScope call("QOR_FAT_PB_Start", hContext, {Arg(pszPath)}, pszPath);
  return 0;
}

int WINAPI QOR_FAT_PB_Stop(QORHANDLE hContext) {
  CallScope call("QOR_FAT_PB_Stop", hContext, {});
  return 0;
}

int WINAPI QOR_Read_Frame(QORHANDLE hContext, BYTE* pBuffer, DWORD dwCapacity, DWORD* pdwLength) {
  CallScope call("QOR_Read_Frame", hContext, {Arg(pBuffer), Arg(dwCapacity), Arg(pdwLength)});
  if (pdwLength != nullptr) *pdwLength = 0;
  return 0;
}

int WINAPI QOR_Make_Avi_File(QORHANDLE hContext, const char* pszName) {
  CallScope call("QOR_Make_Avi_File", hContext, {Arg(pszName)}, pszName);
  return MakeExportFile(hContext, pszName, ".avi", "AVI ");
}

int WINAPI QOR_Make_Qor_File(QORHANDLE hContext, const char* pszName) {
  CallScope call("QOR_Make_Qor_File", hContext, {Arg(pszName)}, pszName);
  return MakeExportFile(hContext, pszName, ".qor", "QOR ");
}

int WINAPI QOR_Make_Play_File(QORHANDLE hContext, const char* pszName) {
  CallScope call("QOR_Make_Play_File", hContext, {Arg(pszName)}, pszName);
  return 0;
}

int WINAPI QOR_Make_Data_File(QORHANDLE hContext, const char* pszName) {
  CallScope call("QOR_Make_Data_File", hContext, {Arg(pszName)}, pszName);
  return 0;
}

// A folder with its trailing backslash; the makes of the context write there.
int WINAPI QOR_Set_Pcfolder(QORHANDLE hContext, const char* pszFolder) {
  CallScope call("QOR_Set_Pcfolder", hContext, {Arg(pszFolder)}, pszFolder);
  if (!IsOpen(hContext) || pszFolder == nullptr || *pszFolder == '\0') return 0;
  std::string folder = pszFolder;
  if (folder.back() != '\\') folder += '\\';
  std::lock_guard<std::mutex> guard(g_lock);
  g_pcFolders[hContext] = folder;
  return 1;
}

int WINAPI QOR_Set_Config_Data(QORHANDLE hContext, const BYTE* pData, DWORD dwLength) {
  CallScope call("QOR_Set_Config_Data", hContext, {Arg(pData), Arg(dwLength)});
  return 0;
}

int WINAPI QOR_Get_Config_Data(QORHANDLE hContext, BYTE* pData, DWORD dwCapacity) {
  CallScope call("QOR_Get_Config_Data", hContext, {Arg(pData), Arg(dwCapacity)});
  return 0;
}

// Never writes more than the buffer's fixed size: a larger payload delivers
// nothing. The length is 0 whenever no picture was delivered. The card's
// hostile lines may have it deliver a picture for any name and report any
// length.
int WINAPI QOR_Make_Picture_File(QORHANDLE hContext, const char* pszName, DWORD* pdwLength, BYTE* pBuffer) {
  CallScope call("QOR_Make_Picture_File", hContext, {Arg(pszName), Arg(pdwLength), Arg(pBuffer)}, pszName);
  Delay(qorcard::Delayed::kMake);
  if (pdwLength == nullptr || pBuffer == nullptr) return 0;
  *pdwLength = 0;
  qorcard::Card card;
  std::string folder;
  if (!IsOpen(hContext) || !LoadCard(&card, &folder)) return 0;
  const qorcard::Recording* rec = qorcard::FindRecordingByName(card, pszName);
  const qorcard::MakeFault fault = qorcard::MakeFaultOf(card, pszName);
  if (fault == qorcard::MakeFault::kNothing) return 0;
  if (rec == nullptr && card.hostility.makeAnyName) {
    const std::vector<unsigned char>& jpeg = qorcard::BuiltinJpeg();
    std::memcpy(pBuffer, jpeg.data(), jpeg.size());
    *pdwLength = card.hostility.pictureLength ? card.hostility.pictureLengthValue : static_cast<DWORD>(jpeg.size());
    return 1;
  }
  if (rec == nullptr) return 0;
  std::vector<unsigned char> bytes;
  std::string payload = PayloadPath(folder, rec->name);
  if (payload.empty())
    bytes = qorcard::BuiltinJpeg();
  else if (!ReadFileBytes(payload, QOR_PICTURE_BUFFER_SIZE, &bytes))
    return 0;
  std::memcpy(pBuffer, bytes.data(), bytes.size());
  *pdwLength = static_cast<DWORD>(bytes.size());
  if (card.hostility.pictureLength) *pdwLength = card.hostility.pictureLengthValue;
  if (fault == qorcard::MakeFault::kNone) return 1;
  *pdwLength = static_cast<DWORD>(qorcard::MadeLength(fault, *pdwLength));
  if (fault == qorcard::MakeFault::kPull) PullCard(folder);
  return 0;
}

int WINAPI QorTest_GetLastCall(QorTestCall* pCall) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (pCall == nullptr || !g_haveLastCall) return 0;
  *pCall = g_lastCall;
  return 1;
}

LONG WINAPI QorTest_GetCallCount(const char* pszEntry) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = pszEntry != nullptr ? g_callCounts.find(pszEntry) : g_callCounts.end();
  return it == g_callCounts.end() ? 0 : it->second;
}

LONG WINAPI QorTest_GetBusyCount(void) { return g_busy.load(); }

void WINAPI QorTest_Reset(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_lastCall = QorTestCall();
  g_haveLastCall = false;
  g_callCounts.clear();
}

}  // extern "C"
