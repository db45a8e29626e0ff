// An export that dies between any two of its steps, and the run after it.
// The folder as it stood at each step is taken from a real run (the
// session's step hook copies it) and put back as a fresh folder, as a
// process ended there would have left it; the next run's first step mends
// it. Every crash point with an earlier file of the recording listed in the
// manifest, one that is not listed, and none: afterwards every whole file
// is under its name, the manifest is true, no working file is left, and
// what was mended is said.
#include "ExportFolder.h"
#include "ExportKit.h"
#include "ExportSession.h"
#include "QorTestSupport.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ExportPlan;
using qorui::ScratchOutputFolder;

const char kCard[] =
    "disk 2\n"
    "Event EVA1 E 1000 10\n";

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes

Snapshot TakeSnapshot() {
  Snapshot files;
  for (const std::string& name : ScratchOutputFolder::Files()) {
    if (name == kLockName) continue;
    qortest::ReadFile(ScratchOutputFolder::File(name), &files[name]);
  }
  std::string manifest;
  if (qortest::ReadFile(ScratchOutputFolder::File(kManifestName), &manifest)) files[kManifestName] = manifest;
  return files;
}

// The folder's files but for the manifest and the lock of the run that holds it.
std::vector<std::string> Exports() {
  std::vector<std::string> names = ScratchOutputFolder::Files();
  names.erase(std::remove(names.begin(), names.end(), std::string(kLockName)), names.end());
  return names;
}

void Restore(const Snapshot& files) {
  for (const std::string& name : ScratchOutputFolder::Files()) ::DeleteFileA(ScratchOutputFolder::File(name).c_str());
  ::DeleteFileA(ScratchOutputFolder::File(kManifestName).c_str());
  for (const auto& [name, bytes] : files) ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File(name), bytes));
}

// The folder at each step of the run under way.
std::map<ExportSession::Step, Snapshot> g_steps;
void Record(ExportSession::Step step, const std::string&) { g_steps[step] = TakeSnapshot(); }

enum class Earlier { kListed, kUnlisted, kNone };
enum class Point { kSetAside, kMidMake, kMade, kListed };

struct CrashCase {
  Earlier earlier;
  Point point;
  // The files after the next run's mend (the manifest aside), and which of
  // them hold the new export's bytes (the rest hold the earlier one's).
  std::vector<std::string> files;
  const char* newFile;      // holds the whole new export, or null
  const char* partialFile;  // holds its first half, or null
  const char* earlierFile;  // holds the earlier file, or null
  std::vector<Mended::What> said;
};

const char* Name(Earlier e) { return e == Earlier::kListed ? "listed" : e == Earlier::kUnlisted ? "unlisted" : "none"; }
const char* Name(Point p) {
  return p == Point::kSetAside  ? "AfterSettingAside"
         : p == Point::kMidMake ? "MidMake"
         : p == Point::kMade    ? "AfterTheMake"
                                : "AfterTheManifest";
}

// C:\DizodOda\ present and empty, the stand-in bound to a card of EVA1.
class ExportRun : public ::testing::Test {
 protected:
  ExportRun() : m_folder(true) {}
  void SetUp() override {
    ASSERT_TRUE(m_card.Describe(kCard));
    ASSERT_EQ(m_lib.Load(qortest::VariantFolder("standard").c_str()), 1);
  }
  void TearDown() override { ExportSession::s_pfnStep = nullptr; }

  // The recording's bytes as the library makes them from its payload.
  void Payload(const std::string& bytes) { ASSERT_TRUE(qortest::WriteFile(m_card.File("EVA1.bin"), bytes)); }
  static Job Eva1() {
    Job job;
    job.name = "EVA1";
    job.kind = JobKind::Avi;
    job.mode = ModeEvent;
    job.facts = RecordingFacts{QorCategoryEvent, 1000, 10};
    return job;
  }
  static std::string Read(const std::string& name) {
    std::string bytes;
    qortest::ReadFile(ScratchOutputFolder::File(name), &bytes);
    return bytes;
  }

  ScratchOutputFolder m_folder;
  qortest::TempCard m_card;
  CQorLib m_lib;
};

