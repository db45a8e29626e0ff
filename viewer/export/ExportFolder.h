// The export folder as both exporting programs see it: which files are
// there and which changed across a library call, its lock, the room on its
// disk, flushing a file to disk, and its manifest, written whole to a
// temporary file in the folder and moved over the old one, so that an
// interrupted run leaves either the old or the new manifest.
//
// The viewer runs elevated and the folder may be writable by others: the
// program never writes through a link. It makes the folder with security
// that lets only the system, administrators and the user write there,
// refuses a folder that is a reparse point (junction, symbolic link), holds
// the folder open so it cannot be swapped during a run, creates every file
// of its own new, and touches an existing file (flush, hash, move, delete)
// only through a handle opened on the entry itself that shows a plain file
// with one name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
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

struct HandleCloser {
  void operator()(void* h) const { ::CloseHandle(h); }
};
// An open handle; null for none.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// What the file system says of an entry, read without following a link at
// its name.
struct EntryFacts {
  DWORD attributes = 0;  // FILE_ATTRIBUTE_*
  DWORD links = 0;       // names of the file's data
};
// Whether the export may write, hash, move or delete the entry: not a
// folder, not a reparse point, and the only name of its data (a hard link
// would let a write here change a file elsewhere).
bool IsPlainFile(const EntryFacts& facts);

// kInUse: another process holds it without sharing what was asked;
// kNoAccess: it could not be opened otherwise; kOther: a folder or link.
enum class EntryKind { kNone, kPlainFile, kInUse, kNoAccess, kOther };
// The entry at `path` opened on itself with `access`, when it is a plain
// file; else null, and `kind` (when given) says what is there.
UniqueHandle OpenPlainFile(const std::string& path, DWORD access, DWORD share, EntryKind* kind = nullptr);
EntryKind KindOfEntry(const std::string& path);
// Deletes a plain file through its own handle; false when it is no plain
// file or the deletion failed. Nothing there counts as deleted.
bool RemovePlainFile(const std::string& path);
// Renames a plain file through its own handle to `to` (a full path),
// replacing what is there when `replace`; false when it is no plain file or
// the rename failed.
bool MovePlainFile(const std::string& from, const std::string& to, bool replace);
// Creates `path` anew for writing, failing when anything (a file, a link,
// a folder) is there already.
UniqueHandle CreateNewFile(const std::string& path, DWORD access, DWORD share, DWORD flags = FILE_ATTRIBUTE_NORMAL);

bool FolderExists(const std::string& folder);
// Whether two paths name one folder, as the file system identifies it
// (another spelling, a short name, a mapped drive and its share).
bool SameFolder(const std::string& a, const std::string& b);
enum class FolderState { kReady, kNotMade, kIsLink };
// Creates the folder (one level) when it is not there, with FolderSecurity;
// whether made now or found, a folder that is a reparse point is refused.
FolderState EnsureFolder(const std::string& folder);
// The security of a folder the export makes, as SDDL: protected from the
// drive's inherited rights; full control for the system, the
// administrators and the user `userSid` (so that the user can tidy the
// exports without elevation); read and list for other signed-in users.
std::string FolderSecurity(const std::string& userSid);
// The folder held open for a run, so that it is not renamed or replaced
// (by a junction, say) while the run writes into it.
UniqueHandle HoldFolder(const std::string& folder);

// Free bytes for this user on the folder's disk; none when not known.
std::optional<std::uint64_t> FreeBytes(const std::string& folder);

// Writes the file's cached data to the disk; false when it cannot be opened
// for writing (another program holds it without sharing writes) or flushed.
bool FlushFile(const std::string& path);

// The name under which the folder stores the entry that `name` opens, as the
// file system resolves it: another letter case (its own folding, beyond
// ASCII) or a short 8.3 alias gives the stored long name. None when nothing
// is there.
std::optional<std::string> StoredName(const std::string& folder, const std::string& name);

// kNotPlain: a link or folder stands at the manifest's name.
enum class ManifestRead { kRead, kAbsent, kFailed, kTooLarge, kNoMemory, kNotPlain };
// `kept`, when given, gets the lines that could not be used (ParseManifest),
// which WriteManifest writes back after the entries.
ManifestRead ReadManifest(const std::string& folder, std::vector<ManifestEntry>* entries, int* unreadable,
                          std::vector<std::string>* kept = nullptr);
bool WriteManifest(const std::string& folder, const std::vector<ManifestEntry>& entries,
                   const std::vector<std::string>& kept = {});

// One export at a time per folder: the lock file, created new, open without
// sharing for the whole run and deleted when closed, by the system also
// when the process dies. A plain lock file left behind is taken over; a
// link at its name is refused.
class FolderLock {
 public:
  // kLink: a link stands at the lock's name.
  enum class Result { kTaken, kBusy, kFailed, kLink };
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
