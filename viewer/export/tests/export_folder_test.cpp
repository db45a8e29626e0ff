// The export folder against what others can put there, for a program that
// runs elevated: links at the names the export writes (hard links, which
// Wine makes; symbolic links to folders, which the test makes on the Unix
// side), a folder that is a link, a manifest far too large, the folder's
// own security, and photos whose card names carry other extensions. The
// run is the one both programs use (ExportSession), with the stand-in
// library writing into C:\DizodOda\.
#include "ExportFolder.h"
#include "ExportSession.h"
#include "ExportKit.h"
#include "QorTestSupport.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ExportPlan;
using qorui::ScratchOutputFolder;

const char kCard[] =
    "disk 2\n"
    "Event EVA1 E 1000 10\n"
    "Photo P1.jpg J -\n"
    "Photo x.exe J -\n"
    "Photo COMCTL32.DLL J -\n"
    "Photo EVA1.avi J -\n";

std::string Read(const std::string& path) {
  std::string bytes;
  qortest::ReadFile(path, &bytes);
  return bytes;
}

Job JobOf(const std::string& name, JobKind kind) {
  Job job;
  job.name = name;
  job.kind = kind;
  job.mode = kind == JobKind::Picture ? ModePhoto : ModeEvent;
  job.facts.category = kind == JobKind::Picture ? QorCategoryPhoto : QorCategoryEvent;
  job.facts.bytes = 1000;
  job.facts.seconds = 10;
  return job;
}

TEST(PlainFile, OnlyAFileOfOneNameThatIsNoLink) {
  const struct {
    DWORD attributes;
    DWORD links;
    bool plain;
  } cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 1, true},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1, true},
      {FILE_ATTRIBUTE_ARCHIVE, 2, false},  // a hard link: its data is also a file elsewhere
      {FILE_ATTRIBUTE_ARCHIVE, 0, false},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 1, false},  // a symbolic link
      {FILE_ATTRIBUTE_DIRECTORY, 1, false},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, false},  // a junction
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPlainFile(EntryFacts{c.attributes, c.links}), c.plain) << std::hex << c.attributes << " " << c.links;
}

// The security of a folder the export makes: nobody but the system, the
// administrators and the user may add, change or remove anything in it.
TEST(FolderSecurity, OthersMayReadButNotPlant) {
  const std::string user = "S-1-5-21-1004336348-1177238915-682003330-1001";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(FolderSecurity(user).c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
  std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, &::LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the drive's rights are not inherited";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl != nullptr);

  std::map<std::string, ACCESS_MASK> allowed;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    auto* header = static_cast<ACE_HEADER*>(ace);
    ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
        << "files made inside get the same rights";
    auto* allow = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* sid = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidA(&allow->SidStart, &sid));
    allowed[sid] = allow->Mask;
    ::LocalFree(sid);
  }
  const std::map<std::string, ACCESS_MASK> full = {
      {"S-1-5-18", FILE_ALL_ACCESS}, {"S-1-5-32-544", FILE_ALL_ACCESS}, {user, FILE_ALL_ACCESS}};
  for (const auto& [sid, mask] : full) EXPECT_EQ(allowed[sid], mask) << sid;
  ASSERT_EQ(allowed.count("S-1-5-11"), 1u) << "signed-in users may look";
  const ACCESS_MASK others = allowed["S-1-5-11"];
  EXPECT_EQ(others & (FILE_LIST_DIRECTORY | FILE_TRAVERSE), FILE_LIST_DIRECTORY | FILE_TRAVERSE);
  EXPECT_EQ(others & (FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                      FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                      GENERIC_ALL),
            0u);
  EXPECT_EQ(allowed.size(), 4u) << "no other account is named";
  EXPECT_EQ(FolderSecurity("").find("S-1-5-21"), std::string::npos) << "an unknown user adds no entry";
}

// C:\DizodOda\ present and empty, a card with recordings and photos, the
// stand-in bound, and a file of someone else's outside the folder that a
// planted hard link can point at.
class ExportFolderRun : public ::testing::Test {
 protected:
  ExportFolderRun() : m_folder(true), m_probe("standard") {}

  void SetUp() override {
    ASSERT_TRUE(m_card.Describe(kCard));
    ASSERT_EQ(m_lib.Load(qortest::VariantFolder("standard").c_str()), 1);
    ASSERT_TRUE(m_probe.Ready());
    m_probe.Reset();
    m_victim = m_elsewhere.File("victim.txt");
    ASSERT_TRUE(qortest::WriteFile(m_victim, kVictimText));
  }

  // A hard link in the folder under `name` to the file elsewhere.
  bool Plant(const std::string& name) {
    return ::CreateHardLinkA(ScratchOutputFolder::File(name).c_str(), m_victim.c_str(), nullptr) != 0;
  }
  void ExpectVictimIntact() { EXPECT_EQ(Read(m_victim), kVictimText) << "the file elsewhere was written through"; }

