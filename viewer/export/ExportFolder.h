// The export folder as both exporting programs see it: which files are
// there and which changed across a library call, its lock, the room on its
// disk, flushing a file to disk, and its manifest, written whole to a
// temporary file in the folder and moved over the old one, so that an
// interrupted run leaves either the old or the new manifest.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Manifest.h"

namespace ExportPlan {

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t written = 0;  // last write time
  bool operator==(const FileStamp& o) const { return size == o.size && written == o.written; }
};

// The plain files directly in the folder (upper-case name -> name, stamp):
// names that differ only in letter case are one file there.
struct FolderListing {
  std::map<std::string, std::pair<std::string, FileStamp>> files;
  bool Has(const std::string& name) const { return Find(name) != nullptr; }
  // The name as the folder spells it and its stamp, or null.
  const std::pair<std::string, FileStamp>* Find(const std::string& name) const;
};
FolderListing ListFolder(const std::string& folder);

// Names of files that are new in `after` or changed since `before`, in
// name order, the exports' own working files left out.
std::vector<std::string> ChangedFiles(const FolderListing& before, const FolderListing& after);

bool FolderExists(const std::string& folder);
// Creates the folder (one level) when it is not there; false when it is
// still no folder.
bool EnsureFolder(const std::string& folder);

// Free bytes for this user on the folder's disk; none when not known.
std::optional<std::uint64_t> FreeBytes(const std::string& folder);

// Writes the file's cached data to the disk; false when it cannot be opened
// or flushed.
bool FlushFile(const std::string& path);

enum class ManifestRead { kRead, kAbsent, kFailed };
ManifestRead ReadManifest(const std::string& folder, std::vector<ManifestEntry>* entries, int* unreadable);
bool WriteManifest(const std::string& folder, const std::vector<ManifestEntry>& entries);

// One export at a time per folder: the lock file, open without sharing for
// the whole run and deleted when closed, by the system also when the
// process dies.
class FolderLock {
 public:
  enum class Result { kTaken, kBusy, kFailed };
  FolderLock() = default;
  ~FolderLock() { Release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Result Take(const std::string& folder);
  void Release();

 private:
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// UTC now as 2026-12-15T21:40:03Z.
std::string UtcNow();

}  // namespace ExportPlan
