// The real main window against a recorder library that misbehaves (the
// stand-in steered by the card's "hostile" and "delay" lines): counts
// that cannot be had in memory, list calls that claim more than their
// capacity, names without a terminator, picture lengths beyond the buffer,
// names that point outside the export folder and calls that block for
// seconds. The window keeps answering, shows only what lies within the
// library's answers, writes only inside C:\DizodOda\ and keeps what it
// already shows.
#include "QorFileListDlg.h"

#include "AVIProgress.h"
#include "BlockedCallLog.h"
#include "Driver.h"
#include "ExportKit.h"
#include "MainWindowRun.h"
#include "WindowKit.h"
#include "QorLibTest.h"
#include "QorTestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using qorui::AnswerProbe;
using qorui::Driver;
using qorui::ScratchOutputFolder;

using qorui::CellText;
using qorui::kLists;
using qorui::kPhotoInitial;
using qorui::kSummaries;

using Names = std::vector<std::string>;
using AllNames = std::vector<Names>;  // per list, Event to Photo

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new qorui::WindowEnvironment);

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// A "hostile entry" line: a name of up to 16 bytes is padded with NULs and
// followed by the kind letter; a longer one is the entry's bytes as they
// stand (its byte 16 is the kind letter).
std::string Entry(const char* category, const std::string& name, char kind, unsigned size = 100, unsigned seconds = 1) {
  std::string bytes = name;
  if (bytes.size() <= 16) {
    bytes.resize(16, '\0');
    bytes.push_back(kind);
  }
  return std::string("hostile entry ") + category + " " + Hex(bytes) + " " + std::to_string(size) + " " +
         std::to_string(seconds) + "\n";
}

// The stand-in, bound by the window, with its call records; each test's card
// says how it misbehaves.
class HostileLibrary : public qorui::BoundStandIn {
 public:
  HostileLibrary() : BoundStandIn("standard") {}
  bool Ok() const { return Ready(); }
};

const char kBaseCard[] =
    "disk 2\n"
    "Event EV1 E 1000 10\n"
    "Normal NO1 I 2000 20\n"
    "Park PK1 M 3000 30\n"
    "Photo PH1.jpg J 4000\n";
const AllNames kBaseNames = {{"EV1"}, {"NO1"}, {"PK1"}, {"PH1.jpg"}};

std::string CountsLine(const std::int32_t (&counts)[4]) {
  return "hostile counts " + std::to_string(counts[0]) + " " + std::to_string(counts[1]) + " " +
         std::to_string(counts[2]) + " " + std::to_string(counts[3]) + "\n";
}

struct CountCase {
  const char* what;
  std::int32_t counts[4];
  bool loads;  // the load goes on with arrays of the counts' size
};

const CountCase kCountCases[] = {
    {"INT_MAX in every category", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, false},
    {"INT_MAX in one category", {INT_MAX, 0, 0, 0}, false},
    {"four times 2^30: 32-bit sum 0", {1 << 30, 1 << 30, 1 << 30, 1 << 30}, false},
    {"INT_MAX twice and 2: 32-bit sum 0", {INT_MAX, INT_MAX, 2, 0}, false},
    {"INT_MAX and 1: 32-bit sum negative", {INT_MAX, 1, 0, 0}, false},
    {"negative counts count as none", {-1, INT_MIN, -5, 0}, true},
    {"counts far above the card's", {100000, 100000, 100000, 100000}, true},
};

struct CountOutcome {
  AllNames names;
  std::vector<std::string> summariesBefore;
  std::vector<std::string> summariesAfter;
  LONG listCalls = -1;
};