class CrashPoints : public ExportRun, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashPoints, TheNextRunLeavesEveryWholeFileUnderItsNameAndTheManifestTrue) {
  const CrashCase& c = GetParam();
  const std::string earlier = std::string(4000, 'e'), fresh = std::string(4000, 'n');
  if (c.earlier == Earlier::kListed) {
    Payload(earlier);
    ExportSession first;
    ASSERT_EQ(first.Open(), RunFailure::kNone);
    ASSERT_TRUE(first.Export(&m_lib, Eva1(), nullptr).ok);
  } else if (c.earlier == Earlier::kUnlisted) {
    ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("EVA1.avi"), earlier));
  }

  // The run that dies: its folder at the crash point.
  Payload(fresh);
  if (c.point == Point::kMidMake) ASSERT_TRUE(m_card.Describe(std::string(kCard) + "make EVA1 short\n"));
  g_steps.clear();
  ExportSession::s_pfnStep = &Record;
  {
    ExportSession dying;
    ASSERT_EQ(dying.Open(), RunFailure::kNone);
    dying.Export(&m_lib, Eva1(), nullptr);
  }
  ExportSession::s_pfnStep = nullptr;
  const ExportSession::Step step = c.point == Point::kSetAside ? ExportSession::Step::kSetAside
                                   : c.point == Point::kListed ? ExportSession::Step::kListed
                                                               : ExportSession::Step::kMade;
  ASSERT_EQ(g_steps.count(step), 1u) << "the run reached the step";
  Restore(g_steps[step]);

  ExportSession next;
  ASSERT_EQ(next.Open(), RunFailure::kNone);
  std::vector<Mended::What> said;
  for (const Mended& m : next.Mends()) said.push_back(m.what);
  EXPECT_EQ(said, c.said);

  EXPECT_EQ(Exports(), c.files);
  if (c.newFile != nullptr) EXPECT_EQ(Read(c.newFile), fresh);
  if (c.partialFile != nullptr) EXPECT_EQ(Read(c.partialFile), fresh.substr(0, fresh.size() / 2));
  if (c.earlierFile != nullptr) EXPECT_EQ(Read(c.earlierFile), earlier);
  for (const ManifestEntry& entry : next.Manifest()) {
    std::string hex;
    std::uint64_t size = 0;
    EXPECT_TRUE(Sha256OfFile(ScratchOutputFolder::File(entry.file), &hex, &size)) << entry.file;
    EXPECT_EQ(hex, entry.sha256) << entry.file << ": the manifest is true";
  }

  // The run after it exports the recording whole, and leaves only it.
  if (c.point == Point::kMidMake) ASSERT_TRUE(m_card.Describe(kCard));
  const Exported again = next.Export(&m_lib, Eva1(), nullptr);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(Read("EVA1.avi"), fresh);
}

using W = Mended::What;
const CrashCase kCases[] = {
    {Earlier::kListed, Point::kSetAside, {"EVA1.avi"}, nullptr, nullptr, "EVA1.avi", {W::kPutBack}},
    {Earlier::kListed,
     Point::kMidMake,
     {"EVA1.avi", "EVA1.avi.incomplete"},
     nullptr,
     "EVA1.avi.incomplete",
     "EVA1.avi",
     {W::kIncomplete, W::kPutBack}},
    {Earlier::kListed,
     Point::kMade,
     {"EVA1.avi", "EVA1.avi.incomplete"},
     "EVA1.avi.incomplete",
     nullptr,
     "EVA1.avi",
     {W::kIncomplete, W::kPutBack}},
    {Earlier::kListed, Point::kListed, {"EVA1.avi"}, "EVA1.avi", nullptr, nullptr, {W::kRetired}},
    {Earlier::kUnlisted, Point::kSetAside, {"EVA1.avi"}, nullptr, nullptr, "EVA1.avi", {W::kPutBack}},
    {Earlier::kUnlisted,
     Point::kMidMake,
     {"EVA1.avi", "EVA1.avi.incomplete"},
     nullptr,
     "EVA1.avi.incomplete",
     "EVA1.avi",
     {W::kIncomplete, W::kPutBack}},
    {Earlier::kUnlisted,
     Point::kMade,
     {"EVA1.avi", "EVA1.avi.incomplete"},
     "EVA1.avi.incomplete",
     nullptr,
     "EVA1.avi",
     {W::kIncomplete, W::kPutBack}},
    {Earlier::kUnlisted, Point::kListed, {"EVA1.avi"}, "EVA1.avi", nullptr, nullptr, {W::kRetired}},
    {Earlier::kNone, Point::kSetAside, {}, nullptr, nullptr, nullptr, {}},
    {Earlier::kNone,
     Point::kMidMake,
     {"EVA1.avi.incomplete"},
     nullptr,
     "EVA1.avi.incomplete",
     nullptr,
     {W::kIncomplete}},
    {Earlier::kNone, Point::kMade, {"EVA1.avi.incomplete"}, "EVA1.avi.incomplete", nullptr, nullptr, {W::kIncomplete}},
    {Earlier::kNone, Point::kListed, {"EVA1.avi"}, "EVA1.avi", nullptr, nullptr, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, CrashPoints, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                           return std::string(Name(info.param.point)) + "_" + Name(info.param.earlier);
                         });

