// The console exporter's command line, its help text and its exit statuses.
// Plain C++, built and tested on the host as well.
#pragma once

#include <string>
#include <vector>

#include "QorLibValues.h"

namespace QorExport {

// Exit statuses; the help text and the README list them.
enum ExitStatus : int {
  kExitDone = 0,            // everything asked for was done (verify: every file matches)
  kExitNotAll = 1,          // some recordings not exported, or (verify) some files not matching
  kExitBadArguments = 2,    // the command line was not understood
  kExitNoCard = 3,          // no card within the wait, or the card was removed
  kExitNoLibrary = 4,       // QORLib.dll could not be bound
  kExitFolderUnusable = 5,  // the export folder or its manifest unusable, another export on it, or no room
  kExitInterrupted = 6,     // Ctrl+C: stopped after the current recording
};

enum class Command { kHelp, kList, kExport, kVerify };

struct Options {
  Command command = Command::kHelp;
  // By category (QorCategory).
  bool categories[QOR_CATEGORY_COUNT] = {true, true, true, true};
  bool csv = false;
  bool details = false;
  bool newOnly = false;
  bool dryRun = false;
  bool raw = false;
  int waitSeconds = 10;
  // --to: the export folder, absolute, with its trailing backslash; empty
  // for the viewer's own folder.
  std::string folder;
};

// The folder that --to names, as the programs use it: a drive's path
// ("E:\\dashcam", "E:/dashcam") or a share's ("\\\\server\\share\\dashcam"), with
// forward slashes turned and one trailing backslash. False, with a
// one-line error, for a relative path, a device or long-path prefix, a
// character no file name takes, or a path that leaves no room for the
// exports' names.
bool ParseFolder(const std::string& text, std::string* folder, std::string* error);

// Longest folder path that --to takes, trailing backslash included: room
// for names of 40 characters and more in the 259 that file paths take.
inline constexpr std::size_t kMaxFolderLength = 200;

// Longest wait for the card that --wait takes.
inline constexpr int kMaxWaitSeconds = 3600;

// Parses the arguments after the program's name. False, with a one-line
// error, when they are not understood; --help anywhere asks for the help.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

std::string HelpText();

}  // namespace QorExport