// Each case on the same window through Reload: a count that cannot be had
// leaves the lists empty, makes no list call and keeps the summaries; the
// window then loads a plain card as before.
TEST(HostileLibraryCounts, CountsThatCannotBeHadLeaveListsEmptyAndSummariesKept) {
  qortest::TempCard card(kBaseCard);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  qorui::MainWindowRun w(240000);
  std::vector<CountOutcome> outcomes(std::size(kCountCases));
  std::vector<std::string> firstSummaries;
  AllNames namesAfterAll;
  w.FirstLoad().Then([&] {
    firstSummaries = w.Summaries();
    return true;
  });
  for (std::size_t c = 0; c < std::size(kCountCases); ++c) {
    auto listCallsBefore = std::make_shared<LONG>(0);
    w.Then([&, c, listCallsBefore] {
      outcomes[c].summariesBefore = w.Summaries();
      *listCallsBefore = lib.Calls("QOR_Get_File_List_tt");
      return true;
    });
    w.ReloadWith(card, kBaseCard + CountsLine(kCountCases[c].counts));
    w.Then([&, c, listCallsBefore] {
      outcomes[c].names = w.AllListNames();
      outcomes[c].summariesAfter = w.Summaries();
      outcomes[c].listCalls = lib.Calls("QOR_Get_File_List_tt") - *listCallsBefore;
      return true;
    });
  }
  w.ReloadWith(card, kBaseCard).Then([&] {
    namesAfterAll = w.AllListNames();
    return true;
  });
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  EXPECT_TRUE(w.BoxTitles().empty());
  EXPECT_EQ(firstSummaries[0], "file: 0001, size: 1000B, 00:00");
  for (std::size_t c = 0; c < std::size(kCountCases); ++c) {
    const CountCase& cc = kCountCases[c];
    const CountOutcome& o = outcomes[c];
    SCOPED_TRACE(cc.what);
    if (!cc.loads) {
      EXPECT_EQ(o.names, AllNames(4)) << "lists stay empty";
      EXPECT_EQ(o.summariesAfter, o.summariesBefore) << "summaries keep what they showed";
      EXPECT_EQ(o.listCalls, 0) << "no list call into arrays that were not had";
    } else {
      EXPECT_EQ(o.listCalls, 4);
    }
  }
  // Negative counts: every list call gets capacity 0, nothing is shown.
  EXPECT_EQ(outcomes[5].names, AllNames(4));
  EXPECT_EQ(outcomes[5].summariesAfter[0], "file: 0000, size: 0B, 00:00");
  EXPECT_EQ(outcomes[5].summariesAfter[3], "file: 0000, size: 0B");
  // Counts above what the card holds: the rows that the calls filled.
  EXPECT_EQ(outcomes[6].names, kBaseNames);
  EXPECT_EQ(outcomes[6].summariesAfter[1], "file: 0001, size: 1.95K, time 00:00");
  EXPECT_EQ(namesAfterAll, kBaseNames) << "the window loads as before";
}

struct ClaimCase {
  const char* what;
  std::int32_t extra;
  AllNames names;
};

// The list calls fill exactly their capacity (the counts) from a card that
// holds more, and return capacity + extra.
TEST(HostileLibraryLists, ListCallsClaimingMoreThanTheirCapacityShowOnlyTheirCapacity) {
  std::string plain = "disk 2\n";
  for (int i = 1; i <= 5; ++i) plain += "Event EV" + std::to_string(i) + " E 100 1\n";
  for (int i = 1; i <= 3; ++i) plain += "Normal NO" + std::to_string(i) + " I 100 1\n";
  plain += "Park PK1 M 100 1\nPark PK2 P 100 1\n";
  for (int i = 1; i <= 3; ++i) plain += "Photo PH" + std::to_string(i) + " J 100\n";
  plain += "hostile counts 3 2 1 2\n";

  const std::vector<ClaimCase> cases = {
      {"capacity + 7", 7, {{"EV1", "EV2", "EV3"}, {"NO1", "NO2"}, {"PK1"}, {"PH1", "PH2"}}},
      {"INT_MAX", INT_MAX, {{"EV1", "EV2", "EV3"}, {"NO1", "NO2"}, {"PK1"}, {"PH1", "PH2"}}},
      // One fewer than filled: the next call's entries follow the ones
      // taken, over the last one filled.
      {"capacity - 1", -1, {{"EV1", "EV2"}, {"NO1"}, {}, {"PH1"}}},
      {"INT_MIN", INT_MIN, {{}, {}, {}, {}}},
  };
  qortest::TempCard card(kBaseCard);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  qorui::MainWindowRun w(240000);
  std::vector<AllNames> seen(cases.size());
  std::vector<std::vector<std::string>> summaries(cases.size());
  w.FirstLoad();
  for (std::size_t c = 0; c < cases.size(); ++c) {
    w.ReloadWith(card, plain + "hostile list-claim " + std::to_string(cases[c].extra) + "\n").Then([&, c] {
      seen[c] = w.AllListNames();
      summaries[c] = w.Summaries();
      return true;
    });
  }
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].what);
    EXPECT_EQ(seen[c], cases[c].names);
    for (int k = 0; k < 4; ++k) {
      char count[16];
      std::snprintf(count, sizeof count, "file: %04d", static_cast<int>(cases[c].names[k].size()));
      EXPECT_EQ(summaries[c][k].substr(0, 10), count) << k;
    }
  }
}

