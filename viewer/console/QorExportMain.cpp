// QorExport.exe: the viewer's loading and export for scripts, on the console.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConsoleText.h"
#include "DllSearch.h"
#include "ExportFolder.h"
#include "ExportSession.h"
#include "ExportPlan.h"
#include "FileDetails.h"
#include "LibrarySource.h"
#include "Manifest.h"
#include "QorLib.h"
#include "RecordingList.h"
#include "Sha256.h"

using namespace QorExport;
using ExportPlan::AlreadyExported;
using ExportPlan::ExportSession;
using ExportPlan::FileState;
using ExportPlan::kManifestName;
using ExportPlan::ManifestEntry;
using ExportPlan::ManifestRead;
using ExportPlan::ReadManifest;
using ExportPlan::Sha256OfFile;
using ExportPlan::StateOf;
using ExportPlan::StateWord;

namespace {

// The folder exported into and verified: C:\DizodOda\, or what --to names.
std::string g_folder = ExportPlan::kFolder;

std::atomic<bool> g_stop{false};

// Ctrl+C and Ctrl+Break only ask the export to stop after the current
// recording; the process is not ended under the library's feet.
BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    g_stop = true;
    return TRUE;
  }
  return FALSE;
}

void Error(const std::string& text) { std::fprintf(stderr, "QorExport: %s\n", text.c_str()); }

class RowCollector : public RecordingList::Sink {
 public:
  bool AddRow(const RecordingList::Row& row) override {
    rows.push_back(row);
    return true;
  }
  bool Summary(int, int, std::uint64_t, std::int32_t) override { return true; }
  std::vector<RecordingList::Row> rows;
};

// The loader's questions to the library, noting a list call that filled
// fewer entries than the count before it promised.
class CheckedSource : public LibrarySource {
 public:
  explicit CheckedSource(const CQorLib& lib) : LibrarySource(lib) {}
  int List(int category, int capacity, unsigned char* entries, std::uint32_t* index, std::uint32_t* sizes,
           std::uint32_t* seconds) override {
    const int filled = LibrarySource::List(category, capacity, entries, index, sizes, seconds);
    if (filled < capacity) m_cutShort = true;
    return filled;
  }
  bool CutShort() const { return m_cutShort; }

 private:
  bool m_cutShort = false;
};

bool CardPresent(const CQorLib& lib) {
  BYTE disk = 0;
  lib.Check_Qor_Device(&disk);
  return disk != 0;
}

// The card as the card watch sees it: the library's device check about once
// a second until it reports a disk or the wait is over.
bool WaitForCard(const CQorLib& lib, int waitSeconds) {
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    if (CardPresent(lib)) return true;
    if (g_stop || ::GetTickCount64() - start >= static_cast<ULONGLONG>(waitSeconds) * 1000) return false;
    ::Sleep(1000);
  }
}

// The chosen categories' rows in list order: Event, Normal, Park, Photo,
// each in the order the library returned them.
std::vector<RecordingList::Row> ChosenRows(std::vector<RecordingList::Row> rows, const Options& options) {
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const RecordingList::Row& r) { return !options.categories[r.category]; }),
             rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const RecordingList::Row& a, const RecordingList::Row& b) { return a.category < b.category; });
  return rows;
}

FileDetails::Details DetailsOf(const CQorLib& lib, const RecordingList::Row& row) {
  QorFileInfo info;
  std::memset(&info, 0, sizeof info);
  lib.Get_File_Index_Info(static_cast<BYTE>(row.category), row.name.c_str(), &info);
  return FileDetails::Parse(reinterpret_cast<const unsigned char*>(&info));
}

int RunList(const CQorLib& lib, const std::vector<RecordingList::Row>& rows, const Options& options) {
  if (options.csv) std::printf("%s\n", CsvHeading(options.details).c_str());
  for (const RecordingList::Row& row : rows) {
    FileDetails::Details details;
    if (options.details) details = DetailsOf(lib, row);
    if (options.csv) {
      std::printf("%s\n", CsvLine(row, options.details ? &details : nullptr).c_str());
      continue;
    }
    std::printf("%s\n", ListLine(row).c_str());
    if (options.details) {
      for (const std::string& line : DetailLines(row.category, row.name, details)) std::printf("%s\n", line.c_str());
    }
  }
  if (!options.csv) std::printf("%zu recordings\n", rows.size());
  return kExitDone;
}

