#pragma once
// Helpers for tests that run the QORLib.dll stand-in: Windows paths of build
// folders, throw-away card folders, scoped environment variables, the
// stand-in held for its call records, and programs set up and run as an
// installation would have them.

#include <windows.h>

#include "QorLibTest.h"

#include <string>
#include <vector>

namespace qortest {

// A build-tree path as Wine's Windows side sees it ("/a/b" -> "Z:\a\b").
std::string WinPath(const std::string& hostPath);

// Folder of the stand-in variant built as <build>/qorlib/<variant>.
std::string VariantFolder(const char* variant);

// A unique name usable as a recording name (at most 15 characters).
std::string UniqueName(const char* prefix);

bool WriteFile(const std::string& path, const std::string& bytes);
bool ReadFile(const std::string& path, std::string* bytes);
bool FileExists(const std::string& path);

// Lines of a card description that choose how the stand-in behaves (see its
// README), each ending in a line feed, to be added to a test's card.
//   DelayLine("check", 300): QOR_Check_Qor_Device blocks 300 ms first (also
//     "count", "list" and "make"), while the card folder exists
std::string DelayLine(const char* entry, unsigned ms);
//   QOR_Create returns 0
extern const char kCreateFailsLine[];
//   the card is out while its folder, and so its delay lines, stay
extern const char kCardOutLine[];
//   QOR_Make_Picture_File reports this length, whatever it delivered
std::string PictureLengthLine(unsigned long length);
//   the make calls take any name and write wherever it points
extern const char kMakeAnyNameLine[];

// A fresh folder under the temporary folder, removed with its files at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "\\" + name; }
  // Removes the folder and its files now (the card is taken out), and the
  // folder of a card that a "make ... pull" line took out.
  void Remove();
  // Creates it again, empty.
  void Create();
  // Whether a "make ... pull" line took the card out (FOLDER.pulled), and
  // putting it back.
  bool Pulled() const;
  bool PutBack();

 private:
  std::string m_path;
};

// A card folder with card.txt, named to the stand-in through QOR_CARD_DIR
// while the object lives.
class TempCard : public TempFolder {
 public:
  explicit TempCard(const std::string& description = std::string());
  ~TempCard();
  bool Describe(const std::string& description) { return WriteFile(File("card.txt"), description); }

 private:
  std::string m_oldValue;
  bool m_hadValue;
};

// Sets (or, with null, removes) an environment variable; restores it at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::string m_old;
  bool m_had;
};

// A folder put first on this process's PATH while the object lives; programs
// started meanwhile inherit it.
class PathFolder {
 public:
  explicit PathFolder(const std::string& folder);

 private:
  static std::string PathWith(const std::string& folder);
  ScopedEnv m_env;
};

// This process's current folder while the object lives.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder);
  ~CurrentFolder();
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  bool Set() const { return m_set; }

 private:
  std::string m_old;
  bool m_set = false;
};

// Holds the lock of the export folder C:\DizodOda\ while it lives: tests in
// several processes of one Wine prefix take turns with the folder.
class OutputFolderLock {
 public:
  OutputFolderLock();
  ~OutputFolderLock();
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;

 private:
  HANDLE m_mutex;
};

// One stand-in variant, loaded by its full path and held by the test for its
// call records, which start afresh. Code under test that binds the same file
// (by the same path) shares the module and so the records.
class StandIn {
 public:
  explicit StandIn(const char* variant);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  const std::string& Folder() const { return m_folder; }
  bool Ready() const { return m_calls && m_last && m_busy && m_reset; }
  LONG Calls(const char* entry) const { return m_calls(entry); }
  // Loads started: each asks for the file flag once.
  LONG Loads() const { return m_calls("QOR_Get_File_Flag"); }
  LONG Busy() const { return m_busy(); }
  QorTestCall Last() const;
  std::string LastEntry() const { return Last().szEntry; }
  // The most recent call's text argument (a recording's name), if any.
  std::string LastText() const { return Last().szText; }
  // Forgets the calls recorded so far.
  void Reset() const { m_reset(); }

 private:
  std::string m_folder;
  HMODULE m_module = nullptr;
  QorTest_GetCallCount_Fn m_calls = nullptr;
  QorTest_GetLastCall_Fn m_last = nullptr;
  QorTest_GetBusyCount_Fn m_busy = nullptr;
  QorTest_Reset_Fn m_reset = nullptr;
};

// A program set up in a folder of its own, as an installation would have it:
// a copy of the program file and, when a variant is named, that stand-in
// variant's QORLib.dll beside it. The folder goes at the end; the programs
// started from it must have ended by then.
class Installation : public TempFolder {
 public:
  // programPath: the program file as this process sees it (a Windows path).
  Installation(const std::string& programPath, const char* variant);
  bool Ready() const { return m_ready; }
  // The full path of the installed copy.
  const std::string& Program() const { return m_program; }
  // Places a copy of another file beside the program under the given name.
  bool Add(const std::string& sourcePath, const std::string& name) const;

 private:
  std::string m_program;
  bool m_ready = false;
};

// A program's run: its exit status (-1: it could not be started) and what it
// wrote to standard output and to standard error, as written.
struct ProgramRun {
  long status = -1;
  std::string out;
  std::string err;
};

// Runs a command line in a folder (empty: this process's current folder),
// with this process's environment and standard input, and waits for it.
ProgramRun RunProgram(const std::string& commandLine, const std::string& folder);

}  // namespace qortest