// Entries whose names fill all 16 name bytes, or all 40 bytes of the entry,
// without a terminator: a name ends at the entry's end, the next entry's
// name stands alone, and the names export as shown.
TEST(HostileLibraryNames, NamesWithoutTerminatorEndAtTheirEntry) {
  const std::string sixteen = "ABCDEFGHIJKLMNOP";
  const std::string fortyEvent = "QRSTUVWXYZ012345" + std::string(1, 'E') + std::string(23, 'z');
  const std::string fortyPhoto = "PHOTO_NO_NUL_000" + std::string(1, 'J') + std::string(23, 'y');
  const std::string description = std::string("disk 2\n") + Entry("Event", sixteen, 'E') +
                                  Entry("Event", fortyEvent, 'E') + Entry("Event", "EV_AFTER", 'E', 2048, 65) +
                                  Entry("Photo", fortyPhoto, 'J', 700, 0);
  qortest::TempCard card(description);
  ScratchOutputFolder folder(true);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  qorui::MainWindowRun w(240000);
  AllNames names;
  std::vector<std::string> eventCells;
  std::vector<std::string> files;
  w.FirstLoad().Then([&] {
    names = w.AllListNames();
    for (int c = 1; c <= 3; ++c) eventCells.push_back(CellText(w.List(0), 2, c));
    w.TickAll(0);
    w.TickAll(3);
    return true;
  });
  w.Export(IDC_BTN_EVENT_AVI).Export(IDC_BTN_PHOTO_JPG).Then([&] {
    files = ScratchOutputFolder::Files();
    return true;
  });
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  const std::string sixteenRead = sixteen + "E";  // the kind letter follows the name's 16 bytes
  EXPECT_EQ(names, (AllNames{{sixteenRead, fortyEvent, "EV_AFTER"}, {}, {}, {fortyPhoto}}));
  EXPECT_EQ(eventCells, (std::vector<std::string>{"EV_AFTER", "2K", "65Sec"}));
  EXPECT_EQ(lib.Calls("QOR_Make_Avi_File"), 3);
  EXPECT_EQ(lib.Calls("QOR_Make_Picture_File"), 1);
  std::vector<std::string> expected = {sixteenRead + ".avi", fortyEvent + ".avi", "EV_AFTER.avi", fortyPhoto};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  EXPECT_EQ(w.BoxTitles(), (std::vector<std::string>{"Saved", "Saved"}));
}

struct LengthCase {
  const char* what;
  std::uint32_t length;
  bool written;
};