FileState CurrentState(const ManifestEntry& entry) {
  std::string hex;
  std::uint64_t size = 0;
  const bool hashed = Sha256OfFile(g_folder + entry.file, &hex, &size);
  if (!hashed) {
    switch (ExportPlan::KindOfEntry(g_folder + entry.file)) {
      case ExportPlan::EntryKind::kNone:
        break;
      // A link or folder at the name is not the file that was exported.
      case ExportPlan::EntryKind::kOther:
        return FileState::kChanged;
      // There, but held by another program or not ours to read.
      case ExportPlan::EntryKind::kPlainFile:
      case ExportPlan::EntryKind::kInUse:
      case ExportPlan::EntryKind::kNoAccess:
        return FileState::kUnreadable;
    }
  }
  return StateOf(entry, hashed, size, hex);
}

void PrintMended(const std::vector<ExportPlan::Mended>& mended) {
  for (const ExportPlan::Mended& m : mended) std::printf("mended: %s\n", ExportPlan::MendedText(m).c_str());
}

ExportPlan::Job JobOf(const RecordingList::Row& row, bool raw) {
  const int mode = ExportPlan::ModeOfCategory(row.category);
  ExportPlan::Job job;
  job.name = row.name;
  job.kind = ExportPlan::KindOf(raw ? 1 : 0, mode);
  job.mode = mode;
  job.facts = ExportPlan::RecordingFacts{row.category, row.bytes, row.seconds};
  return job;
}

int FolderFailure(ExportPlan::RunFailure failure, std::uint64_t needed = 0, std::uint64_t free = 0) {
  Error(ExportPlan::RunFailureText(failure, needed, free, g_folder));
  return kExitFolderUnusable;
}

