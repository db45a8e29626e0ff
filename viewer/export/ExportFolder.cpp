#include "ExportFolder.h"

#include <windows.h>

#include <memory>

#include "Format.h"

namespace ExportPlan {

namespace {

struct FindCloser {
  void operator()(void* h) const { ::FindClose(h); }
};
struct HandleCloser {
  void operator()(void* h) const { ::CloseHandle(h); }
};
using Find = std::unique_ptr<void, FindCloser>;
using File = std::unique_ptr<void, HandleCloser>;

// The key under which the folder's listing keeps a name: letters folded as
// the names are compared.
std::string Key(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return r;
}

}  // namespace

const std::pair<std::string, FileStamp>* FolderListing::Find(const std::string& name) const {
  const auto it = files.find(Key(name));
  return it != files.end() ? &it->second : nullptr;
}

FolderListing ListFolder(const std::string& folder) {
  FolderListing listing;
  WIN32_FIND_DATAA data;
  HANDLE raw = ::FindFirstFileA((folder + "*").c_str(), &data);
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

std::vector<std::string> ChangedFiles(const FolderListing& before, const FolderListing& after) {
  std::vector<std::string> changed;
  for (const auto& [key, file] : after.files) {
    if (IsWorkingFile(file.first)) continue;
    const auto old = before.files.find(key);
    if (old == before.files.end() || !(old->second.second == file.second)) changed.push_back(file.first);
  }
  return changed;
}

bool FolderExists(const std::string& folder) {
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EnsureFolder(const std::string& folder) {
  if (!FolderExists(folder)) ::CreateDirectoryA(folder.c_str(), nullptr);
  return FolderExists(folder);
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

bool FlushFile(const std::string& path) {
  // Write access is what FlushFileBuffers needs; others may go on reading.
  HANDLE raw = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return false;
  File file(raw);
  return ::FlushFileBuffers(raw) != 0;
}

FolderLock::Result FolderLock::Take(const std::string& folder) {
  Release();
  m_hFile = ::CreateFileA((folder + kLockName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (m_hFile != INVALID_HANDLE_VALUE) return Result::kTaken;
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? Result::kBusy : Result::kFailed;
}

void FolderLock::Release() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

ManifestRead ReadManifest(const std::string& folder, std::vector<ManifestEntry>* entries, int* unreadable) {
  entries->clear();
  *unreadable = 0;
  HANDLE raw = ::CreateFileA((folder + kManifestName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ManifestRead::kAbsent
                                                                          : ManifestRead::kFailed;
  }
  File file(raw);
  std::string text;
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(raw, buffer, sizeof buffer, &read, nullptr)) return ManifestRead::kFailed;
    if (read == 0) break;
    text.append(buffer, read);
  }
  *entries = ParseManifest(text, unreadable);
  return ManifestRead::kRead;
}

bool WriteManifest(const std::string& folder, const std::vector<ManifestEntry>& entries) {
  const std::string temp = folder + kManifestTempName;
  const std::string text = FormatManifest(entries);
  {
    HANDLE raw = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return false;
    File file(raw);
    DWORD written = 0;
    if (!::WriteFile(raw, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size() ||
        !::FlushFileBuffers(raw))
      return false;
  }
  return ::MoveFileExA(temp.c_str(), (folder + kManifestName).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string UtcNow() {
  SYSTEMTIME t;
  ::GetSystemTime(&t);
  return qor::Format("%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

}  // namespace ExportPlan