// The picture call reports lengths at and beyond its 1 MiB buffer, and
// none: beyond it, and for no bytes, nothing is written and an existing file
// of that name is kept.
TEST(HostileLibraryPictures, LengthsBeyondTheBufferWriteNothing) {
  const LengthCase cases[] = {
      {"one byte beyond", 1048577u, false},
      {"4 GiB - 1", 0xFFFFFFFFu, false},
      {"the whole buffer", 1048576u, true},
      {"none", 0u, false},
  };
  const std::string plain = "disk 2\nPhoto PH_A.jpg J 100\nPhoto PH_B.jpg J 100\n";
  const std::string kept = "kept picture";
  qortest::TempCard card(plain);
  ScratchOutputFolder folder(true);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  qorui::MainWindowRun w(240000);
  std::vector<std::string> a(std::size(cases)), b(std::size(cases));
  std::vector<bool> bExists(std::size(cases));
  w.FirstLoad().Then([&] {
    w.TickAll(3);
    return true;
  });
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    w.Then([&, c] {
      card.Describe(plain + qortest::PictureLengthLine(cases[c].length));
      qortest::WriteFile(ScratchOutputFolder::File("PH_A.jpg"), kept);
      ::DeleteFileA(ScratchOutputFolder::File("PH_B.jpg").c_str());
      return true;
    });
    w.Export(IDC_BTN_PHOTO_JPG).Then([&, c] {
      qortest::ReadFile(ScratchOutputFolder::File("PH_A.jpg"), &a[c]);
      bExists[c] = qortest::FileExists(ScratchOutputFolder::File("PH_B.jpg"));
      qortest::ReadFile(ScratchOutputFolder::File("PH_B.jpg"), &b[c]);
      return true;
    });
  }
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  EXPECT_EQ(lib.Calls("QOR_Make_Picture_File"), static_cast<LONG>(2 * std::size(cases)));
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].what);
    if (!cases[c].written) {
      EXPECT_EQ(a[c], kept);
      EXPECT_FALSE(bExists[c]);
      continue;
    }
    EXPECT_EQ(a[c].size(), cases[c].length);
    EXPECT_EQ(b[c].size(), cases[c].length);
    EXPECT_EQ(b[c].substr(0, 2), "\xFF\xD8") << "the picture starts the file";
  }
  // Pictures refused are named in a box before each of those prompts.
  std::vector<std::string> titles;
  for (const LengthCase& c : cases) {
    if (!c.written) titles.push_back("Not exported");
    titles.push_back("Saved");
  }
  EXPECT_EQ(w.BoxTitles(), titles);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE find = ::FindFirstFileA((folder + "*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (::FindNextFileA(find, &fd));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Without the export folder itself, which the test makes and removes.
std::vector<std::string> DriveRoot() {
  std::vector<std::string> names = FolderEntries("C:\\");
  names.erase(
      std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("DizodOda", 0) == 0; }),
      names.end());
  return names;
}

// Names that point outside the export folder or are no plain file name in
// it are skipped by AVI, picture and raw backup jobs alike: the library never
// gets them, so the library, whose card has it write wherever they point,
// writes nothing outside the folder; the safe names of the same jobs still
// export.
TEST(HostileLibraryNames, NamesPointingOutsideTheFolderAreSkippedAndTheRestExports) {
  const Names eventNames = {"..\\..\\Windows\\x",
                            "C:\\hostile_ev",
                            "\\hostile_root",
                            "a/b",
                            "hx\\..\\..\\hup",
                            "CON",
                            "nul.txt",
                            "x:y",
                            "..",
                            "trail.",
                            "EV_SAFE",
                            "COM1"};
  const Names photoNames = {"..\\..\\Windows\\p", "C:\\hostile_ph", "LPT1.jpg", "PH_SAFE.jpg", "PH?.jpg"};
  std::string description = std::string("disk 2\n") + qortest::kMakeAnyNameLine;
  for (const std::string& n : eventNames) description += Entry("Event", n, 'E');
  for (const std::string& n : photoNames) description += Entry("Photo", n, 'J');
  const std::vector<std::string> outside = {
      "C:\\Windows\\x.avi", "C:\\hostile_ev.avi", "C:\\hostile_root.avi", "C:\\hup.avi",        "C:\\Windows\\p",
      "C:\\hostile_ph",     "C:\\hostile_ph.avi", "C:\\Windows\\x.qor",   "C:\\hostile_ev.qor", "C:\\hup.qor",
      "\\hostile_root.avi",  // on the current drive, where the library would put it
  };
  for (const std::string& path : outside) ::DeleteFileA(path.c_str());

  qortest::TempCard card(description);
  ScratchOutputFolder folder(true);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  const std::vector<std::string> rootBefore = DriveRoot();
  const std::vector<std::string> windowsBefore = FolderEntries("C:\\Windows\\");
  qorui::MainWindowRun w(240000);
  AllNames names;
  std::vector<std::string> files;
  w.FirstLoad().Then([&] {
    names = w.AllListNames();
    w.TickAll(0);
    w.TickAll(3);
    return true;
  });
  w.Export(IDC_BTN_EVENT_AVI).Export(IDC_BTN_PHOTO_JPG).Export(IDC_BTN_EVENT_BACKUP).Then([&] {
    files = ScratchOutputFolder::Files();
    return true;
  });
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  EXPECT_EQ(names, (AllNames{eventNames, {}, {}, photoNames})) << "the lists show the names as given";
  // One call each, and the hostile library writes wherever the name
  // points: the one file of each job is the safe name's.
  EXPECT_EQ(lib.Calls("QOR_Make_Avi_File"), 1);
  EXPECT_EQ(lib.Calls("QOR_Make_Picture_File"), 1);
  EXPECT_EQ(lib.Calls("QOR_Make_Qor_File"), 1);
  EXPECT_EQ(files, (std::vector<std::string>{"EV_SAFE.avi", "EV_SAFE.qor", "PH_SAFE.jpg"}));
  for (const std::string& path : outside) EXPECT_FALSE(qortest::FileExists(path)) << path;
  EXPECT_EQ(DriveRoot(), rootBefore);
  EXPECT_EQ(FolderEntries("C:\\Windows\\"), windowsBefore);
  // Each export names its refused recordings before its prompt.
  EXPECT_EQ(w.BoxTitles(),
            (std::vector<std::string>{"Not exported", "Saved", "Not exported", "Saved", "Not exported", "Saved"}));
  for (const std::string& path : outside) ::DeleteFileA(path.c_str());
}