int RunExport(const CQorLib& lib, const std::vector<RecordingList::Row>& rows, const Options& options) {
  // A dry run writes nothing and takes no lock: it reads the manifest as it is.
  ExportSession session(g_folder);
  std::vector<ManifestEntry> dryManifest;
  int unreadable = 0;
  if (options.dryRun) {
    const ExportPlan::RunFailure failure =
        ExportPlan::ManifestReadFailure(ReadManifest(g_folder, &dryManifest, &unreadable));
    if (failure != ExportPlan::RunFailure::kNone) return FolderFailure(failure);
    const ExportPlan::FolderListing listing = ExportPlan::ListFolder(g_folder);
    if (std::any_of(listing.files.begin(), listing.files.end(), [](const auto& file) {
          return ExportPlan::EndsWithNoCase(file.second.first, ExportPlan::kKeptSuffix) ||
                 ExportPlan::EndsWithNoCase(file.second.first, ExportPlan::kPartSuffix);
        }))
      std::printf(
          "working files of an export are here: it is running, or it did not end and the next export, or verify, mends "
          "them\n");
  } else {
    const ExportPlan::RunFailure opened = session.Open();
    PrintMended(session.Mends());
    if (opened != ExportPlan::RunFailure::kNone) return FolderFailure(opened);
    unreadable = session.UnreadableLines();
  }
  const std::vector<ManifestEntry>& manifest = options.dryRun ? dryManifest : session.Manifest();
  if (unreadable > 0)
    Error("the manifest has lines it cannot use (" + std::to_string(unreadable) +
          "); they are kept as they are when it is written");

  std::vector<ExportPlan::Job> jobs;
  std::size_t alreadyDone = 0;
  std::uint64_t needed = 0;
  for (const RecordingList::Row& row : rows) {
    ExportPlan::Job job = JobOf(row, options.raw);
    if (options.newOnly &&
        AlreadyExported(manifest, row.name, job.facts, ExportPlan::KindWord(job.kind), CurrentState)) {
      std::printf("already exported: %s\n", ExportPlan::Shown(row.name).c_str());
      ++alreadyDone;
      continue;
    }
    needed += row.bytes;
    jobs.push_back(job);
  }
  if (options.dryRun) {
    for (const ExportPlan::Job& job : jobs)
      std::printf("would export: %s (%s, as %s)\n", ExportPlan::Shown(job.name).c_str(),
                  QorCategoryName(job.facts.category), ExportPlan::KindWord(job.kind));
    std::printf("%zu to export, %zu already exported (dry run: nothing written)\n", jobs.size(), alreadyDone);
    return kExitDone;
  }
  std::uint64_t free = 0;
  if (!session.HasRoomFor(needed, &free)) return FolderFailure(ExportPlan::RunFailure::kNoRoom, needed, free);

  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  DWORD consoleMode = 0;
  const bool progressInPlace = ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &consoleMode) != 0;

  std::uint64_t totalWeight = 0;
  for (const ExportPlan::Job& job : jobs) totalWeight += std::max<std::uint64_t>(job.facts.bytes, 1);
  std::uint64_t doneWeight = 0, written = 0;
  std::size_t exported = 0;
  std::vector<std::pair<std::string, std::string>> notExported;
  bool manifestFailed = false, interrupted = false, cardGone = false, wroteElsewhere = false;
  const ULONGLONG start = ::GetTickCount64();

  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const ExportPlan::Job& job = jobs[i];
    // Once the card is gone nothing more can come from it: the rest are
    // named, not tried.
    if (cardGone) {
      notExported.push_back({job.name, ExportPlan::Reason(ExportPlan::NotExported::kCardGone)});
      continue;
    }
    if (g_stop) {
      interrupted = true;
      break;
    }
    const std::string line = ProgressLine(i + 1, jobs.size(), job.name, written,
                                          TimeLeft(::GetTickCount64() - start, doneWeight, totalWeight));
    if (progressInPlace)
      std::fprintf(stderr, "\r%-79s", line.c_str());
    else
      std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);

    const ExportPlan::Exported result = session.Export(&lib, job, nullptr);
    PrintMended(result.mended);
    doneWeight += std::max<std::uint64_t>(job.facts.bytes, 1);
    cardGone = result.cardGone;
    if (progressInPlace) std::fprintf(stderr, "\r%-79s\r", "");
    for (const ManifestEntry& entry : result.files) {
      written += entry.size;
      std::printf("exported %s -> %s (%llu bytes, sha256 %s)\n", ExportPlan::Shown(job.name).c_str(),
                  entry.file.c_str(), static_cast<unsigned long long>(entry.size), entry.sha256.c_str());
    }
    std::fflush(stdout);
    if (result.ok)
      ++exported;
    else
      notExported.push_back({job.name, ExportPlan::Reason(result.why)});
    // The manifest was written with every recording's files, so that a run
    // stopped at any point leaves one that lists what is there.
    if (!result.manifestWritten) {
      manifestFailed = true;
      break;
    }
    if (result.libraryIgnoresFolder) {
      wroteElsewhere = true;
      break;
    }
  }
  if (progressInPlace) std::fprintf(stderr, "\r%-79s\r", "");

  for (const auto& [name, reason] : notExported)
    std::fprintf(stderr, "not exported: %s: %s\n", ExportPlan::Shown(name).c_str(), reason.c_str());
  std::printf("%zu exported, %zu already exported, %zu not exported%s\n", exported, alreadyDone, notExported.size(),
              cardGone      ? ", the card was removed"
              : interrupted ? ", stopped by Ctrl+C"
                            : "");
  if (manifestFailed) return FolderFailure(ExportPlan::RunFailure::kManifestNotWritten);
  if (wroteElsewhere) return FolderFailure(ExportPlan::RunFailure::kLibraryIgnoresFolder);
  if (cardGone) {
    Error("the card was removed during the export");
    return kExitNoCard;
  }
  if (interrupted) return kExitInterrupted;
  return notExported.empty() ? kExitDone : kExitNotAll;
}

