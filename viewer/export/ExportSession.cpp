#include "ExportSession.h"

#include <algorithm>
#include <utility>

#include "ExportRecording.h"
#include "Sha256.h"

namespace ExportPlan {

namespace {

// Whether the wrappers will call the library at all: an unbound library
// makes no make call, and its device check says nothing of the card.
bool Bound(const CQorLib* lib) { return lib != nullptr && lib->m_hModule != nullptr && lib->m_hContext != 0; }

bool CardPresent(const CQorLib* lib) {
  if (!Bound(lib)) return true;
  BYTE disk = 0;
  lib->Check_Qor_Device(&disk);
  return disk != 0;
}

// From the last dot on, or empty.
std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

const char* KindWord(JobKind kind) {
  switch (kind) {
    case JobKind::RawBackup:
      return "qor";
    case JobKind::Picture:
      return "jpg";
    case JobKind::Avi:
      break;
  }
  return "avi";
}

RunFailure ManifestReadFailure(ManifestRead read) {
  switch (read) {
    case ManifestRead::kRead:
    case ManifestRead::kAbsent:
      return RunFailure::kNone;
    case ManifestRead::kFailed:
      break;
    case ManifestRead::kTooLarge:
      return RunFailure::kManifestTooLarge;
    case ManifestRead::kNoMemory:
      return RunFailure::kNoMemory;
    case ManifestRead::kNotPlain:
      return RunFailure::kLinkInFolder;
  }
  return RunFailure::kManifestUnreadable;
}

ExportSession::FreeBytesFn ExportSession::s_pfnFreeBytes = &FreeBytes;

ExportSession::ExportSession(std::string folder) : m_folder(std::move(folder)) {}

RunFailure ExportSession::Open() {
  switch (EnsureFolder(m_folder)) {
    case FolderState::kReady:
      break;
    case FolderState::kNotMade:
      return RunFailure::kNoFolder;
    case FolderState::kIsLink:
      return RunFailure::kFolderIsLink;
  }
  // Held before anything is written, and checked again once held: the
  // folder cannot become a link while the run writes into it.
  m_folderHold = HoldFolder(m_folder);
  if (!m_folderHold) return RunFailure::kNoFolder;
  if (EnsureFolder(m_folder) == FolderState::kIsLink) return RunFailure::kFolderIsLink;
  switch (m_lock.Take(m_folder)) {
    case FolderLock::Result::kTaken:
      break;
    case FolderLock::Result::kBusy:
      return RunFailure::kBusy;
    case FolderLock::Result::kFailed:
      return RunFailure::kNoFolder;
    case FolderLock::Result::kLink:
      return RunFailure::kLinkInFolder;
  }
  RestoreLeftovers();
  return ManifestReadFailure(ReadManifest(m_folder, &m_manifest, &m_unreadable));
}

bool ExportSession::HasRoomFor(std::uint64_t needed, std::uint64_t* free) const {
  const std::optional<std::uint64_t> bytes = s_pfnFreeBytes(m_folder);
  *free = bytes.value_or(0);
  return !bytes || RoomFor(needed, *bytes);
}

std::string ExportSession::MoveFree(const std::string& from, const std::string& name) {
  const FolderListing listing = ListFolder(m_folder);
  const std::string to =
      listing.Has(name) ? DistinctName(name, [&](const std::string& n) { return listing.Has(n); }) : name;
  return MovePlainFile(Path(from), Path(to), false) ? to : from;
}

void ExportSession::PutBack(std::vector<SetAside>* aside) {
  for (const SetAside& a : *aside) MoveFree(a.kept, a.file);
  aside->clear();
}

// A run that died during a make left earlier files set aside and perhaps a
// picture half written: the files go back (under a distinct name when a
// new file took theirs), the picture becomes .incomplete.
void ExportSession::RestoreLeftovers() {
  const FolderListing listing = ListFolder(m_folder);
  for (const auto& entry : listing.files) {
    const std::string& name = entry.second.first;
    if (EndsWithNoCase(name, kKeptSuffix)) {
      MoveFree(name, name.substr(0, name.size() - (sizeof kKeptSuffix - 1)));
    } else if (EndsWithNoCase(name, kPartSuffix)) {
      const std::string file = name.substr(0, name.size() - (sizeof kPartSuffix - 1));
      const FolderListing now = ListFolder(m_folder);
      MovePlainFile(Path(name), Path(IncompleteName(file, [&](const std::string& n) { return now.Has(n); })), false);
    }
  }
}

Exported ExportSession::Export(const CQorLib* lib, const Job& job, std::FILE* trace) {
  Exported out;
  if (!IsSafeFileName(job.name)) {
    out.why = NotExported::kUnsafeName;
    return out;
  }

  // The library writes its own file at the recording's name: a link or
  // folder there would take its bytes elsewhere, so the make is not made.
  for (const std::string& file : LibraryFileNames(job.name, job.kind)) {
    if (KindOfEntry(Path(file)) == EntryKind::kOther) {
      out.why = NotExported::kLinkInTheWay;
      return out;
    }
  }

  // The library chooses its files' names: what the manifest ties to a
  // recording of this name, in any letter case, is what a make may land on.
  std::vector<SetAside> aside;
  {
    const FolderListing listing = ListFolder(m_folder);
    for (const std::string& file : FilesOfNameInAnyCase(m_manifest, job.name)) {
      if (!listing.Has(file)) continue;
      const std::string kept = file + kKeptSuffix;
      if (!MovePlainFile(Path(file), Path(kept), false)) {
        PutBack(&aside);
        out.why = NotExported::kNotSetAside;
        return out;
      }
      aside.push_back({file, kept});
    }
  }

  const FolderListing before = ListFolder(m_folder);
  if (!ExportRecording(lib, job.name, job.kind, job.mode, trace, &out.why)) {
    PutBack(&aside);
    return out;
  }
  // A picture is saved under its own file name, which ends in .jpg when
  // the card's name has another extension.
  const std::string picture = PictureFileName(job.name);
  const std::string part = picture + kPartSuffix;
  const bool cardPresent = CardPresent(lib);
  const std::optional<std::uint64_t> free = s_pfnFreeBytes(m_folder);
  const bool diskFull = free && *free < kLowSpace;
  out.cardGone = !cardPresent;

  std::vector<std::string> files;
  if (job.kind == JobKind::Picture) {
    // The picture is whole in its part file; it takes its name only when
    // the export is trusted, which the checks below repeat for every kind.
    if (cardPresent && !diskFull && !MovePlainFile(Path(part), Path(picture), true)) {
      RemovePlainFile(Path(part));
      PutBack(&aside);
      out.why = NotExported::kPictureNotWritten;
      return out;
    }
    files.push_back(cardPresent && !diskFull ? picture : part);
  } else {
    files = ChangedFiles(before, ListFolder(m_folder));
  }

  const FolderListing after = ListFolder(m_folder);
  std::vector<std::string> nonEmpty;
  for (const std::string& f : files) {
    const auto* found = after.Find(f);
    if (found != nullptr && found->second.size > 0) nonEmpty.push_back(found->first);
  }

  const bool trusted = cardPresent && !diskFull && !nonEmpty.empty();
  if (!trusted) {
    out.why = !cardPresent    ? NotExported::kCardRemoved
              : diskFull      ? NotExported::kDiskFull
              : files.empty() ? NotExported::kNoFile
                              : NotExported::kEmptyFile;
    for (const std::string& f : files) {
      if (std::none_of(nonEmpty.begin(), nonEmpty.end(), [&](const std::string& n) { return EqualNoCase(n, f); })) {
        RemovePlainFile(Path(f));
        continue;
      }
      const FolderListing now = ListFolder(m_folder);
      const std::string base = EndsWithNoCase(f, kPartSuffix) ? f.substr(0, f.size() - (sizeof kPartSuffix - 1)) : f;
      MovePlainFile(Path(f), Path(IncompleteName(base, [&](const std::string& n) { return now.Has(n); })), false);
    }
    PutBack(&aside);
    return out;
  }

  const std::string time = UtcNow();
  bool allRecorded = true;
  for (std::string file : nonEmpty) {
    // A new file on the name of an earlier one that was set aside: it
    // replaces that one if it is of this very recording; else both stay.
    const auto earlier =
        std::find_if(aside.begin(), aside.end(), [&](const SetAside& a) { return EqualNoCase(a.file, file); });
    if (earlier != aside.end()) {
      auto ofThisRecording = [&](const SetAside& a) {
        const auto entry = std::find_if(m_manifest.begin(), m_manifest.end(),
                                        [&](const ManifestEntry& e) { return EqualNoCase(e.file, a.file); });
        return entry != m_manifest.end() && SameRecording(*entry, job.name, job.facts);
      };
      // Its own earlier file of the same extension: the new one takes that
      // name (a letter-case twin exported again keeps its "(2)").
      const auto own =
          ofThisRecording(*earlier) ? earlier : std::find_if(aside.begin(), aside.end(), [&](const SetAside& a) {
            return ofThisRecording(a) && EqualNoCase(Extension(a.file), Extension(file));
          });
      std::string name;
      if (own != aside.end()) {
        name = own->file;
        RemovePlainFile(Path(own->kept));
        aside.erase(own);
      } else {
        const FolderListing now = ListFolder(m_folder);
        name = DistinctName(file, [&](const std::string& n) {
          return now.Has(n) ||
                 std::any_of(aside.begin(), aside.end(), [&](const SetAside& a) { return EqualNoCase(a.file, n); });
        });
      }
      if (!EqualNoCase(name, file) && MovePlainFile(Path(file), Path(name), false)) file = name;
    }
    ManifestEntry entry;
    if (!NameFitsManifest(file) || !FlushFile(Path(file)) || !Sha256OfFile(Path(file), &entry.sha256, &entry.size)) {
      allRecorded = false;
      continue;
    }
    entry.file = file;
    entry.hasDetails = true;
    entry.time = time;
    entry.kind = KindWord(job.kind);
    entry.category = QorCategoryName(job.facts.category);
    entry.recording = job.name;
    entry.hasFacts = true;
    entry.recordingBytes = job.facts.bytes;
    entry.recordingSeconds = job.facts.seconds;
    RecordEntry(&m_manifest, entry);
    out.files.push_back(entry);
  }
  PutBack(&aside);
  out.ok = allRecorded;
  if (!allRecorded) out.why = NotExported::kNotReadBack;
  return out;
}

bool ExportSession::SaveManifest() { return WriteManifest(m_folder, m_manifest); }

}  // namespace ExportPlan