  static constexpr const char* kVictimText = "someone else's file\n";
  ScratchOutputFolder m_folder;
  qortest::TempCard m_card;
  qortest::TempFolder m_elsewhere;
  std::string m_victim;
  qortest::StandIn m_probe;
  CQorLib m_lib;
};

TEST_F(ExportFolderRun, NoFileCallWritesHashesMovesOrDeletesThroughAHardLink) {
  ASSERT_TRUE(Plant("EVA1.avi"));
  const std::string link = ScratchOutputFolder::File("EVA1.avi");
  EXPECT_EQ(KindOfEntry(link), EntryKind::kOther);
  EXPECT_FALSE(FlushFile(link));
  std::string hex;
  std::uint64_t size = 0;
  EXPECT_FALSE(Sha256OfFile(link, &hex, &size));
  EXPECT_FALSE(MovePlainFile(link, ScratchOutputFolder::File("moved.avi"), true));
  EXPECT_FALSE(RemovePlainFile(link));
  EXPECT_FALSE(CreateNewFile(link, GENERIC_WRITE, 0));
  EXPECT_TRUE(qortest::FileExists(link));
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("moved.avi")));
  ExpectVictimIntact();

  // The same calls on a plain file of the folder do their work.
  const std::string plain = ScratchOutputFolder::File("plain.avi");
  ASSERT_TRUE(qortest::WriteFile(plain, "abc"));
  EXPECT_EQ(KindOfEntry(plain), EntryKind::kPlainFile);
  EXPECT_TRUE(FlushFile(plain));
  ASSERT_TRUE(Sha256OfFile(plain, &hex, &size));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(CreateNewFile(plain, GENERIC_WRITE, 0)) << "a file of the export is never opened over another";
  EXPECT_TRUE(MovePlainFile(plain, ScratchOutputFolder::File("moved.avi"), false));
  EXPECT_EQ(Read(ScratchOutputFolder::File("moved.avi")), "abc");
  EXPECT_TRUE(RemovePlainFile(ScratchOutputFolder::File("moved.avi")));
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("moved.avi")));
  EXPECT_TRUE(RemovePlainFile(ScratchOutputFolder::File("moved.avi"))) << "nothing there counts as removed";
}

// A link planted at each name the export writes: the run refuses that step
// and says so; the file elsewhere keeps its bytes.
TEST_F(ExportFolderRun, ALinkAtANameTheExportWritesIsRefused) {
  struct Case {
    const char* planted;
    RunFailure opened;  // what Open says
    const char* job;    // then exported, when Open succeeds
    JobKind kind;
    bool exported;
    NotExported why;
    bool manifestWritten;
  };
  const Case cases[] = {
      {"manifest.sha256.lock", RunFailure::kLinkInFolder, nullptr, JobKind::Avi, false, NotExported::kNoFile, false},
      {"manifest.sha256", RunFailure::kLinkInFolder, nullptr, JobKind::Avi, false, NotExported::kNoFile, false},
      {"manifest.sha256.new", RunFailure::kNone, "EVA1", JobKind::Avi, false, NotExported::kManifestNotWritten, false},
      {"EVA1.avi", RunFailure::kNone, "EVA1", JobKind::Avi, false, NotExported::kLinkInTheWay, true},
      {"eva1.AVI", RunFailure::kNone, "EVA1", JobKind::Avi, false, NotExported::kLinkInTheWay, true},
      {"EVA1.qor", RunFailure::kNone, "EVA1", JobKind::RawBackup, false, NotExported::kLinkInTheWay, true},
      {"P1.jpg.qorpart", RunFailure::kNone, "P1.jpg", JobKind::Picture, false, NotExported::kPictureNotWritten, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    ASSERT_TRUE(Plant(c.planted));
    m_probe.Reset();
    {
      ExportSession session;
      ASSERT_EQ(session.Open(), c.opened);
      if (c.job != nullptr) {
        const Exported result = session.Export(&m_lib, JobOf(c.job, c.kind), nullptr);
        EXPECT_EQ(result.ok, c.exported);
        if (!c.exported) EXPECT_EQ(result.why, c.why);
        EXPECT_EQ(result.manifestWritten, c.manifestWritten || c.why != NotExported::kManifestNotWritten);
        if (c.why == NotExported::kLinkInTheWay)
          EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File") + m_probe.Calls("QOR_Make_Qor_File"), 0) << "no make";
        EXPECT_EQ(session.SaveManifest(), c.manifestWritten);
      }
    }
    ExpectVictimIntact();
    if (std::string(c.planted) != "manifest.sha256.lock")
      EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock"))) << "the lock is released";
    // The folder emptied for the next case.
    for (const std::string& name : ScratchOutputFolder::Files()) ::DeleteFileA(ScratchOutputFolder::File(name).c_str());
    ::DeleteFileA(ScratchOutputFolder::File("manifest.sha256").c_str());
  }
}

// A lock file that a run left behind (a plain file) is taken over.
TEST_F(ExportFolderRun, APlainLockLeftBehindIsTakenOver) {
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("manifest.sha256.lock"), ""));
  {
    ExportSession session;
    EXPECT_EQ(session.Open(), RunFailure::kNone);
    ExportSession second;
    EXPECT_EQ(second.Open(), RunFailure::kBusy);
  }
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock")));
}

