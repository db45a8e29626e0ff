// The export folder's manifest as text, and the decisions made from it:
// which recordings --new skips, which files a make may land on, and the
// names that keep two files apart.
#include "Manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ExportPlan;

// An entry of a recording that the card listed with `size` bytes and 60 s.
ManifestEntry Entry(const std::string& file, const std::string& recording, const std::string& kind, std::uint64_t size,
                    char digit) {
  ManifestEntry e;
  // The hash is one digit 64 times over, the length of a SHA-256 in hex, so a test can tell by the
  // digit which entry it got back. The digit has to be lower case for comparisons after a round
  // trip, since parsing lowers hex.
  e.sha256 = std::string(64, digit);
  e.file = file;
  e.size = size;
  e.hasDetails = true;
  e.time = "2026-12-15T21:40:03Z";
  e.kind = kind;
  e.category = "Event";
  e.recording = recording;
  e.hasFacts = true;
  // One number serves as the file's size and as the recording's, so an entry made with size 10
  // fits Facts(10). The cast keeps 32 bits; the sizes in these tests all fit.
  e.recordingBytes = static_cast<std::uint32_t>(size);
  e.recordingSeconds = 60;
  return e;
}

// The default of 60 s is the duration that Entry records, so a test passes seconds only where the
// duration is meant to differ.
RecordingFacts Facts(std::uint32_t bytes, std::uint32_t seconds = 60) { return RecordingFacts{0, bytes, seconds}; }

TEST(Manifest, TextIsWhatSha256sumReadsAndReadsBack) {
  // The spaces in "EV 0501" matter: the names run to the end of their line, and a reader that
  // split at spaces would lose "0501.avi".
  std::vector<ManifestEntry> entries = {Entry("EV 0501.avi", "EV 0501", "avi", 62914560, 'a'),
                                        Entry("PH.jpg", "PH.jpg", "jpg", 1201, 'b')};
  const std::string text = FormatManifest(entries);
  // Every line is either a comment or "<64 hex>  <name>".
  std::size_t hashLines = 0, start = 0;
  while (start < text.size()) {
    // This has to be an ASSERT that leaves the test: with npos, end + 1 wraps to 0 and the loop
    // would start over at the beginning of the text for ever.
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the text ends with a newline";
    const std::string line = text.substr(start, end - start);
    if (line[0] != '#') {
      ++hashLines;
      // The hash takes positions 0 to 63, so the two spaces stand at 64 and 65. On a line shorter
      // than 64 characters substr throws, which fails the test as well.
      EXPECT_EQ(line.substr(64, 2), "  ") << line;
    }
    start = end + 1;
  }
  EXPECT_EQ(hashLines, 2u);
  // The search text spans two lines, so it also checks that the comment stands directly above its
  // hash line; the parser ties the details to the entry by that position.
  EXPECT_NE(text.find("# exported 2026-12-15T21:40:03Z as avi, 62914560 bytes, recording 62914560 bytes 60 s, "
                      "from Event EV 0501\n" +
                      std::string(64, 'a') + "  EV 0501.avi\n"),
            std::string::npos)
      << text;

  // Starting at -1 shows that the parser sets the count itself, even when there is nothing to
  // report.
  int unreadable = -1;
  const std::vector<ManifestEntry> back = ParseManifest(text, &unreadable);
  EXPECT_EQ(unreadable, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].file, "EV 0501.avi");
  EXPECT_EQ(back[0].recording, "EV 0501");
  EXPECT_EQ(back[0].size, 62914560u);
  EXPECT_EQ(back[0].kind, "avi");
  EXPECT_EQ(back[0].category, "Event");
  EXPECT_TRUE(back[0].hasFacts);
  EXPECT_EQ(back[0].recordingBytes, 62914560u);
  EXPECT_EQ(back[0].recordingSeconds, 60u);
  EXPECT_EQ(back[1].sha256, std::string(64, 'b'));
}

