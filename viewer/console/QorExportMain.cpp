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
#include "ExportFolder.h"
#include "ExportPlan.h"
#include "ExportRecording.h"
#include "FileDetails.h"
#include "LibrarySource.h"
#include "Manifest.h"
#include "QorLib.h"
#include "RecordingList.h"
#include "Sha256.h"

using namespace QorExport;

namespace {

const std::string kFolder = ExportPlan::kFolder;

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

// The card as the card watch sees it: the library's device check about once
// a second until it reports a disk or the wait is over.
bool WaitForCard(const CQorLib& lib, int waitSeconds) {
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    BYTE disk = 0;
    lib.Check_Qor_Device(&disk);
    if (disk != 0) return true;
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
  const bool present = Sha256OfFile(kFolder + entry.file, &hex, &size);
  return StateOf(entry, present, size, hex);
}

struct Job {
  RecordingList::Row row;
  ExportPlan::JobKind kind;
  int mode;
  const char* kindWord;
};

Job JobOf(const RecordingList::Row& row, bool raw) {
  int mode = ExportPlan::ModeNormal;
  for (std::size_t i = 0; i < ExportPlan::kCommandCount; ++i) {
    const ExportPlan::Command& c = ExportPlan::Commands()[i];
    if (c.convert && c.category == row.category) mode = c.mode;
  }
  const ExportPlan::JobKind kind = ExportPlan::KindOf(raw ? 1 : 0, mode);
  const char* word = kind == ExportPlan::JobKind::RawBackup ? "qor"
                     : kind == ExportPlan::JobKind::Picture ? "jpg"
                                                            : "avi";
  return Job{row, kind, mode, word};
}

int RunExport(const CQorLib& lib, const std::vector<RecordingList::Row>& rows, const Options& options) {
  std::vector<ManifestEntry> manifest;
  int unreadable = 0;
  if (ReadManifest(kFolder, &manifest, &unreadable) == ManifestRead::kFailed) {
    Error("the manifest " + kFolder + kManifestName + " cannot be read");
    return kExitFolderUnusable;
  }
  if (unreadable > 0)
    Error("the manifest has lines it cannot use (" + std::to_string(unreadable) +
          "); they are dropped when it is written");

  std::vector<Job> jobs;
  std::size_t alreadyDone = 0;
  for (const RecordingList::Row& row : rows) {
    Job job = JobOf(row, options.raw);
    if (options.newOnly && AlreadyExported(manifest, row.name, job.kindWord, CurrentState)) {
      std::printf("already exported: %s\n", ExportPlan::Shown(row.name).c_str());
      ++alreadyDone;
      continue;
    }
    jobs.push_back(job);
  }
  if (options.dryRun) {
    for (const Job& job : jobs)
      std::printf("would export: %s (%s, as %s)\n", ExportPlan::Shown(job.row.name).c_str(),
                  CategoryName(job.row.category), job.kindWord);
    std::printf("%zu to export, %zu already exported (dry run: nothing written)\n", jobs.size(), alreadyDone);
    return kExitDone;
  }
  if (!EnsureFolder(kFolder)) {
    Error("the export folder " + kFolder + " cannot be made");
    return kExitFolderUnusable;
  }

  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  DWORD consoleMode = 0;
  const bool progressInPlace = ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &consoleMode) != 0;