// The list calls block: the window answers while the loader waits in the
// library, and the summaries of the previous load stay until the load's own.
TEST(HostileLibraryBlocking, BlockingListCallLeavesTheWindowAnswering) {
  qortest::TempCard card(kBaseCard);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  qorui::MainWindowRun w(240000);
  AnswerProbe probe;
  std::vector<std::string> summariesBefore, summariesWhileBlocked;
  LONG listCallsAtStart = -1, listCallsAtAnswer = -1;
  bool loadRunningAtAnswer = false;
  AllNames namesAfter;
  w.FirstLoad().Then([&] {
    summariesBefore = w.Summaries();
    listCallsAtStart = lib.Calls("QOR_Get_File_List_tt");
    card.Describe(kBaseCard + qortest::DelayLine("list", 2000));
    ::SendMessageA(w.Main(), WM_COMMAND, MAKEWPARAM(IDC_BTN_RELOAD, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(w.Main(), IDC_BTN_RELOAD)));
    return true;
  });
  w.Then([&] {
    if (lib.Calls("QOR_Get_File_List_tt") == listCallsAtStart || lib.Busy() == 0) return false;
    probe.Start(w.Main(), 1000);
    return true;
  });
  w.Then([&] {
    if (!probe.Done()) return false;
    listCallsAtAnswer = lib.Calls("QOR_Get_File_List_tt") - listCallsAtStart;
    loadRunningAtAnswer = !w.LoadsEnded();
    summariesWhileBlocked = w.Summaries();
    return true;
  });
  w.Then([&] { return w.LoadsEnded(); }).Then([&] {
    namesAfter = w.AllListNames();
    card.Describe(kBaseCard);
    return true;
  });
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  EXPECT_TRUE(probe.Answered()) << "the window answered while the loader was blocked";
  EXPECT_EQ(listCallsAtAnswer, 1) << "answered during the first blocked list call";
  EXPECT_TRUE(loadRunningAtAnswer);
  EXPECT_EQ(summariesWhileBlocked, summariesBefore);
  EXPECT_EQ(namesAfter, kBaseNames);
}