// Comments written before the recording's size and duration were kept still
// read, without them; a recording part that does not fit spoils the comment.
TEST(Manifest, ReadsCommentsWithAndWithoutTheRecordingsFacts) {
  const std::string hash(64, 'a');
  // The three recordings probe the comment's fields: no recording part, the largest 32-bit size
  // (4294967295, or 2^32 - 1) with 0 s, and one byte more than that. They share a hash, so only
  // the file names tell them apart.
  const std::string text =
      "# exported 2026-12-15T21:40:03Z as avi, 100 bytes, from Event EV 0501\n" + hash + "  old.avi\n" +
      "# exported 2026-12-15T21:40:03Z as jpg, 7 bytes, recording 4294967295 bytes 0 s, " +
      "from Photo P, 1 bytes.jpg\n" + hash + "  new.jpg\n" +
      "# exported 2026-12-15T21:40:03Z as avi, 9 bytes, recording 4294967296 bytes 1 s, from Event X\n" + hash +
      "  over.avi\n";
  int unreadable = 0;
  const std::vector<ManifestEntry> entries = ParseManifest(text, &unreadable);
  EXPECT_EQ(unreadable, 1) << "a recording size beyond 32 bits";
  // The spoiled comment costs over.avi its details but not its entry: the hash line below it is
  // still good by itself.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].hasDetails);
  EXPECT_FALSE(entries[0].hasFacts);
  EXPECT_EQ(entries[0].recording, "EV 0501");
  EXPECT_EQ(entries[0].size, 100u);
  EXPECT_TRUE(entries[1].hasFacts);
  EXPECT_EQ(entries[1].recordingBytes, 4294967295u);
  EXPECT_EQ(entries[1].recordingSeconds, 0u);
  EXPECT_EQ(entries[1].category, "Photo");
  // The name holds ", 1 bytes", which looks like a field of the comment. Everything after the
  // category belongs to the name, so the numbers must be read from the front and not searched for
  // from the end.
  EXPECT_EQ(entries[1].recording, "P, 1 bytes.jpg");
  EXPECT_FALSE(entries[2].hasDetails);
  // What is read is written back the same.
  EXPECT_EQ(FormatManifest(ParseManifest(FormatManifest(entries), nullptr)), FormatManifest(entries));
}

TEST(Manifest, ReadsHandWrittenAndDamagedText) {
  const std::string hash(64, 'C');
  const std::string text = "# a remark\r\n" + hash + " *binary.avi\r\n" +  // sha256sum's binary mark, CRLF
                           "# exported broken line\n" + hash + "  after-broken.avi\n" + "not a hash line\n" +
                           std::string(63, 'c') + "  short.avi\n" + hash + "  ..\\..\\boot.ini\n" + hash +
                           "  C:\\x.avi\n" + "\n";
  int unreadable = 0;
  const std::vector<ManifestEntry> entries = ParseManifest(text, &unreadable);
  // The broken comment, the plain text, the short hash, two names outside the folder.
  EXPECT_EQ(unreadable, 5);
  // Two of the five hash-like or broken lines' neighbours survive: binary.avi and
  // after-broken.avi. The plain remark and the blank last line are not counted as unreadable.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file, "binary.avi");
  EXPECT_EQ(entries[0].sha256, std::string(64, 'c')) << "hex is kept in lower case";
  EXPECT_FALSE(entries[0].hasDetails);
  EXPECT_FALSE(entries[1].hasDetails) << "a broken comment gives its hash line no details";

  // What could not be used is written back as it was, after the entries,
  // and reads the same again: a write loses nobody's lines.
  std::vector<std::string> kept;
  ParseManifest(text, &unreadable, &kept);
  // Kept lines are raw text in their original order: the capital C stays here, while the entry
  // accepted from the same hash was lowered.
  EXPECT_EQ(kept,
            (std::vector<std::string>{"# exported broken line", "not a hash line", std::string(63, 'c') + "  short.avi",
                                      hash + "  ..\\..\\boot.ini", hash + "  C:\\x.avi"}));
  const std::string written = FormatManifest(entries, kept);
  std::vector<std::string> keptAgain;
  EXPECT_EQ(ParseManifest(written, &unreadable, &keptAgain).size(), 2u);
  EXPECT_EQ(keptAgain, kept);
}

