/*
 * Turns the words after the program's name into an Options or a one-line error, and holds the help
 * text. ParseArguments looks for a help request, takes the first word as the command, then walks
 * the options, checking each against the command and handing lists, waits and folders to their own
 * parsers. Those parsers store a result only on success. ParseArguments fills the Options as it
 * goes, so after a false return they may hold part of the command line and must not be used. A
 * folder is judged by its spelling alone, not by whether it exists.
 */
#include "CommandLine.h"

#include <cctype>
#include <cstdlib>

namespace QorExport {

namespace {

// Collects the choice in a local array, so a bad word leaves the caller's categories as they were.
// The finished set replaces the old one rather than adding to it: "park" switches off the other
// three that are on by default, and a second --category overrides the first. Naming a category
// twice does no harm.
bool ParseCategories(const std::string& list, bool categories[QOR_CATEGORY_COUNT], std::string* error) {
  bool chosen[QOR_CATEGORY_COUNT] = {};
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // For "event,park" the comma is at 5, so the word is "event" and the next search starts at 6;
    // no comma follows, and "park" runs to the end. After a trailing comma, start equals the
    // list's length, which substr accepts, and the empty word goes to the lookup like any other.
    const std::string word = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const int k = QorCategoryOfName(word);
    if (k < 0) {
      *error = "unknown category '" + word + "' (event, normal, park, photo)";
      return false;
    }
    chosen[k] = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) categories[k] = chosen[k];
  return true;
}

bool ParseWait(const std::string& text, int* seconds, std::string* error) {
  // At most five digits, so strtol cannot overflow a 32-bit long. Signs, blanks and an empty text
  // fail here as well.
  bool digits = !text.empty() && text.size() <= 5;
  for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  // Anything that is not plain digits becomes -1, so the one range check below refuses both kinds
  // of bad input: "abc" as -1, "3601" as above the limit. "0" is accepted, and base 10 reads "010"
  // as ten.
  const long value = digits ? std::strtol(text.c_str(), nullptr, 10) : -1;
  if (value < 0 || value > kMaxWaitSeconds) {
    *error = "--wait takes whole seconds from 0 to " + std::to_string(kMaxWaitSeconds);
    return false;
  }
  *seconds = static_cast<int>(value);
  return true;
}

}  // namespace

// Normalises the separators, requires a drive or share root, refuses impossible characters, then
// adds the final backslash and checks the length. *folder is written only at the end, so a refused
// path leaves it unchanged.
bool ParseFolder(const std::string& text, std::string* folder, std::string* error) {
  std::string path = text;
  // Slashes are turned first because every later test looks for backslashes only. "E:/dashcam//"
  // becomes "E:\dashcam\\" here and "E:\dashcam\" after the next loop.
  for (char& c : path) c = c == '/' ? '\\' : c;
  while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] == '\\') path.pop_back();
  const char letter = path.empty() ? '\0' : path[0];
  // The backslash after the colon is required: "E:" and "E:dashcam" depend on the drive's current
  // folder and are refused, while "E:\" passes.
  const bool drive = path.size() >= 3 && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
                     path[1] == ':' && path[2] == '\\';
  // \\server\share: a server and a share, neither empty, not \\?\ or \\.\.
  bool share = false;
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // In \\server\share the search from index 2 finds the backslash at 8, so the server is the six
    // characters before it and the share must begin at 9. "\\server" and "\\server\" both fail for
    // want of a share name.
    const std::size_t serverEnd = path.find('\\', 2);
    const std::string server = path.substr(2, serverEnd == std::string::npos ? std::string::npos : serverEnd - 2);
    share = serverEnd != std::string::npos && !server.empty() && server != "?" && server != "." &&
            serverEnd + 1 < path.size() && path[serverEnd + 1] != '\\';
  }
  if (!drive && !share) {
    *error = "--to takes a full path: a drive's folder (E:\\dashcam) or a share's (\\\\server\\share\\dashcam)";
    return false;
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Compared as unsigned, so bytes from 0x80 up, as in accented names, are not taken for control
    // characters. The only colon allowed is the one after a drive letter.
    const unsigned char c = static_cast<unsigned char>(path[i]);
    const bool colonOfDrive = drive && i == 1;
    if (c < 0x20 || c == 0x7F || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
        (c == ':' && !colonOfDrive)) {
      *error = "--to: the folder's path holds a character that no file name takes";
      return false;
    }
  }
  // path cannot be empty here, since the drive or share test has passed. The backslash goes on
  // before the length check so that it is counted, and callers can append a file name directly.
  if (path.back() != '\\') path += '\\';
  // Room for the manifest's lock and a recording's name after the folder.
  if (path.size() > kMaxFolderLength) {
    *error = "--to: the folder's path is longer than " + std::to_string(kMaxFolderLength) + " characters";
    return false;
  }
  *folder = path;
  return true;
}

