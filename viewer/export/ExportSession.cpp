#include "ExportSession.h"

#include <algorithm>
#include <memory>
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
ExportSession::StepFn ExportSession::s_pfnStep = nullptr;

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
  int unreadable = 0;
  const RunFailure read = ManifestReadFailure(ReadManifest(m_folder, &m_manifest, &unreadable, &m_unreadable));
  // Without the manifest nothing left counts as listed: every set-aside
  // file goes back and every unfinished one is kept as .incomplete.
  Mend(&m_mended);
  if (read != RunFailure::kNone) return read;
  // Another folder than the library's own: that one, when it is there, is
  // guarded too (its lock taken, what is there set aside for each make),
  // should the library write there all the same.
  if (FolderExists(kFolder) && !SameFolder(m_folder, kFolder)) {
    m_guard = std::make_unique<ExportSession>(kFolder);
    const RunFailure guard = m_guard->Open();
    m_mended.insert(m_mended.end(), m_guard->m_mended.begin(), m_guard->m_mended.end());
    if (guard != RunFailure::kNone) return guard;
  }
  return RunFailure::kNone;
}

bool ExportSession::HasRoomFor(std::uint64_t needed, std::uint64_t* free) const {
  const std::optional<std::uint64_t> bytes = s_pfnFreeBytes(m_folder);
  *free = bytes.value_or(0);
  return !bytes || RoomFor(needed, *bytes);
}

bool ExportSession::Listed(const std::string& file) const {
  const auto entry = std::find_if(m_manifest.begin(), m_manifest.end(),
                                  [&](const ManifestEntry& e) { return EqualNoCase(e.file, file); });
  if (entry == m_manifest.end()) return false;
  std::string hex;
  std::uint64_t size = 0;
  return Sha256OfFile(Path(file), &hex, &size) && StateOf(*entry, true, size, hex) == FileState::kMatching;
}

bool ExportSession::Untrusted(const std::string& file, const std::string& as, std::vector<ExportPlan::Mended>* done) {
  // A link or folder at the name is nobody's export: it is left alone.
  EntryKind kind = EntryKind::kNone;
  LARGE_INTEGER size = {};
  {
    UniqueHandle h =
        OpenPlainFile(Path(file), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &kind);
    if (kind == EntryKind::kNone || kind == EntryKind::kOther) return true;
    if (h && !::GetFileSizeEx(h.get(), &size)) size.QuadPart = 1;
  }
  // An empty file holds nothing to keep.
  if (kind == EntryKind::kPlainFile && size.QuadPart == 0 && RemovePlainFile(Path(file))) return true;
  const std::string to = IncompleteName(as, [&](const std::string& n) { return StoredName(m_folder, n).has_value(); });
  const bool moved = MovePlainFile(Path(file), Path(to), false);
  done->push_back({moved ? Mended::What::kIncomplete : Mended::What::kNotMoved, file, to});
  return moved;
}

// Markers first: an unfinished file must be out of the way before the
// earlier file goes back to its name.
void ExportSession::Mend(std::vector<ExportPlan::Mended>* done) {
  const FolderListing listing = ListFolder(m_folder);
  for (const auto& entry : listing.files) {
    const std::string& part = entry.second.first;
    if (!EndsWithNoCase(part, kPartSuffix)) continue;
    const std::string file = part.substr(0, part.size() - (sizeof kPartSuffix - 1));
    const std::optional<std::string> stored = StoredName(m_folder, file);
    // The marker stays while the unfinished file cannot be moved: the next
    // run still knows what it is.
    if (stored && !IsReservedFileName(*stored) && !Listed(*stored) && !Untrusted(*stored, *stored, done)) continue;
    // A picture's part holds its bytes; a make's is an empty marker.
    Untrusted(part, file, done);
  }
  for (const auto& entry : listing.files) {
    const std::string& kept = entry.second.first;
    if (!EndsWithNoCase(kept, kKeptSuffix) || KindOfEntry(Path(kept)) != EntryKind::kPlainFile) continue;
    const std::string file = kept.substr(0, kept.size() - (sizeof kKeptSuffix - 1));
    const std::optional<std::string> stored = StoredName(m_folder, file);
    if (stored && Listed(*stored)) {
      if (RemovePlainFile(Path(kept)))
        done->push_back({Mended::What::kRetired, kept, *stored});
      else
        done->push_back({Mended::What::kNotMoved, kept, file});
      continue;
    }
    if (stored) Untrusted(*stored, *stored, done);
    const bool moved = MovePlainFile(Path(kept), Path(file), false);
    done->push_back({moved ? Mended::What::kPutBack : Mended::What::kNotMoved, kept, file});
  }
}

Exported ExportSession::Failed(Exported out, NotExported why) {
  out.ok = false;
  out.why = why;
  out.files.clear();
  const std::size_t before = out.mended.size();
  Mend(&out.mended);
  if (std::any_of(out.mended.begin() + static_cast<std::ptrdiff_t>(before), out.mended.end(),
                  [](const ExportPlan::Mended& m) { return m.what == Mended::What::kNotMoved; }))
    out.why = NotExported::kNotRenamed;
  // What goes back is no news: only a new file's fate is said.
  out.mended.erase(std::remove_if(out.mended.begin(), out.mended.end(),
                                  [](const ExportPlan::Mended& m) { return m.what == Mended::What::kPutBack; }),
                   out.mended.end());
  return out;
}