int RunVerify() {
  if (!ExportPlan::FolderExists(g_folder)) {
    Error("there is no folder " + g_folder);
    return kExitFolderUnusable;
  }
  // The first step of every run, a check's too: what an export that died
  // left is mended, unless another export is running, whose working files
  // are its own.
  ExportSession session(g_folder);
  const ExportPlan::RunFailure opened = session.Open();
  PrintMended(session.Mends());
  if (opened == ExportPlan::RunFailure::kBusy)
    std::printf("another export is running: its working files are left alone\n");
  else if (opened == ExportPlan::RunFailure::kNoFolder || opened == ExportPlan::RunFailure::kFolderIsLink ||
           opened == ExportPlan::RunFailure::kLinkInFolder)
    return FolderFailure(opened);

  std::vector<ManifestEntry> manifest;
  int unreadable = 0;
  const ManifestRead read = ReadManifest(g_folder, &manifest, &unreadable);
  if (read != ManifestRead::kRead) {
    const std::string manifest = g_folder + kManifestName;
    switch (read) {
      case ManifestRead::kAbsent:
        Error("there is no manifest " + manifest);
        break;
      case ManifestRead::kTooLarge:
        Error("the manifest " + manifest + " is larger than " + std::to_string(ExportPlan::kManifestMaxBytes >> 20) +
              " MB or " + std::to_string(ExportPlan::kManifestMaxLines) + " lines; it is not read");
        break;
      case ManifestRead::kNotPlain:
        Error("the manifest " + manifest + " is a link or folder, not a plain file; it is not read");
        break;
      case ManifestRead::kNoMemory:
        Error("there is not enough memory to read the manifest " + manifest);
        break;
      default:
        Error("the manifest " + manifest + " cannot be read");
        break;
    }
    return kExitFolderUnusable;
  }
  std::size_t counts[4] = {};
  for (const ManifestEntry& entry : manifest) {
    const FileState state = CurrentState(entry);
    ++counts[static_cast<int>(state)];
    std::printf("%-8s  %s\n", StateWord(state), entry.file.c_str());
  }
  // Files the manifest does not list: a recording's file that an export
  // left unlisted, or what was put here by hand. Said, not judged.
  std::size_t unlisted = 0;
  for (const auto& file : ExportPlan::ListFolder(g_folder).files) {
    const std::string& name = file.second.first;
    if (ExportPlan::IsWorkingFile(name) || std::any_of(manifest.begin(), manifest.end(), [&](const ManifestEntry& e) {
          return ExportPlan::EqualNoCase(e.file, name);
        }))
      continue;
    std::printf("%-8s  %s\n",
                ExportPlan::EndsWithNoCase(name, ExportPlan::kIncompleteSuffix) ? "incomplete" : "unlisted",
                ExportPlan::Shown(name).c_str());
    ++unlisted;
  }
  std::printf("%zu files: %zu matching, %zu changed, %zu missing, %zu unreadable; %zu not listed\n", manifest.size(),
              counts[0], counts[1], counts[2], counts[3], unlisted);
  if (unreadable > 0) {
    Error("the manifest has lines it cannot use (" + std::to_string(unreadable) + ")");
    return kExitNotAll;
  }
  return counts[0] == manifest.size() ? kExitDone : kExitNotAll;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything loads a library: none may come from the current folder
  // or a PATH folder of a script that runs this as administrator.
  DllSearch::LimitToSystemFolder();
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!ParseArguments(args, &options, &error)) {
    Error(error);
    std::fprintf(stderr, "Try QorExport --help\n");
    return kExitBadArguments;
  }
  if (options.command == Command::kHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitDone;
  }
  if (!options.folder.empty()) g_folder = options.folder;
  if (options.command == Command::kVerify) return RunVerify();

  // Ctrl+C during the wait for the card ends the wait.
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  CQorLib lib;
  if (!lib.Load("")) {
    Error("QORLib.dll could not be loaded, or it lacks entries");
    return kExitNoLibrary;
  }
  // Told only for another folder: the library's own is where it writes
  // unless told, and the viewer never tells it.
  if (!options.folder.empty()) lib.Set_Pcfolder(g_folder.c_str());
  if (!WaitForCard(lib, options.waitSeconds)) {
    if (g_stop) return kExitInterrupted;
    Error("no card within " + std::to_string(options.waitSeconds) + " seconds");
    return kExitNoCard;
  }
  CheckedSource source(lib);
  RowCollector collector;
  if (RecordingList::Load(source, collector) != RecordingList::LoadResult::kDone) {
    Error("the library's counts of recordings are beyond what can be loaded");
    return kExitNoLibrary;
  }
  // A card pulled during the load leaves lists shorter than their counts,
  // or none: that is no empty card.
  if (source.CutShort() || !CardPresent(lib)) {
    Error("the card was removed while its recordings were listed");
    return kExitNoCard;
  }
  const std::vector<RecordingList::Row> rows = ChosenRows(collector.rows, options);
  if (options.command == Command::kList) return RunList(lib, rows, options);
  return RunExport(lib, rows, options);
}
