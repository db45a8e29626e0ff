/*
 * Makes the export's decisions that need no window or disk: what a button stands for, how names
 * are checked and formed, where the progress bars stand and what the user is told. The functions
 * keep no state between calls and work from their arguments, constants and tables. PicturePath
 * checks a name with IsSafeFileName before joining it to a folder, while LibraryFileNames and
 * TargetFileNames only form names and check nothing. The reports pass recording and file names
 * through Shown first.
 */
#include "ExportPlan.h"

#include "Manifest.h"
#include "resource.h"

namespace ExportPlan {

namespace {

const char kBackupMessage[] = "QOR파일로 변환할 QOR영상을 선택하세요!!";

// The rows are filled by position, so they must follow the order of Command's fields. The backup
// rows have no trace text; that works because ExportCommands::Run prints the trace only for
// commands that convert.
const Command kCommands[kCommandCount] = {
    {IDC_BTN_EVENT_AVI, IDC_LIST_EVENT, QorCategoryEvent, true, ModeEvent, 0, "event \n",
     "Check a file in the Event list!!"},
    {IDC_BTN_NORMAL_AVI, IDC_LIST_NORMAL, QorCategoryNormal, true, ModeNormal, 0, "normal \n",
     "Check a file in the Normal list!!"},
    {IDC_BTN_PARK_AVI, IDC_LIST_PARK, QorCategoryPark, true, ModePark, 0, "park \n", "Check a file in the Park list!!"},
    {IDC_BTN_PHOTO_JPG, IDC_LIST_PHOTO, QorCategoryPhoto, true, ModePhoto, 0, "manual \n",
     "Check a file in the Photo list!!"},
    {IDC_BTN_EVENT_BACKUP, IDC_LIST_EVENT, QorCategoryEvent, false, 0, 1, nullptr, kBackupMessage},
    {IDC_BTN_NORMAL_BACKUP, IDC_LIST_NORMAL, QorCategoryNormal, false, 0, 1, nullptr, kBackupMessage},
    {IDC_BTN_PARK_BACKUP, IDC_LIST_PARK, QorCategoryPark, false, 0, 1, nullptr, kBackupMessage},
    {IDC_BTN_PHOTO_BACKUP, IDC_LIST_PHOTO, QorCategoryPhoto, false, 0, 1, nullptr, kBackupMessage},
};

// Folds a to z alone, whatever the locale; bytes from 0x80 up are compared as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The byte is taken unsigned because a signed one from 0x80 up would be negative, fall below 0x20
// and make names in Korean, for example, forbidden.
bool IsForbidden(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

// Windows takes the part before the first dot, without trailing spaces, as
// the device name ("nul.jpg" and "CON .txt" are devices).
bool IsDeviceName(std::string_view name) {
  // Without a dot, find gives npos and the whole name is taken. "CON .txt" gives "CON ", and the
  // loop below cuts that to "CON".
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualNoCase(base, device)) return true;
  }
  // Guarantees that rest holds at least one character, so rest[0] below can be read.
  if (base.size() < 4) return false;
  const std::string_view prefix = base.substr(0, 3);
  if (!EqualNoCase(prefix, "COM") && !EqualNoCase(prefix, "LPT")) return false;
  const std::string_view rest = base.substr(3);
  // "COM1" leaves "1" and is a device. "COM10" leaves "10", which fails this test and, its first
  // byte being below 0x80, the next one too, so it is an ordinary name.
  if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
  // Superscript digits after COM and LPT name devices too; in a multi-byte
  // code page they are one double-byte character.
  return rest.size() <= 2 && static_cast<unsigned char>(rest[0]) >= 0x80;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  // The name must be longer than the suffix: "a.incomplete" ends with ".incomplete", but
  // ".incomplete" alone does not count.
  return name.size() > suffix.size() && EqualNoCase(name.substr(name.size() - suffix.size()), suffix);
}

JobKind KindOf(std::uint8_t backup, int mode) {
  // Backup is asked first because ExportCommands::Run sets no mode for a backup, so mode decides
  // nothing there.
  if (backup != 0) return JobKind::RawBackup;
  return mode == ModePhoto ? JobKind::Picture : JobKind::Avi;
}

int CategoryOfMode(int mode) {
  const int category = QorCategoryOfMode(mode);
  // A negative answer, no category for this mode, becomes the event category, so the result can be
  // used without another check.
  return category >= 0 ? category : QorCategoryEvent;
}

int ModeOfCategory(int category) {
  // The range check guards the table index. An unknown category gives ModeNormal while
  // CategoryOfMode falls back to event, so the two functions do not undo each other for unknown
  // values.
  return category >= 0 && category < QOR_CATEGORY_COUNT ? g_QorCategories[category].exportMode : ModeNormal;
}

const Command* Commands() { return kCommands; }

// The result points into the constant table and stays good for the whole run; null means the
// button is not one of the export buttons.
const Command* FindCommand(int button) {
  for (const Command& c : kCommands) {
    if (c.button == button) return &c;
  }
  return nullptr;
}

// Only the low 16 bits are kept: 300 jobs give 300, 65,536 give 0.
std::uint16_t TotalRangeUpper(std::size_t jobs) { return static_cast<std::uint16_t>(jobs & 0xFFFF); }

BarPositions BeforeJob(std::size_t i) {
  // The total bar shows the jobs already done, while the step bar goes round: it stands at i + 1
  // and falls back to 0 whenever that reaches a multiple of kStepRange. Only AfterLastJob puts it
  // at its full range.
  return BarPositions{static_cast<int>(i), static_cast<int>((i + 1) % kStepRange)};
}

BarPositions AfterLastJob(std::size_t jobs) { return BarPositions{static_cast<int>(jobs), kStepRange}; }

bool IsSafeFileName(std::string_view name) {
  // The test for an empty name must come first, since name.back() below needs a character.
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    if (IsForbidden(static_cast<unsigned char>(c))) return false;
  }
  // Windows drops trailing dots and spaces, so "a.jpg." would be stored as "a.jpg", a different
  // name from the one checked.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsDeviceName(name);
}