// A player holds the new file open for reading (sharing reading only) from
// the moment the make ends: it cannot be flushed through a handle of ours.
// It is read back and listed all the same, but its earlier copy stays set
// aside until a later run finds the new file's bytes as listed.
HANDLE g_held = INVALID_HANDLE_VALUE;
void HoldForReading(ExportSession::Step step, const std::string& folder) {
  if (step == ExportSession::Step::kMade)
    g_held =
        ::CreateFileA((folder + "EVA1.avi").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST_F(ExportRun, AFileHeldForReadingIsListedAndItsEarlierCopyRetiredByTheNextRun) {
  Payload(std::string(4000, 'e'));
  {
    ExportSession first;
    ASSERT_EQ(first.Open(), RunFailure::kNone);
    ASSERT_TRUE(first.Export(&m_lib, Eva1(), nullptr).ok);
  }
  Payload(std::string(4000, 'n'));
  ExportSession::s_pfnStep = &HoldForReading;
  {
    ExportSession session;
    ASSERT_EQ(session.Open(), RunFailure::kNone);
    const Exported result = session.Export(&m_lib, Eva1(), nullptr);
    ExportSession::s_pfnStep = nullptr;
    ASSERT_NE(g_held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(Read("EVA1.avi"), std::string(4000, 'n'));
    EXPECT_EQ(Read("EVA1.avi.qorkeep"), std::string(4000, 'e')) << "kept until the new file is on disk for sure";
    ::CloseHandle(g_held);
    g_held = INVALID_HANDLE_VALUE;
  }
  ExportSession next;
  ASSERT_EQ(next.Open(), RunFailure::kNone);
  ASSERT_EQ(next.Mends().size(), 1u);
  EXPECT_EQ(next.Mends()[0].what, Mended::What::kRetired);
  EXPECT_EQ(Exports(), std::vector<std::string>{"EVA1.avi"});
}

// Two recordings whose files the file system takes for one: the later
// one's make would land on the earlier one's file. That file is set aside
// like any other, the new file gets a name the file system keeps apart, and
// the earlier recording's file and manifest entry stay as they were.
class Twins : public ExportRun {
 protected:
  static Job Event(const std::string& name, std::uint32_t bytes) {
    Job job;
    job.name = name;
    job.kind = JobKind::Avi;
    job.mode = ModeEvent;
    job.facts = RecordingFacts{QorCategoryEvent, bytes, 10};
    return job;
  }
  // The card lists both (no payloads: the bytes follow from the sizes).
  void ExportBoth(const std::string& earlier, const std::string& later) {
    ASSERT_TRUE(m_card.Describe("disk 2\nEvent " + earlier + " E 1000 10\nEvent " + later + " E 2000 10\n"));
    ExportSession session;
    ASSERT_EQ(session.Open(), RunFailure::kNone);
    const std::string first = Read(earlier + ".avi");
    const Exported result = session.Export(&m_lib, Event(later, 2000), nullptr);
    EXPECT_TRUE(result.ok) << static_cast<int>(result.why);
    EXPECT_EQ(Read(earlier + ".avi"), first) << "the earlier recording's file";
    const std::vector<std::string> files = Exports();
    ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    ASSERT_EQ(session.Manifest().size(), 2u);
    for (const ManifestEntry& entry : session.Manifest()) {
      std::string hex;
      std::uint64_t size = 0;
      EXPECT_TRUE(Sha256OfFile(ScratchOutputFolder::File(entry.file), &hex, &size));
      EXPECT_EQ(hex, entry.sha256) << entry.file;
      EXPECT_EQ(size, entry.recording == later ? Read(result.files.at(0).file).size() : first.size());
    }
  }
  void ExportFirst(const std::string& name) {
    ASSERT_TRUE(m_card.Describe("disk 2\nEvent " + name + " E 1000 10\n"));
    ExportSession session;
    ASSERT_EQ(session.Open(), RunFailure::kNone);
    ASSERT_TRUE(session.Export(&m_lib, Event(name, 1000), nullptr).ok);
  }
};

TEST_F(Twins, ACardNameThatIsAnotherFilesShortNameHarmsNeither) {
  ExportFirst("EV0501_0915");
  char shortPath[MAX_PATH] = {};
  const DWORD n = ::GetShortPathNameA(ScratchOutputFolder::File("EV0501_0915.avi").c_str(), shortPath, MAX_PATH);
  std::string alias = std::string(shortPath, n);
  alias = alias.substr(alias.rfind('\\') + 1);
  if (n == 0 || alias == "EV0501_0915.avi" || alias.size() < 5) GTEST_SKIP() << "the volume keeps no short names";
  alias.resize(alias.size() - 4);  // the library adds ".avi"
  ExportBoth("EV0501_0915", alias);
  EXPECT_TRUE(qortest::FileExists(ScratchOutputFolder::File(alias + ".avi")));
}

// Full-width capital and small A in code page 949 (A3 C1, A3 E1): letters
// that the file system folds and an ASCII comparison does not.
TEST_F(Twins, LettersTheFileSystemFoldsBeyondAsciiKeepBothFiles) {
  if (::GetACP() != 949) GTEST_SKIP() << "the names are code page 949 text";
  ExportFirst("\xA3\xC1V1");
  ExportBoth("\xA3\xC1V1", "\xA3\xE1V1");
  EXPECT_TRUE(qortest::FileExists(ScratchOutputFolder::File("\xA3\xE1V1 (2).avi")));
}

}  // namespace