  std::uint64_t totalWeight = 0;
  for (const Job& job : jobs) totalWeight += std::max<std::uint64_t>(job.row.bytes, 1);
  std::uint64_t doneWeight = 0, written = 0;
  std::size_t exported = 0;
  std::vector<std::pair<std::string, std::string>> notExported;
  bool manifestFailed = false, interrupted = false;
  const ULONGLONG start = ::GetTickCount64();

  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (g_stop) {
      interrupted = true;
      break;
    }
    const Job& job = jobs[i];
    const std::string line = ProgressLine(i + 1, jobs.size(), job.row.name, written,
                                          TimeLeft(::GetTickCount64() - start, doneWeight, totalWeight));
    if (progressInPlace)
      std::fprintf(stderr, "\r%-79s", line.c_str());
    else
      std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);

    const FolderListing before = ListFolder(kFolder);
    ExportPlan::NotExported why = ExportPlan::NotExported::kUnsafeName;
    const bool handedOver = ExportPlan::ExportRecording(&lib, job.row.name, job.kind, job.mode, nullptr, &why);
    doneWeight += std::max<std::uint64_t>(job.row.bytes, 1);
    if (!handedOver) {
      notExported.push_back({job.row.name, ExportPlan::Reason(why)});
      continue;
    }
    const std::vector<std::string> files = ChangedFiles(before, ListFolder(kFolder));
    if (files.empty()) {
      notExported.push_back({job.row.name, "the library wrote no file for it"});
      continue;
    }
    const std::string time = UtcNow();
    bool recorded = true;
    for (const std::string& file : files) {
      ManifestEntry entry;
      if (!NameFitsManifest(file) || !Sha256OfFile(kFolder + file, &entry.sha256, &entry.size)) {
        notExported.push_back({job.row.name, "its file " + ExportPlan::Shown(file) + " cannot be read back"});
        recorded = false;
        continue;
      }
      entry.file = file;
      entry.hasDetails = true;
      entry.time = time;
      entry.kind = job.kindWord;
      entry.category = CategoryName(job.row.category);
      entry.recording = job.row.name;
      RecordEntry(&manifest, entry);
      written += entry.size;
      if (progressInPlace) std::fprintf(stderr, "\r%-79s\r", "");
      std::printf("exported %s -> %s (%llu bytes, sha256 %s)\n", ExportPlan::Shown(job.row.name).c_str(), file.c_str(),
                  static_cast<unsigned long long>(entry.size), entry.sha256.c_str());
    }
    std::fflush(stdout);
    // After every recording, so that a run stopped at any point leaves a
    // manifest that lists what is there.
    if (!WriteManifest(kFolder, manifest)) {
      manifestFailed = true;
      break;
    }
    if (recorded) ++exported;
  }
  if (progressInPlace) std::fprintf(stderr, "\r%-79s\r", "");

  for (const auto& [name, reason] : notExported)
    std::fprintf(stderr, "not exported: %s: %s\n", ExportPlan::Shown(name).c_str(), reason.c_str());
  std::printf("%zu exported, %zu already exported, %zu not exported%s\n", exported, alreadyDone, notExported.size(),
              interrupted ? ", stopped by Ctrl+C" : "");
  if (manifestFailed) {
    Error("the manifest " + kFolder + kManifestName + " could not be written");
    return kExitFolderUnusable;
  }
  if (interrupted) return kExitInterrupted;
  return notExported.empty() ? kExitDone : kExitNotAll;
}

int RunVerify() {
  std::vector<ManifestEntry> manifest;
  int unreadable = 0;
  const ManifestRead read = ReadManifest(kFolder, &manifest, &unreadable);
  if (read != ManifestRead::kRead) {
    Error(read == ManifestRead::kAbsent ? "there is no manifest " + kFolder + kManifestName
                                        : "the manifest " + kFolder + kManifestName + " cannot be read");
    return kExitFolderUnusable;
  }
  std::size_t counts[3] = {};
  for (const ManifestEntry& entry : manifest) {
    const FileState state = CurrentState(entry);
    ++counts[static_cast<int>(state)];
    std::printf("%-8s  %s\n", StateWord(state), entry.file.c_str());
  }
  std::printf("%zu files: %zu matching, %zu changed, %zu missing\n", manifest.size(), counts[0], counts[1], counts[2]);
  if (unreadable > 0) {
    Error("the manifest has lines it cannot use (" + std::to_string(unreadable) + ")");
    return kExitNotAll;
  }
  return counts[0] == manifest.size() ? kExitDone : kExitNotAll;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (options.command == Command::kVerify) return RunVerify();

  // Ctrl+C during the wait for the card ends the wait.
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  CQorLib lib;
  if (!lib.Load("")) {
    Error("QORLib.dll could not be loaded, or it lacks entries");
    return kExitNoLibrary;
  }
  if (!WaitForCard(lib, options.waitSeconds)) {
    if (g_stop) return kExitInterrupted;
    Error("no card within " + std::to_string(options.waitSeconds) + " seconds");
    return kExitNoCard;
  }
  LibrarySource source(lib);
  RowCollector collector;
  if (RecordingList::Load(source, collector) != RecordingList::LoadResult::kDone) {
    Error("the library's counts of recordings are beyond what can be loaded");
    return kExitNoLibrary;
  }
  const std::vector<RecordingList::Row> rows = ChosenRows(collector.rows, options);
  if (options.command == Command::kList) return RunList(lib, rows, options);
  return RunExport(lib, rows, options);
}