// Only the last dot counts: "a.jpg" and "a.JPEG" stay, "a.qor" becomes "a.qor.jpg". A name without
// a dot is returned as it is, with nothing added.
std::string PictureFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  const std::string_view extension = name.substr(dot);
  if (EqualNoCase(extension, ".jpg") || EqualNoCase(extension, ".jpeg")) return std::string(name);
  return std::string(name) + ".jpg";
}

// The ending is added to the whole name, not put in place of the old one: "a.qor" gives
// "a.qor.avi" for a conversion. A picture gives an empty list; TargetFileNames names it through
// PictureFileName instead.
std::vector<std::string> LibraryFileNames(std::string_view name, JobKind kind) {
  switch (kind) {
    case JobKind::Avi:
      return {std::string(name) + ".avi"};
    case JobKind::RawBackup:
      return {std::string(name) + ".qor"};
    case JobKind::Picture:
      break;
  }
  return {};
}

bool PicturePath(std::string_view name, std::string* path) {
  return PicturePath(std::string_view(kFolder, kFolderLength), name, path);
}

bool PicturePath(std::string_view folder, std::string_view name, std::string* path) {
  if (path == nullptr) return false;
  if (!IsSafeFileName(name)) return false;
  // ".jpg" added can make the name too long for the folder.
  const std::string file = PictureFileName(name);
  // The joined length must stay below kMaxPath, which leaves a place for the terminating null. The
  // path is assigned only after this, so a refused name leaves the caller's string as it was.
  if (!IsSafeFileName(file) || folder.size() + file.size() >= kMaxPath) return false;
  path->assign(folder);
  path->append(file);
  return true;
}

std::vector<std::string> TargetFileNames(std::string_view name, JobKind kind) {
  if (kind == JobKind::Picture) return {PictureFileName(name)};
  return LibraryFileNames(name, kind);
}

bool IsReservedFileName(std::string_view file) {
  return IsWorkingFile(file) || EndsWithNoCase(file, kIncompleteSuffix);
}

