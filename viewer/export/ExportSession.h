// One export run into the folder, shared by the progress dialog's worker and
// the console exporter. A recording counts as exported only by what landed:
// a non-empty file appeared or changed in the folder, the card was still
// there after its make and the disk was not left full. A file that cannot be
// trusted never stays under its final name (it ends in .incomplete), never
// enters the manifest, and earlier files that the manifest ties to a
// recording of the same name in any letter case are set aside during the
// make and kept: a new file that lands on one of another recording gets a
// distinct name ("EV0501 (2).avi"). No window calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ExportFolder.h"
#include "ExportPlan.h"
#include "Manifest.h"
#include "QorLib.h"

namespace ExportPlan {

struct Job {
  std::string name;
  JobKind kind = JobKind::Avi;
  int mode = ModeNormal;
  RecordingFacts facts;
};

// The kind as the manifest names it: avi, jpg or qor.
const char* KindWord(JobKind kind);

// Why a manifest that was not read keeps an export from starting; kNone
// when it was read or is absent.
RunFailure ManifestReadFailure(ManifestRead read);

struct Exported {
  bool ok = false;
  NotExported why = NotExported::kNoFile;  // when not ok
  std::vector<ManifestEntry> files;        // when ok: what went into the manifest
  bool cardGone = false;                   // the device check after the make found no card
};

class ExportSession {
 public:
  explicit ExportSession(std::string folder = kFolder);
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  // Makes the folder (or refuses one that is a link), holds it and takes
  // its lock for the session's life, puts back what a run that died left
  // set aside, and reads the manifest.
  RunFailure Open();
  const std::vector<ManifestEntry>& Manifest() const { return m_manifest; }
  // Manifest lines that could not be used; they are dropped when it is written.
  int UnreadableLines() const { return m_unreadable; }

  // Whether the folder's disk has room for recordings of `needed` bytes in
  // all; `free` gets what it has. Unknown free space counts as room.
  bool HasRoomFor(std::uint64_t needed, std::uint64_t* free) const;

  // Exports one recording and records its files in the manifest (which
  // SaveManifest then writes).
  Exported Export(const CQorLib* lib, const Job& job, std::FILE* trace);
  bool SaveManifest();

  // How the session learns the disk's free bytes; tests put in their own.
  using FreeBytesFn = std::optional<std::uint64_t> (*)(const std::string& folder);
  static FreeBytesFn s_pfnFreeBytes;

 private:
  struct SetAside {
    std::string file;  // its name in the folder
    std::string kept;  // its name while set aside
  };
  std::string Path(const std::string& name) const { return m_folder + name; }
  void PutBack(std::vector<SetAside>* aside);
  void RestoreLeftovers();
  // The file moved to `name`, or to a distinct name when that is taken.
  std::string MoveFree(const std::string& from, const std::string& name);

  std::string m_folder;
  UniqueHandle m_folderHold;
  FolderLock m_lock;
  std::vector<ManifestEntry> m_manifest;
  int m_unreadable = 0;
};

}  // namespace ExportPlan