// A card chooses its photos' names: what is saved is always a picture, and
// never lands on an earlier export of another kind.
TEST_F(ExportFolderRun, PhotosAreSavedAsPicturesWhateverTheirNames) {
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("EVA1.avi"), "an earlier AVI export"));
  {
    ExportSession session;
    ASSERT_EQ(session.Open(), RunFailure::kNone);
    for (const char* name : {"x.exe", "COMCTL32.DLL", "EVA1.avi", "P1.jpg"}) {
      const Exported result = session.Export(&m_lib, JobOf(name, JobKind::Picture), nullptr);
      EXPECT_TRUE(result.ok) << name << ": " << Reason(result.why);
    }
    ASSERT_TRUE(session.SaveManifest());
  }
  EXPECT_EQ(ScratchOutputFolder::Files(),
            (std::vector<std::string>{"COMCTL32.DLL.jpg", "EVA1.avi", "EVA1.avi.jpg", "P1.jpg", "x.exe.jpg"}));
  EXPECT_EQ(Read(ScratchOutputFolder::File("EVA1.avi")), "an earlier AVI export");
  const std::string manifest = ScratchOutputFolder::Manifest();
  EXPECT_NE(manifest.find("  x.exe.jpg\n"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("as jpg, "), std::string::npos);
  EXPECT_NE(manifest.find(", from Photo x.exe\n"), std::string::npos) << "the recording keeps the card's name";
}

// The folder itself a link to a folder elsewhere: refused before anything
// is written, with words that say so.
TEST(FolderLink, AFolderThatIsALinkIsRefusedAndNothingIsWrittenThrough) {
  qortest::TempFolder target;
  const std::string link = "C:\\" + qortest::UniqueName("lnk");
  if (!qorui::UnderWine()) GTEST_SKIP() << "the link is made on Wine's Unix side";
  ASSERT_TRUE(qorui::MakeUnixLink(target.Path(), link));
  const std::string folder = link + "\\";
  EXPECT_EQ(EnsureFolder(folder), FolderState::kIsLink);
  {
    ExportSession session(folder);
    EXPECT_EQ(session.Open(), RunFailure::kFolderIsLink);
  }
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((target.Path() + "\\*").c_str(), &data);
  std::vector<std::string> written;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..") written.push_back(data.cFileName);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
  }
  EXPECT_TRUE(written.empty()) << written.front();
  EXPECT_NE(RunFailureText(RunFailure::kFolderIsLink).find("is a link"), std::string::npos);
  EXPECT_TRUE(qorui::RemoveUnixLink(link));
}

// A manifest of hundreds of megabytes (or of more lines than a manifest
// ever has) is refused before it is read, and the lock goes with the run.
TEST_F(ExportFolderRun, AManifestFarTooLargeIsRefusedAndTheLockReleased) {
  ASSERT_TRUE(qorui::MakeLargeFile(ScratchOutputFolder::File("manifest.sha256"), 300ll << 20));
  {
    ExportSession session;
    EXPECT_EQ(session.Open(), RunFailure::kManifestTooLarge);
  }
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock")));
  FolderLock lock;
  EXPECT_EQ(lock.Take(qorui::kFolder), FolderLock::Result::kTaken);
  lock.Release();
  const std::string text = RunFailureText(RunFailure::kManifestTooLarge);
  EXPECT_NE(text.find("larger than 64 MB"), std::string::npos) << text;
  EXPECT_NE(text.find("manifest.sha256"), std::string::npos) << text;

  // Lines: one short of the bound reads, the bound does not.
  ASSERT_TRUE(
      qortest::WriteFile(ScratchOutputFolder::File("manifest.sha256"), std::string(kManifestMaxLines - 1, '\n')));
  {
    ExportSession session;
    EXPECT_EQ(session.Open(), RunFailure::kNone);
  }
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("manifest.sha256"), std::string(kManifestMaxLines, '\n')));
  {
    ExportSession session;
    EXPECT_EQ(session.Open(), RunFailure::kManifestTooLarge);
  }
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock")));
}

}  // namespace