// The device check blocks for seconds on the card-watch worker: the window
// answers and keeps its rows, summaries and title meanwhile.
TEST(HostileLibraryBlocking, BlockingDeviceCheckKeepsWhatIsShown) {
  // The window may close while a blocked check runs past the card watch's
  // bound: that is reported here rather than ending the test's process.
  BlockedCallLog blocked;
  qortest::TempCard card(kBaseCard);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  qorui::MainWindowRun w(240000);
  AnswerProbe probe;
  AllNames namesBefore;
  std::vector<std::string> summariesBefore;
  std::string titleBefore;
  auto blockedSince = std::make_shared<DWORD>(0);
  bool keptThroughout = true;
  LONG checksDuring = 0;
  w.FirstLoad().Then([&] {
    namesBefore = w.AllListNames();
    summariesBefore = w.Summaries();
    titleBefore = qorui::WindowText(w.Main());
    checksDuring = lib.Calls("QOR_Check_Qor_Device");
    card.Describe(kBaseCard + qortest::DelayLine("check", 3000));
    return true;
  });
  w.Then([&] {
    // Only the worker's check calls the library now.
    if (lib.Busy() == 0 || lib.Calls("QOR_Check_Qor_Device") == checksDuring) return false;
    probe.Start(w.Main(), 1000);
    *blockedSince = ::GetTickCount();
    return true;
  });
  w.Then([&] {
    keptThroughout = keptThroughout && w.AllListNames() == namesBefore && w.Summaries() == summariesBefore &&
                     qorui::WindowText(w.Main()) == titleBefore;
    // Through one blocked check and into the next.
    return probe.Done() && ::GetTickCount() - *blockedSince >= 4500;
  });
  w.Then([&] {
    checksDuring = lib.Calls("QOR_Check_Qor_Device") - checksDuring;
    card.Describe(kBaseCard);
    return true;
  });
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  EXPECT_TRUE(probe.Answered());
  EXPECT_TRUE(keptThroughout) << "rows, summaries and title stay while the check blocks";
  EXPECT_GE(checksDuring, 2);
  EXPECT_EQ(lib.Calls("QOR_Get_File_Flag"), 1) << "no further load";
}

// The make calls block: the progress dialog and the main window answer
// while the export worker waits in the library, and the export completes.
TEST(HostileLibraryBlocking, BlockingMakeCallLeavesBothWindowsAnswering) {
  qortest::TempCard card("disk 2\nEvent EV1 E 100 1\nEvent EV2 E 100 1\n" + qortest::DelayLine("make", 2000));
  ScratchOutputFolder folder(true);
  HostileLibrary lib;
  ASSERT_TRUE(lib.Ok());
  qorui::MainWindowRun w(240000);
  AnswerProbe progressProbe, mainProbe;
  LONG makeCallsAtAnswer = -1;
  bool progressOpenAtAnswer = false;
  std::vector<std::string> files;
  w.FirstLoad().Then([&] {
    w.TickAll(0);
    ::PostMessageA(w.Main(), WM_COMMAND, MAKEWPARAM(IDC_BTN_EVENT_AVI, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(w.Main(), IDC_BTN_EVENT_AVI)));
    return true;
  });
  w.Then([&] {
    HWND progress = qorui::FindProgressDialog();
    if (progress == nullptr || lib.Calls("QOR_Make_Avi_File") == 0 || lib.Busy() == 0) return false;
    progressProbe.Start(progress, 1000);
    mainProbe.Start(w.Main(), 1000);
    return true;
  });
  w.Then([&] {
    if (!progressProbe.Done() || !mainProbe.Done()) return false;
    makeCallsAtAnswer = lib.Calls("QOR_Make_Avi_File");
    progressOpenAtAnswer = qorui::FindProgressDialog() != nullptr;
    return true;
  });
  w.Then([&] { return qorui::ThreadDialogs().empty() && !w.BoxTitles().empty(); }).Then([&] {
    files = ScratchOutputFolder::Files();
    return true;
  });
  w.Run();

  EXPECT_FALSE(w.TimedOut());
  EXPECT_TRUE(progressProbe.Answered());
  EXPECT_TRUE(mainProbe.Answered());
  EXPECT_EQ(makeCallsAtAnswer, 1) << "answered during the first blocked make call";
  EXPECT_TRUE(progressOpenAtAnswer);
  EXPECT_EQ(files, (std::vector<std::string>{"EV1.avi", "EV2.avi"}));
  EXPECT_EQ(w.BoxTitles(), std::vector<std::string>{"Saved"});
}

}  // namespace