std::optional<NotExported> ExportSession::Prepare(const Job& job, std::vector<SetAside>* aside) {
  // The names as the file system resolves them: a link or folder there would
  // take the bytes elsewhere, and an export's own file is never written over.
  std::vector<std::string> earlier;
  for (const std::string& file : TargetFileNames(job.name, job.kind)) {
    if (IsReservedFileName(file)) return NotExported::kReservedName;
    const EntryKind kind = KindOfEntry(Path(file));
    if (kind == EntryKind::kOther) return NotExported::kLinkInTheWay;
    if (kind == EntryKind::kNone) continue;
    const std::string stored = StoredName(m_folder, file).value_or(file);
    if (IsReservedFileName(stored)) return NotExported::kReservedName;
    if (kind != EntryKind::kPlainFile) return NotExported::kNotSetAside;
    earlier.push_back(stored);
  }
  // The files the manifest ties to a recording of this name in any letter
  // case are set aside too: a new file takes its own earlier one's name.
  for (const std::string& file : FilesOfNameInAnyCase(m_manifest, job.name)) {
    const std::optional<std::string> stored = StoredName(m_folder, file);
    if (!stored || std::find(earlier.begin(), earlier.end(), *stored) != earlier.end()) continue;
    if (IsReservedFileName(*stored) || KindOfEntry(Path(*stored)) != EntryKind::kPlainFile) continue;
    earlier.push_back(*stored);
  }

  for (const std::string& file : earlier) {
    const std::string kept = file + kKeptSuffix;
    if (!MovePlainFile(Path(file), Path(kept), false)) return NotExported::kNotSetAside;
    aside->push_back({file, kept});
  }
  // A make's marker: the next run knows what a make that died was writing.
  for (const std::string& file : LibraryFileNames(job.name, job.kind)) {
    UniqueHandle marker = CreateNewFile(Path(file + kPartSuffix), GENERIC_WRITE, 0);
    if (!marker || !::FlushFileBuffers(marker.get())) return NotExported::kNoWorkingFile;
  }
  return std::nullopt;
}

