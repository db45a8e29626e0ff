// One export run into the folder, shared by the progress dialog's worker and
// the console exporter. A recording counts as exported only by what landed:
// a non-empty file appeared or changed in the folder, the card was still
// there after its make and the disk was not left full. No window calls.
//
// Nothing whole is ever replaced by something unread, and a run that dies at
// any point leaves the folder for the next run to mend:
//   1. Every file standing at a name the export will write (asked of the file
//      system, so letter case and short names count) is set aside as
//      NAME.qorkeep; a make by the library is marked by an empty
//      NAME.qorpart, a picture is written whole into NAME.qorpart.
//   2. The make. A new file that the checks do not trust, or that cannot be
//      read back, never stays under its final name: it ends in .incomplete.
//   3. The new file is flushed, hashed and listed in the manifest, which is
//      written; only then is the earlier copy of this very recording removed
//      and the other set-aside files go back (a new file that took the name
//      of another recording's file gets a distinct one: "EV0501 (2).avi").
// Mend, the first step of every run (and the failure path of a step): a
// NAME.qorpart whose NAME is not listed with its hash makes NAME .incomplete;
// a NAME.qorkeep goes back under its name, unless NAME is listed with its
// hash, when it is the earlier copy and is removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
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
  bool manifestWritten = true;             // false: the manifest could not be written, the run stops
  bool libraryIgnoresFolder = false;       // the library wrote into its own folder instead: the run stops
  std::vector<Mended> mended;              // what a failed step did with the files it left
};

class ExportSession {
 public:
  explicit ExportSession(std::string folder = kFolder);
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  // Makes the folder (or refuses one that is a link), holds it and takes
  // its lock for the session's life, reads the manifest and mends what a
  // run that died left (Mended() says what).
  RunFailure Open();
  const std::vector<ManifestEntry>& Manifest() const { return m_manifest; }
  // Manifest lines that could not be used; they are written back as found.
  int UnreadableLines() const { return static_cast<int>(m_unreadable.size()); }
  const std::vector<ExportPlan::Mended>& Mends() const { return m_mended; }
  const std::string& Folder() const { return m_folder; }

  // Whether the folder's disk has room for recordings of `needed` bytes in
  // all; `free` gets what it has. Unknown free space counts as room.
  bool HasRoomFor(std::uint64_t needed, std::uint64_t* free) const;

  // Exports one recording, writing the manifest once its files are listed.
  Exported Export(const CQorLib* lib, const Job& job, std::FILE* trace);
  bool SaveManifest();

  // Steps of an export, for tests that stop a run between them.
  enum class Step { kSetAside, kMade, kListed };
  using StepFn = void (*)(Step step, const std::string& folder);
  static StepFn s_pfnStep;

  // How the session learns the disk's free bytes; tests put in their own.
  using FreeBytesFn = std::optional<std::uint64_t> (*)(const std::string& folder);
  static FreeBytesFn s_pfnFreeBytes;

 private:
  struct SetAside {
    std::string file;  // its name in the folder
    std::string kept;  // its name while set aside
  };
  std::string Path(const std::string& name) const { return m_folder + name; }
  // Whether `file` is listed in the manifest and still has the listed bytes.
  bool Listed(const std::string& file) const;
  // Sets aside what stands at the names a make of the job writes (and the
  // files of its recording in any letter case) and marks a library make;
  // the reason when it cannot, with what was done left for the mend.
  std::optional<NotExported> Prepare(const Job& job, std::vector<SetAside>* aside);
  // The mend of the folder against m_manifest; appends what it did.
  void Mend(std::vector<ExportPlan::Mended>* done);
  // Moves the plain file `file` to the .incomplete name of `as`, or removes
  // it when empty; false when that failed.
  bool Untrusted(const std::string& file, const std::string& as, std::vector<ExportPlan::Mended>* done);
  Exported Failed(Exported out, NotExported why);

  std::string m_folder;
  UniqueHandle m_folderHold;
  FolderLock m_lock;
  std::vector<ManifestEntry> m_manifest;
  std::vector<std::string> m_unreadable;
  std::vector<ExportPlan::Mended> m_mended;
  // The library's own folder, held while exporting into another.
  std::unique_ptr<ExportSession> m_guard;
};

}  // namespace ExportPlan
