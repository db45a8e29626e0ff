// Plain logic of the export: the command table of the eight export buttons,
// the job list, the progress bars' positions, the picture file's path and
// the texts of the export. No window or system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QorLibValues.h"

namespace ExportPlan {

// The output folder, with its trailing backslash.
inline constexpr char kFolder[] = "C:\\DizodOda\\";
inline constexpr std::size_t kFolderLength = sizeof kFolder - 1;

// Longest path the ANSI file calls take, terminator included.
inline constexpr std::size_t kMaxPath = 260;
// Longest recording name that still fits a path in the folder.
inline constexpr std::size_t kMaxNameLength = kMaxPath - 1 - kFolderLength;

// Export modes handed to the progress dialog, the category table's (not
// numbered like the categories: Event and Normal change places).
enum Mode : int {
  ModeNormal = g_QorCategories[QorCategoryNormal].exportMode,
  ModeEvent = g_QorCategories[QorCategoryEvent].exportMode,
  ModePark = g_QorCategories[QorCategoryPark].exportMode,
  ModePhoto = g_QorCategories[QorCategoryPhoto].exportMode,
};

enum class JobKind { Avi, Picture, RawBackup };

// What one recording of a job becomes.
JobKind KindOf(std::uint8_t backup, int mode);
// The category whose conversion command gives that mode (Event for none).
int CategoryOfMode(int mode);
// The mode of a category's conversion command (Normal's for none).
int ModeOfCategory(int category);

// One export button.
struct Command {
  int button;                // button id
  int list;                  // list control read
  int category;              // category of that list (QorCategory)
  bool convert;              // conversion command: sets the mode and writes the trace line
  int mode;                  // export mode (conversion commands only)
  std::uint8_t backup;       // backup flag handed to the progress dialog
  const char* trace;         // diagnostic line (conversion commands only), else null
  const char* emptyMessage;  // message box text when nothing is ticked
};

inline constexpr std::size_t kCommandCount = 8;
const Command* Commands();
// The command of a button id, or null.
const Command* FindCommand(int button);

inline constexpr char kErrorTitle[] = "Error";

// Walks rows 0 .. rows-1 in order and hands every ticked row to take;
// returns the number of ticked rows.
template <typename IsTicked, typename Take>
int CollectTicked(int rows, IsTicked isTicked, Take take) {
  int ticked = 0;
  for (int i = 0; i < rows; ++i) {
    if (isTicked(i)) {
      take(i);
      ++ticked;
    }
  }
  return ticked;
}

// Progress bars: the upper one counts finished recordings, the lower one
// steps with every recording started.
enum class Bar { Total, Step };
inline constexpr int kStepRange = 3;

struct BarPositions {
  int total;
  int step;
};

// Upper bound of the total bar's 16-bit range for n jobs.
std::uint16_t TotalRangeUpper(std::size_t jobs);
// Positions set just before job i starts.
BarPositions BeforeJob(std::size_t i);
// Positions set once the last of n jobs is done.
BarPositions AfterLastJob(std::size_t jobs);

// Whether the name can be a file directly inside the folder: not empty, not
// longer than kMaxNameLength, no control characters, none of \ / : * ? " < > |,
// no trailing dot or space (which also rules out "." and ".."), and not a
// device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with a digit)
// with or without an extension. The name is taken as raw bytes.
bool IsSafeFileName(std::string_view name);

// The picture file's path, the folder followed directly by the picture's
// file name (PictureFileName); false (and path untouched) when that is not a
// safe name or the path would be longer than the file calls take.
bool PicturePath(std::string_view name, std::string* path);
bool PicturePath(std::string_view folder, std::string_view name, std::string* path);

// The file name a photo is saved under: the card's name when it ends in .jpg
// or .jpeg (any letter case) or has no extension, else that name with .jpg
// added ("x.exe" -> "x.exe.jpg", "EV0501_0915.avi" -> "EV0501_0915.avi.jpg"):
// a card never makes the program write a program, a library or a shortcut,
// nor land on another kind's file.
std::string PictureFileName(std::string_view name);

// The files that the recorder library writes itself for a recording, as it
// names them: NAME.avi for a conversion, NAME.qor for a raw backup; none for
// a picture, which the program writes.
std::vector<std::string> LibraryFileNames(std::string_view name, JobKind kind);

// The files an export of `name` as `kind` writes under their final names:
// the library's (LibraryFileNames), or the picture's (PictureFileName).
std::vector<std::string> TargetFileNames(std::string_view name, JobKind kind);

// Whether an export may not write a file of this name: the manifest, its
// temporary file and lock, and names ending in the export's working
// suffixes (.qorkeep, .qorpart) or in .incomplete, which the next run would
// take for what an earlier run left.
bool IsReservedFileName(std::string_view file);

// What a run did with a file that an earlier run (or a failed step of this
// one) left: an earlier file put back under its name, an unfinished file
// renamed to .incomplete, an earlier copy removed once its replacement was
// whole and listed, or a rename that failed.
struct Mended {
  enum class What { kPutBack, kIncomplete, kRetired, kNotMoved };
  What what = What::kPutBack;
  std::string file;  // the file as it was found
  std::string to;    // where it went (kPutBack, kIncomplete) or should have gone (kNotMoved)
};
// One line on it, as the reports say it.
std::string MendedText(const Mended& mended);
inline constexpr char kMendedTitle[] = "Earlier export";
// The box shown when a run found and mended what an earlier one left: at
// most kSkippedListed lines, then how many more.
std::string MendedReport(const std::vector<Mended>& mended);

// Whether a byte count reported by the picture call lies within its buffer.
bool PictureFits(std::uint32_t count);

inline constexpr char kPromptTitle[] = "Saved";

// Why a ticked recording was not exported.
enum class NotExported {
  kUnsafeName,           // its name is no plain file name in the folder
  kPictureCountRefused,  // the picture call reported more bytes than its buffer
  kNoMemory,             // no memory for the picture's buffer
  kPictureNotWritten,    // the picture file could not be created or written in full
  kNoPicture,            // the picture call delivered no bytes
  kNoFile,               // no file appeared or changed in the folder
  kEmptyFile,            // only an empty file appeared, which was removed
  kCardRemoved,          // the card was gone after its make: its file is kept as .incomplete
  kDiskFull,             // the disk was left full: its file is kept as .incomplete
  kCardGone,             // the card had been removed before its turn
  kNotReadBack,          // its file could not be flushed and read back for the manifest
  kNotSetAside,          // an earlier file of its name could not be set aside
  kStopped,              // the export stopped before its turn
  kLinkInTheWay,         // a link or folder stands at the name of its file
  kReservedName,         // its file would take the name of one of the export's own files
  kNoWorkingFile,        // the export's working file for it could not be made
  kManifestNotWritten,   // the manifest could not list its new file, which ends in .incomplete
  kNotRenamed,           // its untrusted file could not be renamed to .incomplete (held elsewhere)
  kWroteElsewhere,       // the library wrote it into its own folder, not the one it was told
};
struct Skipped {
  std::string name;
  NotExported why;
};
// Why, in words, as the reports say it.
const char* Reason(NotExported why);
// A name as the reports show it: raw bytes, control bytes as '?', at most 60
// bytes ("..." after them), "(no name)" for an empty one.
std::string Shown(const std::string& name);
inline constexpr char kSkippedTitle[] = "Not exported";
// Names listed at most; the box says how many more there are.
inline constexpr std::size_t kSkippedListed = 20;
// The box shown before the completion prompt when recordings were not
// exported: each name (control bytes shown as '?', at most 60 bytes) with
// its reason.
std::string SkippedReport(const std::vector<Skipped>& skipped);
// The completion prompt after an export of `total` recordings of which
// `skipped` were not handed over: CompletionPrompt() when none was skipped.
std::string CompletionPrompt(std::size_t skipped, std::size_t total);
// The error when the export's worker cannot start.
inline constexpr char kNoWorkerTitle[] = "Export";
inline constexpr char kNoWorkerText[] = "The export could not start, so nothing was saved. Please try again.";
// The completion prompt's text, naming the folder.
std::string CompletionPrompt();
// The command line that opens `folder` in the file explorer `explorer` (a
// full path) as the shell's "explore" verb does, with the folder pane.
// Started by its full path, the explorer is found without the user's file
// class settings, which an elevated program must not follow.
std::string ExplorerCommandLine(std::string_view explorer, std::string_view folder);

// What the whole export is judged by, before and after each make.
// Free bytes below this after a make mean the disk was left full: the
// make's file cannot be trusted. A run needs the ticked recordings' sizes
// and this much besides.
inline constexpr std::uint64_t kLowSpace = 1 << 20;
// Whether a run of recordings of `needed` bytes in all fits `free` bytes.
bool RoomFor(std::uint64_t needed, std::uint64_t free);

// Why an export did not start, or stopped for all that was left.
enum class RunFailure {
  kNone,
  kNoFolder,              // the folder could not be made
  kBusy,                  // another export holds the folder's lock
  kManifestUnreadable,    // the manifest could not be read
  kNoRoom,                // the disk has less room than the recordings' sizes
  kManifestNotWritten,    // the manifest could not be written: the export stopped
  kFolderIsLink,          // the folder is a junction or symbolic link
  kLinkInFolder,          // a link stands at the name of the manifest or its lock
  kManifestTooLarge,      // the manifest is beyond kManifestMaxBytes or kManifestMaxLines
  kNoMemory,              // no memory to read the manifest
  kLibraryIgnoresFolder,  // the library wrote into its own folder, not the one it was told
};
inline constexpr char kRunFailureTitle[] = "Export";
// The box's text, naming `folder`; for kNoRoom with the sizes in MB.
std::string RunFailureText(RunFailure failure, std::uint64_t needed = 0, std::uint64_t free = 0,
                           std::string_view folder = kFolder);

// How long one make call may run before the program, once its window is
// closed, takes the call as blocked and ends without it. A make converts a
// whole recording: the largest a card lists (4 GiB) read from a slow card
// reader at 5 MB/s takes about 14 minutes, so the bound is twice that.
inline constexpr unsigned kMakeCallBoundMs = 30 * 60 * 1000;

// Letter case folded as the manifest's names are matched: ASCII letters
// only. Whether two names are one file in the folder is asked of the file
// system (StoredName), which folds more.
bool EqualNoCase(std::string_view a, std::string_view b);
// Whether name ends with suffix and is longer than it, letter case folded so.
bool EndsWithNoCase(std::string_view name, std::string_view suffix);

}  // namespace ExportPlan