Exported ExportSession::Export(const CQorLib* lib, const Job& job, std::FILE* trace) {
  Exported out;
  if (!IsSafeFileName(job.name)) {
    out.why = NotExported::kUnsafeName;
    return out;
  }
  const std::vector<std::string> targets = TargetFileNames(job.name, job.kind);
  std::vector<SetAside> aside;
  if (const std::optional<NotExported> why = Prepare(job, &aside)) return Failed(std::move(out), *why);
  // The library's own folder, where a library that ignores the folder it
  // was told writes: guarded the same way during its make.
  std::vector<SetAside> guarded;
  if (m_guard && job.kind != JobKind::Picture) {
    if (const std::optional<NotExported> why = m_guard->Prepare(job, &guarded)) {
      m_guard->Mend(&out.mended);
      return Failed(std::move(out), *why);
    }
  }
  if (s_pfnStep != nullptr) s_pfnStep(Step::kSetAside, m_folder);

  const FolderListing before = ListFolder(m_folder);
  NotExported why = NotExported::kNoFile;
  const bool handedOver = ExportRecording(lib, m_folder, job.name, job.kind, job.mode, trace, &why);
  if (m_guard && job.kind != JobKind::Picture) {
    std::vector<ExportPlan::Mended> there;
    m_guard->Mend(&there);
    if (std::any_of(there.begin(), there.end(), [](const ExportPlan::Mended& m) {
          return m.what == Mended::What::kIncomplete || m.what == Mended::What::kNotMoved;
        })) {
      out.libraryIgnoresFolder = true;
      out.mended.insert(out.mended.end(), there.begin(), there.end());
      return Failed(std::move(out), NotExported::kWroteElsewhere);
    }
  }
  if (!handedOver) return Failed(std::move(out), why);
  if (s_pfnStep != nullptr) s_pfnStep(Step::kMade, m_folder);

  const bool cardPresent = CardPresent(lib);
  const std::optional<std::uint64_t> free = s_pfnFreeBytes(m_folder);
  const bool diskFull = free && *free < kLowSpace;
  out.cardGone = !cardPresent;
  const std::string picture = PictureFileName(job.name);
  const std::vector<std::string> files = job.kind == JobKind::Picture ? std::vector<std::string>{picture + kPartSuffix}
                                                                      : ChangedFiles(before, ListFolder(m_folder));
  const FolderListing after = ListFolder(m_folder);
  std::vector<std::string> nonEmpty;
  for (const std::string& f : files) {
    const auto* found = after.Find(f);
    if (found != nullptr && found->second.size > 0) nonEmpty.push_back(found->first);
  }
  if (!cardPresent || diskFull || nonEmpty.empty()) {
    // Files at names the library was not expected to write carry no
    // marker; a picture's part is the mend's.
    for (const std::string& f : job.kind == JobKind::Picture ? std::vector<std::string>() : files) {
      if (std::none_of(targets.begin(), targets.end(), [&](const std::string& t) { return EqualNoCase(t, f); }))
        Untrusted(f, f, &out.mended);
    }
    return Failed(std::move(out), !cardPresent    ? NotExported::kCardRemoved
                                  : diskFull      ? NotExported::kDiskFull
                                  : files.empty() ? NotExported::kNoFile
                                                  : NotExported::kEmptyFile);
  }

  // The new files under their final names. One that took the name of an
  // earlier file replaces it when that was this very recording's (listed
  // so, or unlisted at this very name), else one of this recording of the
  // same extension (a letter-case twin exported again keeps its "(2)");
  // else it gets a name of its own and the earlier one goes back.
  std::vector<std::string> retire;
  auto listedAsThis = [&](const SetAside& a) {
    const auto entry = std::find_if(m_manifest.begin(), m_manifest.end(),
                                    [&](const ManifestEntry& e) { return EqualNoCase(e.file, a.file); });
    return entry != m_manifest.end() && SameRecording(*entry, job.name, job.facts);
  };
  auto listed = [&](const SetAside& a) {
    return std::any_of(m_manifest.begin(), m_manifest.end(),
                       [&](const ManifestEntry& e) { return EqualNoCase(e.file, a.file); });
  };
  std::vector<std::string> landed;
  for (std::string file : nonEmpty) {
    if (job.kind == JobKind::Picture) {
      if (!MovePlainFile(Path(file), Path(picture), false))
        return Failed(std::move(out), NotExported::kPictureNotWritten);
      file = picture;
    }
    const auto taken = std::find_if(aside.begin(), aside.end(), [&](const SetAside& a) {
      return StoredName(m_folder, a.file) == std::optional<std::string>(file);
    });
    if (taken != aside.end()) {
      const bool takenIsOwn = listedAsThis(*taken) || (!listed(*taken) && taken->file == file);
      const auto own = takenIsOwn ? taken : std::find_if(aside.begin(), aside.end(), [&](const SetAside& a) {
        return listedAsThis(a) && EqualNoCase(Extension(a.file), Extension(file));
      });
      std::string name;
      if (own != aside.end()) {
        name = own->file;
        retire.push_back(own->kept);
      } else {
        name = DistinctName(file, [&](const std::string& n) {
          return StoredName(m_folder, n).has_value() ||
                 std::any_of(aside.begin(), aside.end(), [&](const SetAside& a) { return EqualNoCase(a.file, n); });
        });
      }
      // Names the file system takes for one (letter case) need no move.
      if (StoredName(m_folder, name) != std::optional<std::string>(file)) {
        if (!MovePlainFile(Path(file), Path(name), false)) return Failed(std::move(out), NotExported::kNotReadBack);
        file = name;
      }
    }
    landed.push_back(file);
  }

  // Read back whole before anything earlier is retired. A file that cannot
  // be flushed now (another program holds it without sharing writes) is
  // still listed, but its earlier copy stays set aside: the next run's mend
  // removes it only once the new file's bytes match the manifest.
  std::vector<ManifestEntry> manifest = m_manifest;
  const std::string time = UtcNow();
  bool allFlushed = true;
  for (const std::string& file : landed) {
    ManifestEntry entry;
    if (!NameFitsManifest(file) || !Sha256OfFile(Path(file), &entry.sha256, &entry.size))
      return Failed(std::move(out), NotExported::kNotReadBack);
    if (!FlushFile(Path(file))) allFlushed = false;
    entry.file = file;
    entry.hasDetails = true;
    entry.time = time;
    entry.kind = KindWord(job.kind);
    entry.category = QorCategoryName(job.facts.category);
    entry.recording = job.name;
    entry.hasFacts = true;
    entry.recordingBytes = job.facts.bytes;
    entry.recordingSeconds = job.facts.seconds;
    RecordEntry(&manifest, entry);
    out.files.push_back(entry);
  }
  if (!WriteManifest(m_folder, manifest, m_unreadable)) {
    out.manifestWritten = false;
    return Failed(std::move(out), NotExported::kManifestNotWritten);
  }
  m_manifest = std::move(manifest);
  if (s_pfnStep != nullptr) s_pfnStep(Step::kListed, m_folder);

  if (allFlushed) {
    for (const std::string& kept : retire) RemovePlainFile(Path(kept));
  }
  for (const std::string& file : LibraryFileNames(job.name, job.kind)) RemovePlainFile(Path(file + kPartSuffix));
  for (const SetAside& a : aside) {
    if (std::find(retire.begin(), retire.end(), a.kept) != retire.end()) continue;
    if (!MovePlainFile(Path(a.kept), Path(a.file), false))
      out.mended.push_back({Mended::What::kNotMoved, a.kept, a.file});
  }
  out.ok = true;
  return out;
}

bool ExportSession::SaveManifest() { return WriteManifest(m_folder, m_manifest, m_unreadable); }

}  // namespace ExportPlan