TEST(Manifest, ALaterEntryReplacesTheSameFileInAnyCase) {
  std::vector<ManifestEntry> entries;
  RecordEntry(&entries, Entry("A.avi", "A", "avi", 1, 'a'));
  RecordEntry(&entries, Entry("B.avi", "B", "avi", 1, 'b'));
  RecordEntry(&entries, Entry("a.AVI", "A", "avi", 2, 'c'));
  ASSERT_EQ(entries.size(), 2u);
  // The replaced entry is removed and the new one goes to the end, so B.avi moves up to the front
  // instead of a.AVI taking the old place of A.avi.
  EXPECT_EQ(entries[0].file, "B.avi");
  EXPECT_EQ(entries[1].file, "a.AVI");
  EXPECT_EQ(entries[1].size, 2u);
  // The same holds when a manifest written by hand repeats a name.
  const std::string text = FormatManifest({Entry("x", "x", "jpg", 1, 'a')}) + std::string(64, 'd') + "  X\n";
  const std::vector<ManifestEntry> parsed = ParseManifest(text, nullptr);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].sha256, std::string(64, 'd'));
  // Read in one pass, a manifest that repeats names ends as entries recorded
  // one by one would: each file's last entry, in the order of those.
  const std::vector<ManifestEntry> lines = {Entry("A.avi", "A", "avi", 1, 'a'), Entry("B.avi", "B", "avi", 2, 'b'),
                                            Entry("a.AVI", "A", "avi", 3, 'c'), Entry("C.avi", "C", "avi", 4, 'd'),
                                            Entry("b.avi", "B", "avi", 5, 'e'), Entry("A.avi", "A", "avi", 6, 'f')};
  std::vector<ManifestEntry> recorded;
  for (const ManifestEntry& e : lines) RecordEntry(&recorded, e);
  const std::vector<ManifestEntry> merged = ParseManifest(FormatManifest(lines), nullptr);
  ASSERT_EQ(merged.size(), 3u);
  ASSERT_EQ(recorded.size(), 3u);
  for (std::size_t i = 0; i < merged.size(); ++i) {
    EXPECT_EQ(merged[i].file, recorded[i].file);
    EXPECT_EQ(merged[i].size, recorded[i].size);
  }
  // Traced by file and size: A1, B2, then a3 drops A1, C4 follows, b5 drops B2 and A6 drops a3.
  // What is left is C4, b5, A6.
  EXPECT_EQ(merged[0].file, "C.avi");
  EXPECT_EQ(merged[1].file, "b.avi");
  EXPECT_EQ(merged[2].size, 6u);
}

// A wrong "true" would make --new leave a recording out, so doubt counts as not exported. Each
// false case below departs from a true one in a single respect.
TEST(Manifest, NewSkipsOnlyRecordingsWhoseEveryFileIsUnchanged) {
  std::vector<ManifestEntry> entries = {
      Entry("A.avi", "A", "avi", 10, 'a'), Entry("A.idx", "A", "avi", 10, 'a'),  // two files of one recording
      Entry("B.avi", "B", "avi", 10, 'b'), Entry("C.qor", "C", "qor", 10, 'c'),
      Entry("D.avi", "D", "avi", 10, 'd'), Entry("F.avi", "F", "avi", 10, 'f')};
  entries.back().hasFacts = false;  // written before the recording's facts were kept
  std::map<std::string, FileState> now = {{"A.avi", FileState::kMatching}, {"A.idx", FileState::kMatching},
                                          {"B.avi", FileState::kChanged},  {"C.qor", FileState::kMatching},
                                          {"D.avi", FileState::kMissing},  {"F.avi", FileState::kMatching}};
  // The map is captured by reference, so the later change to A.idx is seen without a new lambda.
  // at() throws for a file that the map lacks, so a new entry above needs a state as well.
  auto state = [&](const ManifestEntry& e) { return now.at(e.file); };
  EXPECT_TRUE(AlreadyExported(entries, "A", Facts(10), "avi", state));
  EXPECT_FALSE(AlreadyExported(entries, "B", Facts(10), "avi", state)) << "changed";
  EXPECT_FALSE(AlreadyExported(entries, "D", Facts(10), "avi", state)) << "missing";
  EXPECT_FALSE(AlreadyExported(entries, "C", Facts(10), "avi", state)) << "a raw backup is not the AVI";
  EXPECT_TRUE(AlreadyExported(entries, "C", Facts(10), "qor", state));
  EXPECT_FALSE(AlreadyExported(entries, "E", Facts(10), "avi", state)) << "not listed";
  EXPECT_FALSE(AlreadyExported(entries, "a", Facts(10), "avi", state)) << "recording names are exact";
  EXPECT_FALSE(AlreadyExported(entries, "A", Facts(11), "avi", state)) << "a later recording of the same name";
  EXPECT_FALSE(AlreadyExported(entries, "A", Facts(10, 61), "avi", state)) << "another duration";
  EXPECT_FALSE(AlreadyExported(entries, "F", Facts(10), "avi", state)) << "no facts to tell the recording by";
  now["A.idx"] = FileState::kChanged;
  EXPECT_FALSE(AlreadyExported(entries, "A", Facts(10), "avi", state)) << "one of its files changed";
}

