/*
 * Does the export folder's file work on Win32 handles, so that an entry is checked and changed
 * through the same handle. OpenPlainFile is the gate: it keeps a handle only for a plain file, and
 * removing, moving, flushing and reading the manifest go through it. EnsureFolder comes before the
 * lock and the manifest, which create files in the folder but do not make it. Folder and file name
 * are joined as they stand, so a folder path must end in a backslash; Entry strips it where the
 * folder itself is opened.
 */
#include "ExportFolder.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <new>

#include "Format.h"

namespace ExportPlan {

namespace {

struct FindCloser {
  void operator()(void* h) const { ::FindClose(h); }
};
struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};
using Find = std::unique_ptr<void, FindCloser>;

// CreateFile reports failure as INVALID_HANDLE_VALUE, which a unique_ptr would hold as a real
// pointer. Made null here, a failed open can be tested as false and is not closed.
UniqueHandle Owned(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// The full path as the wide text that the handle calls take.
std::wstring Wide(const std::string& path) {
  // With -1 as the length the count includes the terminating null: a path of 3 ASCII letters gives
  // n = 4, and the resize to n - 1 drops the null again.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

// The SID of the user this process runs for, as text; empty when unknown.
std::string UserSid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::string();
  UniqueHandle token(raw);
  // The first call has no buffer and is made only to learn the size; size stays 0 when even that
  // could not be told.
  DWORD size = 0;
  ::GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  if (size == 0) return std::string();
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(raw, TokenUser, buffer.data(), size, &size)) return std::string();
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return std::string();
  // The text is LocalAlloc memory: the return copies it into a string before owned frees it.
  std::unique_ptr<void, LocalFreer> owned(text);
  return text;
}

// The folder without its trailing backslash: the entry itself, not what is
// inside.
std::string Entry(const std::string& folder) {
  // The size test keeps a drive's root intact: "C:\Out\" becomes "C:\Out", but "C:\" stays,
  // because "C:" alone means the current folder of that drive.
  std::string entry = folder;
  while (entry.size() > 3 && entry.back() == '\\') entry.pop_back();
  return entry;
}

// Whether the folder entry is a reparse point. Both the attributes by name
// and those of a handle opened on the entry itself are asked: Wine shows a
// symbolic link to a folder only in the former.
bool IsLinkFolder(const std::string& folder) {
  const std::string entry = Entry(folder);
  const DWORD byName = ::GetFileAttributesA(entry.c_str());
  if (byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  UniqueHandle h =
      Owned(::CreateFileA(entry.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  // An entry that cannot be opened counts as no link, so a folder that is not there yet passes and
  // EnsureFolder can make it.
  return h && ::GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The key under which the folder's listing keeps a name: letters folded as
// the names are compared.
std::string Key(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return r;
}

}  // namespace

// The pointer leads into the map, so it is good only while this listing lives and its entry stays.
const std::pair<std::string, FileStamp>* FolderListing::Find(const std::string& name) const {
  const auto it = files.find(Key(name));
  return it != files.end() ? &it->second : nullptr;
}

FolderListing ListFolder(const std::string& folder) {
  FolderListing listing;
  WIN32_FIND_DATAA data;
  HANDLE raw = ::FindFirstFileA((folder + "*").c_str(), &data);
  // A folder that is missing or cannot be read gives an empty listing, just as one without files
  // does.
  if (raw == INVALID_HANDLE_VALUE) return listing;
  Find find(raw);
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    FileStamp stamp;
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.written =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    listing.files[Key(data.cFileName)] = {data.cFileName, stamp};
  } while (::FindNextFileA(raw, &data));
  return listing;
}

// Walks `after` only, so a file deleted since `before` is not reported. The map's key order gives
// the name order. A file counts as changed when its size or its write time differs; the contents
// are not read.
std::vector<std::string> ChangedFiles(const FolderListing& before, const FolderListing& after) {
  std::vector<std::string> changed;
  for (const auto& [key, file] : after.files) {
    if (IsWorkingFile(file.first)) continue;
    const auto old = before.files.find(key);
    if (old == before.files.end() || !(old->second.second == file.second)) changed.push_back(file.first);
  }
  return changed;
}

bool IsPlainFile(const EntryFacts& facts) {
  return (facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 && facts.links == 1;
}

UniqueHandle OpenPlainFile(const std::string& path, DWORD access, DWORD share, EntryKind* kind) {
  EntryKind found = EntryKind::kOther;
  // One flag opens a link itself instead of its target. The other lets CreateFile open a folder at
  // all; without it a folder would be refused and reported as kNoAccess instead of kOther.
  UniqueHandle h = Owned(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD error = ::GetLastError();
    found = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::kNone
            : error == ERROR_SHARING_VIOLATION                             ? EntryKind::kInUse
                                                                           : EntryKind::kNoAccess;
  } else {
    // When the facts cannot be read, found stays kOther and the entry is refused like a link.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(h.get(), &info) &&
        IsPlainFile(EntryFacts{info.dwFileAttributes, info.nNumberOfLinks}))
      found = EntryKind::kPlainFile;
  }
  if (kind != nullptr) *kind = found;
  // Keeps the promise that a caller holds a handle exactly when the kind is kPlainFile.
  if (found != EntryKind::kPlainFile) h.reset();
  return h;
}

EntryKind KindOfEntry(const std::string& path) {
  EntryKind kind = EntryKind::kNone;
  // Asking for the attributes alone does not clash with another holder's sharing, so a file in use
  // is still seen as a plain file here. The returned handle is closed at once.
  OpenPlainFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &kind);
  return kind;
}

bool RemovePlainFile(const std::string& path) {
  EntryKind kind = EntryKind::kNone;
  UniqueHandle h = OpenPlainFile(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &kind);
  if (kind == EntryKind::kNone) return true;
  if (!h) return false;
  // This only marks the file; its name goes once the open handles to it are closed, h among them
  // on return.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool MovePlainFile(const std::string& from, const std::string& to, bool replace) {
  // A rename by handle needs DELETE access. Writing is not shared, so the move fails while any
  // handle to the file is open for writing.
  UniqueHandle h = OpenPlainFile(from, DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (!h) return false;
  const std::wstring target = Wide(to);
  if (target.empty()) return false;
  const std::size_t bytes = target.size() * sizeof(wchar_t);
  // The struct already has room for one character of the name, so adding the name's bytes leaves
  // space for a null, which the zeroed vector supplies. FileNameLength counts bytes without that
  // null: 10 characters give 20.
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::copy(target.begin(), target.end(), rename->FileName);
  return ::SetFileInformationByHandle(h.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

UniqueHandle CreateNewFile(const std::string& path, DWORD access, DWORD share, DWORD flags) {
  return Owned(::CreateFileA(path.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr));
}

// A junction has the directory attribute too and passes here, which is why EnsureFolder also asks
// IsLinkFolder.
bool FolderExists(const std::string& folder) {
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Follows links, unlike HoldFolder, so a junction and its target count as one folder. When either
// path cannot be opened or asked the answer is false, which then means only that sameness was not
// shown.
bool SameFolder(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::string* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    UniqueHandle h = Owned(::CreateFileA(Entry(*paths[i]).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h || !::GetFileInformationByHandle(h.get(), &info[i])) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

std::string FolderSecurity(const std::string& userSid) {
  // 0x1200A9: read, list and traverse, with their attributes and the
  // security descriptor's reading.
  std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  // Without a SID the user's own entry is left out and the folder can still be made; full control
  // then stays with the system and the administrators.
  if (!userSid.empty()) sddl += "(A;OICI;FA;;;" + userSid + ")";
  return sddl + "(A;OICI;0x1200a9;;;AU)";
}

FolderState EnsureFolder(const std::string& folder) {
  if (!FolderExists(folder) && !IsLinkFolder(folder)) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(FolderSecurity(UserSid()).c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
      return FolderState::kNotMade;
    std::unique_ptr<void, LocalFreer> owned(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    ::CreateDirectoryA(folder.c_str(), &attributes);
  }
  // The result of the creation is not looked at, since these checks decide: a real folder that
  // another process made in the meantime is accepted, a link is refused.
  if (IsLinkFolder(folder)) return FolderState::kIsLink;
  return FolderExists(folder) ? FolderState::kReady : FolderState::kNotMade;
}

UniqueHandle HoldFolder(const std::string& folder) {
  // No delete sharing: the folder cannot be renamed or removed while held.
  return Owned(::CreateFileA(Entry(folder).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
  ULARGE_INTEGER available;
  // The first output is what the calling user may still use, which a quota can make less than the
  // disk's free total.
  if (!::GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

bool FlushFile(const std::string& path) {
  // Write access is what FlushFileBuffers needs; sharing everything, it is
  // refused only by a holder that shares no writing.
  UniqueHandle file = OpenPlainFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  return file && ::FlushFileBuffers(file.get()) != 0;
}

std::optional<std::string> StoredName(const std::string& folder, const std::string& name) {
  // A search for one name without wildcards answers with the entry's stored
  // name whichever of its names (any case, the short one) was asked.
  WIN32_FIND_DATAA data;
  HANDLE raw = ::FindFirstFileA((folder + name).c_str(), &data);
  if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
  Find find(raw);
  return std::string(data.cFileName);
}

FolderLock::Result FolderLock::Take(const std::string& folder) {
  // Gives up a lock this object already holds, so it never owns two and the old handle is not
  // lost.
  Release();
  const std::string path = folder + kLockName;
  // The second attempt is for the case that the first found a lock left behind and removed it. If
  // another export takes the name in between, the second attempt finds it in use and answers
  // kBusy.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueHandle lock =
        CreateNewFile(path, GENERIC_READ | GENERIC_WRITE, 0, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
    if (lock) {
      // Ownership passes to the member; left in the local handle, the lock would be closed, and so
      // deleted, on return.
      m_hFile = lock.release();
      return Result::kTaken;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return Result::kFailed;
    // Held by another export (it shares nothing), else left behind: a
    // plain file is removed and the lock made anew; a link is refused.
    EntryKind kind = EntryKind::kNone;
    OpenPlainFile(path, GENERIC_READ, 0, &kind);
    if (kind == EntryKind::kInUse) return Result::kBusy;
    if (kind == EntryKind::kOther) return Result::kLink;
    if (kind == EntryKind::kNoAccess) return Result::kFailed;
    // kNone comes here too, when the holder ended since the failed creation: nothing there counts
    // as removed, and the loop tries again.
    if (!RemovePlainFile(path)) return Result::kFailed;
  }
  return Result::kFailed;
}

void FolderLock::Release() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

ManifestRead ReadManifest(const std::string& folder, std::vector<ManifestEntry>* entries, int* unreadable,
                          std::vector<std::string>* kept) {
  // Cleared before anything can fail, so a failed read does not leave the entries of an earlier
  // one.
  entries->clear();
  *unreadable = 0;
  if (kept != nullptr) kept->clear();
  EntryKind kind = EntryKind::kNone;
  UniqueHandle file = OpenPlainFile(folder + kManifestName, GENERIC_READ, FILE_SHARE_READ, &kind);
  if (!file) {
    // Only a missing file is kAbsent. One in use or without access is kFailed, so a caller does
    // not take an existing list for an empty one.
    return kind == EntryKind::kNone    ? ManifestRead::kAbsent
           : kind == EntryKind::kOther ? ManifestRead::kNotPlain
                                       : ManifestRead::kFailed;
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) return ManifestRead::kFailed;
  if (static_cast<std::uint64_t>(size.QuadPart) > kManifestMaxBytes) return ManifestRead::kTooLarge;
  try {
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t have = 0;
    for (;;) {
      // One byte beyond the size read: a file that grew past the limit
      // meanwhile is still refused.
      if (have == text.size()) {
        if (text.size() > kManifestMaxBytes) return ManifestRead::kTooLarge;
        // Growing also keeps the read from asking for 0 bytes, which would look like the end. A
        // file of 100 bytes is read whole, text then grows to 65,636 if the limit allows, and the
        // next read returns 0 and ends the loop. An empty file grows before its first read.
        text.resize(std::min<std::size_t>(text.size() + 65536, kManifestMaxBytes + 1));
      }
      DWORD read = 0;
      if (!::ReadFile(file.get(), &text[have], static_cast<DWORD>(text.size() - have), &read, nullptr))
        return ManifestRead::kFailed;
      if (read == 0) break;
      have += read;
    }
    text.resize(have);
    // Counted before parsing, so a file of very many short lines is refused before entries are
    // built from it. If the limit were 3, two line ends would pass and three would not.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= kManifestMaxLines)
      return ManifestRead::kTooLarge;
    *entries = ParseManifest(text, unreadable, kept);
  } catch (const std::bad_alloc&) {
    entries->clear();
    if (kept != nullptr) kept->clear();
    return ManifestRead::kNoMemory;
  }
  return ManifestRead::kRead;
}

bool WriteManifest(const std::string& folder, const std::vector<ManifestEntry>& entries,
                   const std::vector<std::string>& kept) {
  const std::string temp = folder + kManifestTempName;
  std::string text;
  try {
    // The text is complete in memory before the disk is touched, so running out of memory leaves
    // the folder as it was.
    text = FormatManifest(entries, kept);
  } catch (const std::bad_alloc&) {
    return false;
  }
  {
    // A temporary file left by a run that died goes first; a link there
    // is left alone and the manifest is not written.
    if (!RemovePlainFile(temp)) return false;
    // Opened without sharing, so it has to be closed at the end of this block before MovePlainFile
    // can open the same file.
    UniqueHandle file = CreateNewFile(temp, GENERIC_WRITE, 0);
    if (!file) return false;
    DWORD written = 0;
    // The flush comes before the move, so that the manifest's name is not given to data still
    // waiting in the cache. After a failure here the old manifest stands, and the next call
    // removes the temporary file.
    if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !::FlushFileBuffers(file.get()))
      return false;
  }
  // The move replaces the manifest's name, never writes through it.
  return MovePlainFile(temp, folder + kManifestName, true);
}

std::string UtcNow() {
  SYSTEMTIME t;
  ::GetSystemTime(&t);
  // Fixed widths with leading zeros make these texts sort in order of time.
  return qor::Format("%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

}  // namespace ExportPlan