// Starts from the defaults, so nothing of an earlier parse survives. Where an option is repeated,
// the last value wins.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options();
  // This scan comes before any checking, so a help request succeeds even beside an unknown command
  // or a bad option, and even where the word stands in the place of an option's value.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h" || a == "/?") {
      options->command = Command::kHelp;
      return true;
    }
  }
  // Must precede the use of args[0] below.
  if (args.empty()) {
    *error = "no command given (list, export or verify)";
    return false;
  }
  // The command has to come first: "--csv list" is refused with "--csv" as an unknown command.
  const std::string& command = args[0];
  if (command == "list")
    options->command = Command::kList;
  else if (command == "export")
    options->command = Command::kExport;
  else if (command == "verify")
    options->command = Command::kVerify;
  else {
    *error = "unknown command '" + command + "' (list, export or verify)";
    return false;
  }

  const bool list = options->command == Command::kList;
  const bool exporting = options->command == Command::kExport;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool hasValue = false;
    const std::size_t eq = option.find('=');
    // Splits at the first '=' only, so a value may contain more of them: "--to=E:\a=b" gives the
    // folder "E:\a=b".
    if (option.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = option.substr(eq + 1);
      option = option.substr(0, eq);
      hasValue = true;
    }
    const bool takesValue = option == "--category" || option == "--wait" || option == "--to";
    if (takesValue && !hasValue) {
      if (i + 1 >= args.size()) {
        *error = option + " needs a value";
        return false;
      }
      // Takes the next argument whatever it looks like and moves the loop past it. "--category
      // --new" therefore reads "--new" as the category list.
      value = args[++i];
      hasValue = true;
    } else if (!takesValue && hasValue) {
      *error = option + " takes no value";
      return false;
    }

    // Which command accepts which option. A new option needs a place here and in the chain below,
    // and in takesValue too if it has a value.
    const bool known = (option == "--category" && (list || exporting)) || (option == "--wait" && (list || exporting)) ||
                       ((option == "--csv" || option == "--details") && list) ||
                       ((option == "--new" || option == "--dry-run" || option == "--raw") && exporting) ||
                       (option == "--to" && (exporting || options->command == Command::kVerify));
    if (!known) {
      *error = "'" + args[i] + "' is not an option of " + command;
      return false;
    }
    if (option == "--category") {
      if (!ParseCategories(value, options->categories, error)) return false;
    } else if (option == "--wait") {
      if (!ParseWait(value, &options->waitSeconds, error)) return false;
    } else if (option == "--csv") {
      options->csv = true;
    } else if (option == "--details") {
      options->details = true;
    } else if (option == "--new") {
      options->newOnly = true;
    } else if (option == "--dry-run") {
      options->dryRun = true;
    } else if (option == "--raw") {
      options->raw = true;
    } else if (option == "--to") {
      if (!ParseFolder(value, &options->folder, error)) return false;
    }
  }
  return true;
}

// The wait's default and limit, the exit statuses and the option list are written out as plain
// text, so a change to Options, kMaxWaitSeconds or ExitStatus has to be repeated here by hand.
std::string HelpText() {
  return "QorExport: lists and exports the recordings of the recorder's card through QORLib.dll,\n"
         "as QorFileList does, into C:\\DizodOda\\ (or the folder --to names), with a manifest of\n"
         "what was written.\n"
         "\n"
         "Usage:\n"
         "  QorExport list   [--category LIST] [--csv] [--details] [--wait SECONDS]\n"
         "  QorExport export [--category LIST] [--new] [--dry-run] [--raw] [--wait SECONDS] [--to FOLDER]\n"
         "  QorExport verify [--to FOLDER]\n"
         "  QorExport --help\n"
         "\n"
         "  list      the recordings on the card: category, name, kind letter, size, duration\n"
         "  export    every recording of the chosen categories, in list order: AVI for Event,\n"
         "            Normal and Park, JPG for Photo; each file written is hashed (SHA-256) and\n"
         "            recorded in the folder's manifest.sha256\n"
         "  verify    first mends what an export that died left; then re-hashes the files that\n"
         "            the manifest lists (matching, CHANGED, MISSING or UNREADABLE) and names\n"
         "            the files it does not list (incomplete, unlisted)\n"
         "\n"
         "  --category LIST  comma-separated: event,normal,park,photo (default: all four)\n"
         "  --csv            list as comma-separated values with sizes in bytes and seconds\n"
         "  --details        list the fields of each recording's details record too\n"
         "  --new            skip recordings whose files the manifest lists, still present with\n"
         "                   the same size and SHA-256, from a recording of the same name, size\n"
         "                   and duration\n"
         "  --dry-run        say what would be exported; write nothing\n"
         "  --raw            raw QOR backups instead of AVI and JPG\n"
         "  --wait SECONDS   how long to wait for the card (default 10, at most 3600)\n"
         "  --to FOLDER      export into, or verify, FOLDER instead of C:\\DizodOda\\: a drive's\n"
         "                   folder (E:\\dashcam) or a share's (\\\\server\\share\\dashcam); made\n"
         "                   when missing, one level; the library is told it as its export folder\n"
         "\n"
         "A recording counts as exported only when a non-empty file landed in the folder, the\n"
         "card was still there and the disk was not left full; a file that cannot be trusted is\n"
         "renamed to end in .incomplete and not listed. An earlier file of another recording\n"
         "of the same name (in any letter case) is kept: the new one gets a name like\n"
         "\"EV0501_0915 (2).avi\". One export at a time writes the folder, QorFileList's too.\n"
         "An earlier file is set aside during a make and removed only once the new one is read\n"
         "back and listed; a run that died is mended by the next run, or by verify.\n"
         "Ctrl+C stops an export after the current recording; the manifest stays consistent.\n"
         "The manifest is checked by `sha256sum -c manifest.sha256` in the folder as well.\n"
         "\n"
         "Exit status:\n"
         "  0  done (verify: every listed file matches)\n"
         "  1  some recordings were not exported (each named on standard error with its reason),\n"
         "     or verify found files changed, missing or unreadable\n"
         "  2  bad arguments\n"
         "  3  no card within the wait, or the card was removed (the rest are named as not exported)\n"
         "  4  QORLib.dll could not be loaded or lacks entries\n"
         "  5  the export folder or the manifest could not be read or written, the folder is a\n"
         "     link or the manifest larger than 64 MB, another export is writing the folder, or\n"
         "     its disk has less room than the recordings need\n"
         "  6  stopped by Ctrl+C after the current recording\n";
}

}  // namespace QorExport