TEST(Manifest, FilesThatAMakeMayLandOnAreThoseOfItsNameInAnyCase) {
  std::vector<ManifestEntry> entries = {Entry("EV1.avi", "EV1", "avi", 10, 'a'), Entry("ev1.avi", "ev1", "avi", 9, 'b'),
                                        Entry("EV1 (2).avi", "EV1", "avi", 11, 'c'),
                                        Entry("EV10.avi", "EV10", "avi", 10, 'd')};
  entries.push_back(Entry("bare.avi", "EV1", "avi", 1, 'e'));
  entries.back().hasDetails = false;  // a hash line alone names no recording
  // The match is on the recording's name, not the file's: "EV1 (2).avi" belongs to EV1 and is
  // found, EV10 only begins alike and is not. The result keeps the order of the entries.
  EXPECT_EQ(FilesOfNameInAnyCase(entries, "Ev1"), (std::vector<std::string>{"EV1.avi", "ev1.avi", "EV1 (2).avi"}));
  EXPECT_TRUE(FilesOfNameInAnyCase(entries, "EV").empty());
  // Letter case counts here, unlike in the search above: Windows treats EV1.avi and ev1.avi as one
  // file name, so twins can land on each other's file although they are different recordings.
  EXPECT_TRUE(SameRecording(entries[0], "EV1", Facts(10)));
  EXPECT_FALSE(SameRecording(entries[0], "ev1", Facts(10))) << "a letter-case twin is another recording";
  EXPECT_FALSE(SameRecording(entries[0], "EV1", Facts(10, 59)));
  ManifestEntry old = entries[0];
  old.hasFacts = false;
  EXPECT_FALSE(SameRecording(old, "EV1", Facts(10))) << "without facts nothing says it is the same";
}

TEST(Manifest, DistinctAndIncompleteNamesAvoidWhatIsTaken) {
  // These names force the numbering on: "EV1 (2).avi" is taken, so the distinct name becomes (3);
  // for the incomplete name both the plain form and (2) are taken, so it becomes (3) too.
  const std::set<std::string> taken = {"EV1 (2).avi", "EV1.avi.incomplete", "EV1.avi (2).incomplete"};
  auto isTaken = [&](const std::string& n) { return taken.count(n) != 0; };
  struct Case {
    const char* file;
    const char* distinct;
    const char* incomplete;
  };
  // A distinct name starts at (2) even when the file's own name is free. The number goes before
  // the last dot, and a leading dot as in ".hidden" starts no extension. An incomplete name keeps
  // the whole file name and tries the form without a number first.
  const Case cases[] = {
      {"EV1.avi", "EV1 (3).avi", "EV1.avi (3).incomplete"},
      {"PH.x.jpg", "PH.x (2).jpg", "PH.x.jpg.incomplete"},
      {"NOEXT", "NOEXT (2)", "NOEXT.incomplete"},
      {".hidden", ".hidden (2)", ".hidden.incomplete"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DistinctName(c.file, isTaken), c.distinct) << c.file;
    EXPECT_EQ(IncompleteName(c.file, isTaken), c.incomplete) << c.file;
  }
}

TEST(Manifest, StateComparesSizeAndHash) {
  const ManifestEntry e = Entry("A.avi", "A", "avi", 10, 'a');
  const std::string same(64, 'a'), other(64, 'f');
  EXPECT_EQ(StateOf(e, true, 10, same), FileState::kMatching);
  EXPECT_EQ(StateOf(e, true, 11, same), FileState::kChanged);
  EXPECT_EQ(StateOf(e, true, 10, other), FileState::kChanged);
  // An absent file is missing rather than changed, although its size of 0 also differs from the
  // entry's 10.
  EXPECT_EQ(StateOf(e, false, 0, ""), FileState::kMissing);
  ManifestEntry bare = e;
  bare.hasDetails = false;  // no size known: the hash decides
  EXPECT_EQ(StateOf(bare, true, 11, same), FileState::kMatching);
}

TEST(Manifest, NamesThatSha256sumWouldEscapeAndTheExportsOwnFiles) {
  EXPECT_TRUE(NameFitsManifest("EV 0501.avi"));
  EXPECT_TRUE(NameFitsManifest("\xB1\xE8.jpg"));  // code page 949 bytes
  // sha256sum puts a backslash before the hash when a name holds a newline or a backslash, so such
  // a line would no longer begin with its 64 hex digits. An empty name is refused too.
  EXPECT_FALSE(NameFitsManifest(""));
  EXPECT_FALSE(NameFitsManifest("a\nb"));
  EXPECT_FALSE(NameFitsManifest("a\\b"));
  for (const char* working :
       {"MANIFEST.sha256", "manifest.sha256.new", "manifest.sha256.lock", "EV1.avi.qorkeep", "P1.JPG.QORPART"})
    EXPECT_TRUE(IsWorkingFile(working)) << working;
  // The near misses: a manifest name with another ending, the suffix with no file name before it,
  // and an incomplete file, which does not count as a working file.
  for (const char* exported : {"manifest.sha256.jpg", ".qorkeep", "EV1.avi", "EV1.avi.incomplete"})
    EXPECT_FALSE(IsWorkingFile(exported)) << exported;
}

TEST(Manifest, HexOfBytes) {
  // 0x00 and 0x0f show that leading zeros are kept, two digits to a byte, and that a zero byte
  // does not end the input.
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(Hex(bytes, sizeof bytes), "000fa0ff");
}

}  // namespace
