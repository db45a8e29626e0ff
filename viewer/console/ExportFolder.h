// The export folder as the console exporter sees it: which files are there,
// which changed across a library call, and its manifest, written whole to a
// temporary file in the folder and moved over the old one, so that an
// interrupted run leaves either the old or the new manifest.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Manifest.h"

namespace QorExport {

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t written = 0;  // last write time
  bool operator==(const FileStamp& o) const { return size == o.size && written == o.written; }
};

// The plain files directly in the folder (lower-case name -> name, stamp).
struct FolderListing {
  std::map<std::string, std::pair<std::string, FileStamp>> files;
};
FolderListing ListFolder(const std::string& folder);

// Names of files that are new in `after` or changed since `before`, in
// name order, the manifest's own files left out.
std::vector<std::string> ChangedFiles(const FolderListing& before, const FolderListing& after);

bool FolderExists(const std::string& folder);
// Creates the folder (one level) when it is not there; false when it is
// still no folder.
bool EnsureFolder(const std::string& folder);

enum class ManifestRead { kRead, kAbsent, kFailed };
ManifestRead ReadManifest(const std::string& folder, std::vector<ManifestEntry>* entries, int* unreadable);
bool WriteManifest(const std::string& folder, const std::vector<ManifestEntry>& entries);

// UTC now as 2026-12-15T21:40:03Z.
std::string UtcNow();

}  // namespace QorExport