std::string MendedText(const Mended& mended) {
  const std::string file = Shown(mended.file), to = Shown(mended.to);
  switch (mended.what) {
    case Mended::What::kPutBack:
      return file + ": an earlier file, put back as " + to;
    case Mended::What::kIncomplete:
      return file + ": unfinished, kept as " + to;
    case Mended::What::kRetired:
      return file + ": the earlier copy, removed; its replacement is whole and listed";
    case Mended::What::kNotMoved:
      break;
  }
  return file + ": could not be renamed to " + to + " (another program may hold it); the next export tries again";
}

// A count equal to the buffer's size still fits.
bool PictureFits(std::uint32_t count) { return count <= QOR_PICTURE_BUFFER_SIZE; }

std::string CompletionPrompt() {
  return std::string("Save the conversion is complete.\nThe folder is ") + kFolder +
         ". Do you want to open the folder?";
}

// The program's path is quoted too, because a space in it would otherwise split the command line
// there. The folder "C:\Out\" ends up as /e,"C:\Out".
std::string ExplorerCommandLine(std::string_view explorer, std::string_view folder) {
  // Without the trailing backslash, which would escape the closing quote.
  while (folder.size() > 3 && folder.back() == '\\') folder.remove_suffix(1);
  return "\"" + std::string(explorer) + "\" /e,\"" + std::string(folder) + "\"";
}

const char* Reason(NotExported why) {
  // There is no default label, so a compiler can warn when a new value is left without a text.
  switch (why) {
    case NotExported::kUnsafeName:
      return "its name is not a plain file name";
    case NotExported::kPictureCountRefused:
      return "the library reported a picture larger than it can be; nothing was written";
    case NotExported::kNoMemory:
      return "there was not enough memory for the picture";
    case NotExported::kPictureNotWritten:
      return "its picture file could not be written";
    case NotExported::kNoPicture:
      return "the library delivered no picture; nothing was written";
    case NotExported::kNoFile:
      return "the library wrote no file for it";
    case NotExported::kEmptyFile:
      return "the library wrote an empty file, which was removed";
    case NotExported::kCardRemoved:
      return "the card was removed during its export; what was written ends in .incomplete";
    case NotExported::kDiskFull:
      return "the disk was full after its export; what was written ends in .incomplete";
    case NotExported::kCardGone:
      return "the card was removed before its turn";
    case NotExported::kNotReadBack:
      return "its file could not be read back";
    case NotExported::kNotSetAside:
      return "an earlier file at its name could not be set aside (another program may hold it); nothing was written";
    case NotExported::kStopped:
      return "the export stopped before its turn";
    case NotExported::kLinkInTheWay:
      return "a link or folder stands at the name of its file; nothing was written";
    case NotExported::kReservedName:
      return "its file would take the name of one of the export's own files; nothing was written";
    case NotExported::kNoWorkingFile:
      return "the export's working file for it could not be made; nothing was written";
    case NotExported::kManifestNotWritten:
      return "the list of exported files could not be written; its new file ends in .incomplete";
    case NotExported::kWroteElsewhere:
      return "the library wrote its file into C:\\DizodOda\\ instead of the folder it was told; it is kept there as "
             ".incomplete";
    case NotExported::kNotRenamed:
      return "what was written cannot be trusted and could not be renamed to .incomplete (another program holds it)";
  }
  return "";
}

std::string MendedReport(const std::vector<Mended>& mended) {
  std::string text = "An earlier export did not end. What it left was put in order:";
  // Lists at most kSkippedListed lines and counts the rest, so the message stays bounded: three
  // beyond the limit end it with "... and 3 more".
  for (std::size_t i = 0; i < mended.size() && i < kSkippedListed; ++i) text += "\n" + MendedText(mended[i]);
  if (mended.size() > kSkippedListed) text += "\n... and " + std::to_string(mended.size() - kSkippedListed) + " more";
  return text;
}

std::string Shown(const std::string& name) {
  // The limit counts bytes: a name of 60 is shown whole, one of 61 as its first 60 and "...".
  // Control characters become '?', so a line break in a name cannot start a new line in a report.
  const std::size_t kMost = 60;
  std::string shown;
  for (std::size_t i = 0; i < name.size() && i < kMost; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    shown += (c < 0x20 || c == 0x7F) ? '?' : name[i];
  }
  if (name.size() > kMost) shown += "...";
  if (name.empty()) shown = "(no name)";
  return shown;
}

std::string SkippedReport(const std::vector<Skipped>& skipped) {
  // Meant for a list with at least one entry; an empty one would give the heading alone.
  std::string text = skipped.size() == 1 ? "This recording was not exported:" : "These recordings were not exported:";
  for (std::size_t i = 0; i < skipped.size() && i < kSkippedListed; ++i)
    text += "\n" + Shown(skipped[i].name) + ": " + Reason(skipped[i].why);
  if (skipped.size() > kSkippedListed) text += "\n... and " + std::to_string(skipped.size() - kSkippedListed) + " more";
  return text;
}

std::string CompletionPrompt(std::size_t skipped, std::size_t total) {
  if (skipped == 0) return CompletionPrompt();
  // With 5 jobs, 2 skipped means the others were exported, and 5 skipped means none was.
  const char* first = skipped >= total ? "No recording was exported." : "The other recordings were exported.";
  return std::string(first) + "\nThe folder is " + kFolder + ". Do you want to open the folder?";
}

// The first test keeps the unsigned subtraction from wrapping below zero, and subtracting avoids
// needed + kLowSpace, which could overflow. If kLowSpace were 100, a need of 50 would pass with
// 150 free and fail with 149.
bool RoomFor(std::uint64_t needed, std::uint64_t free) { return free >= kLowSpace && free - kLowSpace >= needed; }

std::string RunFailureText(RunFailure failure, std::uint64_t needed, std::uint64_t free, std::string_view where) {
  const std::string folder(where);
  switch (failure) {
    // No failure gives an empty text, as does a value without a case of its own.
    case RunFailure::kNone:
      break;
    case RunFailure::kNoFolder:
      return "The folder " + folder + " could not be made or written, so nothing was saved.";
    case RunFailure::kBusy:
      return "Another export into " + folder + " is running, so nothing was saved. Please try again when it has ended.";
    case RunFailure::kManifestUnreadable:
      return "The list of exported files " + folder + kManifestName + " could not be read, so nothing was saved.";
    case RunFailure::kNoRoom:
      // The free space is rounded down and the need up, so the message does not make the room look
      // better than it is: 1,500,000 bytes show as 1 MB when free and as 2 MB when needed.
      return "The disk of " + folder + " has " + std::to_string(free >> 20) +
             " MB free, and the ticked recordings need " + std::to_string((needed + (1 << 20) - 1) >> 20) +
             " MB, so nothing was saved. Please make room or tick fewer.";
    case RunFailure::kManifestNotWritten:
      return "The list of exported files " + folder + kManifestName + " could not be written, so the export stopped.";
    case RunFailure::kFolderIsLink:
      return "The folder " + folder +
             " is a link to another place (a junction or symbolic link), so nothing was saved. Remove the link; the "
             "next export makes the folder anew.";
    case RunFailure::kLinkInFolder:
      return std::string("A link stands in ") + folder + " at the name of " + kManifestName + " or " + kLockName +
             ", so nothing was saved. Remove it and try again.";
    case RunFailure::kManifestTooLarge:
      return "The list of exported files " + folder + kManifestName + " is larger than " +
             std::to_string(kManifestMaxBytes >> 20) + " MB or " + std::to_string(kManifestMaxLines) +
             " lines, so nothing was saved. Move it elsewhere; the next export starts a new one.";
    case RunFailure::kNoMemory:
      return "There was not enough memory to read the list of exported files " + folder + kManifestName +
             ", so nothing was saved.";
    case RunFailure::kLibraryIgnoresFolder:
      return std::string("QORLib.dll wrote its file into ") + kFolder + " and not into " + folder +
             " as it was told, so the export stopped. What it wrote there is kept as .incomplete.";
  }
  return "";
}

}  // namespace ExportPlan
