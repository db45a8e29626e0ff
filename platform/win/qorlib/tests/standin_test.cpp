// The stand-in library as the viewer meets it: loaded by path, entries looked
// up by their undecorated names, answers taken from a card folder.

#include <windows.h>

#include "QorLibContract.h"
#include "QorLibTest.h"
#include "QorTestSupport.h"
#include "card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qortest::TempCard;
using qortest::TempFolder;

// Ends in a backslash because file names are appended to it directly. Tests that write here hold
// qortest::OutputFolderLock and then call CreateDirectoryA, whose result they ignore because it
// also fails when the folder already exists.
const char kOutputFolder[] = "C:\\DizodOda\\";

// unique_ptr skips its deleter for a null pointer, so a failed LoadLibraryA does not end in a
// FreeLibrary call.
struct ModuleCloser {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
using ModulePtr = std::unique_ptr<std::remove_pointer<HMODULE>::type, ModuleCloser>;

// Gives null when the name is not exported. The casts check nothing, so Fn must match the export's
// signature and calling convention. The pointer is good only while the module stays loaded.
template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A file in the output folder, deleted when the test ends.
class OutputFile {
 public:
  // Deleting first means that a file found later was written by this test and is not left over
  // from an earlier run. The name carries its extension but no folder.
  explicit OutputFile(const std::string& name) : m_path(kOutputFolder + name) { DeleteFileA(m_path.c_str()); }
  // Also runs when an ASSERT leaves the test early. A file that was not written makes the delete
  // fail, which is ignored.
  ~OutputFile() { DeleteFileA(m_path.c_str()); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// googletest builds a new fixture for each test, so each one has its own card folder, library load
// and context. The order is card, library, context on the way up and the reverse on the way down:
// TearDown deletes the context while the library is still loaded, then the members are destroyed
// from last to first.
class StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = qortest::VariantFolder("standard") + "\\QORLib.dll";
    m_module.reset(LoadLibraryA(path.c_str()));
    ASSERT_NE(m_module, nullptr) << path << " error " << GetLastError();
    // Looks up each name in the contract table by its plain form. A 32-bit __stdcall export left
    // decorated, such as _Name@8, would not be found this way.
    for (const QorEntryDef& e : g_QorEntries)
      ASSERT_NE(GetProcAddress(Module(), e.pszName), nullptr) << e.pszName << " must be exported undecorated";
    create = Entry<QOR_Create_Fn>(Module(), "QOR_Create");
    del = Entry<QOR_Delete_Fn>(Module(), "QOR_Delete");
    check = Entry<QOR_Check_Qor_Device_Fn>(Module(), "QOR_Check_Qor_Device");
    count = Entry<QOR_Get_File_Cnt_Fn>(Module(), "QOR_Get_File_Cnt");
    list = Entry<QOR_Get_File_List_tt_Fn>(Module(), "QOR_Get_File_List_tt");
    info = Entry<QOR_Get_File_Index_Info_Fn>(Module(), "QOR_Get_File_Index_Info");
    flag = Entry<QOR_Get_File_Flag_Fn>(Module(), "QOR_Get_File_Flag");
    avi = Entry<QOR_Make_Avi_File_Fn>(Module(), "QOR_Make_Avi_File");
    qor = Entry<QOR_Make_Qor_File_Fn>(Module(), "QOR_Make_Qor_File");
    picture = Entry<QOR_Make_Picture_File_Fn>(Module(), "QOR_Make_Picture_File");
    // A context of 0 means that create failed. The ASSERT below then keeps the test body from
    // running.
    ctx = create();
    ASSERT_NE(ctx, 0u);
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp, when del may still be null or there is no
    // context, hence both conditions.
    if (m_module && ctx != 0) EXPECT_EQ(del(ctx), 1);
  }
  HMODULE Module() const { return m_module.get(); }

  // Declared before m_module, so the card folder exists before the library is loaded and outlives
  // its unloading.
  TempCard card;
  ModulePtr m_module;
  QORHANDLE ctx = 0;
  QOR_Create_Fn create = nullptr;
  QOR_Delete_Fn del = nullptr;
  QOR_Check_Qor_Device_Fn check = nullptr;
  QOR_Get_File_Cnt_Fn count = nullptr;
  QOR_Get_File_List_tt_Fn list = nullptr;
  QOR_Get_File_Index_Info_Fn info = nullptr;
  QOR_Get_File_Flag_Fn flag = nullptr;
  QOR_Make_Avi_File_Fn avi = nullptr;
  QOR_Make_Qor_File_Fn qor = nullptr;
  QOR_Make_Picture_File_Fn picture = nullptr;
};

TEST_F(StandIn, DeviceCheckFollowsTheCardFolder) {
  ASSERT_TRUE(card.Describe("disk 7\n"));
  // A start value that no answer here uses, so an output left unwritten shows up.
  BYTE disk = 0xAA;
  EXPECT_EQ(check(ctx, &disk), 1);
  EXPECT_EQ(disk, 7);

  card.Remove();
  // Without a card the call still writes its output: the 7 from before must become 0.
  EXPECT_EQ(check(ctx, &disk), 0);
  EXPECT_EQ(disk, 0);

  card.Create();  // a card without a description
  EXPECT_EQ(check(ctx, &disk), 1);
  // 2 is the disk number reported when no description gives one.
  EXPECT_EQ(disk, 2);

  // Taken out by its description: the folder stays, every entry answers as
  // without a card.
  ASSERT_TRUE(card.Describe("disk 7\nEvent E1 E\n" + std::string(qortest::kCardOutLine)));
  disk = 0xAA;
  EXPECT_EQ(check(ctx, &disk), 0);
  EXPECT_EQ(disk, 0);
  EXPECT_EQ(count(ctx, QorCategoryEvent), 0);
  BYTE present = 9;
  // Null is accepted for the outputs the caller does not want; the one passed is still set, from 9
  // to 0.
  EXPECT_EQ(flag(ctx, nullptr, &present, nullptr, nullptr), 0);
  EXPECT_EQ(present, 0);
}

// "create fails" is read when a context is asked for: the same library
// gives one again once the line is gone.
TEST_F(StandIn, CreateFailsWhileTheCardSaysSo) {
  ASSERT_TRUE(card.Describe(std::string("Event E1 E\n") + qortest::kCreateFailsLine));
  // The fixture's context was opened in SetUp, before this line was in the description, so the
  // next check can still use it.
  EXPECT_EQ(create(), 0u);
  EXPECT_EQ(count(ctx, QorCategoryEvent), 1) << "a context opened before stays open";
  ASSERT_TRUE(card.Describe("Event E1 E\n"));
  const QORHANDLE second = create();
  EXPECT_NE(second, 0u);
  // TearDown deletes only ctx, so a further context has to be deleted by the test that opened it.
  EXPECT_EQ(del(second), 1);
}

TEST_F(StandIn, RefusesUnknownContextsAndTouchesNothing) {
  ASSERT_TRUE(card.Describe("Event E1 E 100 10\n"));
  BYTE disk = 0xAA;
  // A handle that was not given out is refused before the output is touched: disk keeps 0xAA. That
  // differs from a valid context without a card, where it is set to 0.
  EXPECT_EQ(check(ctx + 1, &disk), 0);
  EXPECT_EQ(disk, 0xAA);
  EXPECT_EQ(count(ctx + 1, QorCategoryEvent), 0);
  EXPECT_EQ(count(ctx, QorCategoryEvent), 1);
  QORHANDLE second = create();
  EXPECT_NE(second, ctx);
  EXPECT_EQ(del(second), 1);
  // Deleting a context twice is answered with 0, and the deleted handle then counts nothing,
  // although the card still has one event.
  EXPECT_EQ(del(second), 0);
  EXPECT_EQ(count(second, QorCategoryEvent), 0);
}

TEST_F(StandIn, CountsAndListsAnswerFromTheDescription) {
  // PH1 gets a payload file and PH2 does not, which separates the two outcomes of a "-" size
  // further down.
  ASSERT_TRUE(qortest::WriteFile(card.File("PH1.jpg"), std::string(1234, 'x')));
  ASSERT_TRUE(
      card.Describe("Event E1 E 1048576 60\n"
                    "Park K1 M 2048 5\n"
                    "Event E2 e 1024 61\n"
                    "Photo PH1 J -\n"
                    "Photo PH2 j -\n"
                    "Event E3 X 5 62\n"));
  // The kind letter does not filter: E, e and X all count, so the three Event lines give 3 even
  // with a Park and a Photo line between them.
  EXPECT_EQ(count(ctx, QorCategoryEvent), 3);
  EXPECT_EQ(count(ctx, QorCategoryNormal), 0);
  EXPECT_EQ(count(ctx, QorCategoryPark), 1);
  EXPECT_EQ(count(ctx, QorCategoryPhoto), 2);

  QorFileEntry entries[3] = {};
  DWORD index[3] = {}, size[3] = {}, seconds[3] = {7, 7, 7};
  // Three events match but the capacity is 2, so two entries are filled in description order. The
  // third slot keeps its start values, which is why seconds begins at 7.
  EXPECT_EQ(list(ctx, QorCategoryEvent, 2, entries, index, size, seconds), 2);
  EXPECT_STREQ(entries[0].szName, "E1");
  EXPECT_STREQ(entries[1].szName, "E2");
  EXPECT_EQ(entries[1].cKind, 'e');
  EXPECT_EQ(size[0], 1048576u);
  EXPECT_EQ(seconds[1], 61u);
  EXPECT_EQ(seconds[2], 7u) << "beyond the capacity";

  EXPECT_EQ(list(ctx, QorCategoryPhoto, 3, entries, index, size, seconds), 2);
  EXPECT_EQ(size[0], 1234u) << "size taken from the payload file";
  EXPECT_EQ(size[1], 0u) << "no payload file";
  // The letter is passed on in the case the description uses.
  EXPECT_EQ(entries[1].cKind, 'j');

  card.Remove();
  EXPECT_EQ(count(ctx, QorCategoryEvent), 0);
  EXPECT_EQ(list(ctx, QorCategoryEvent, 3, entries, index, size, seconds), 0);
}

TEST_F(StandIn, DetailsRecordComesFromTheDescription) {
  // After the kind come size and seconds, then frame rate, and then front and rear pairs: frames
  // 900 and 899, sizes 1572864 and 786432, heights 1080 and 720, widths 1920 and 1280. Heights
  // come before widths. The last number is the G-sensor value, which may be negative. Since the
  // values from the frame rate on all differ, two swapped fields would fail a check.
  ASSERT_TRUE(card.Describe("Normal N1 I 1 1 30 900 899 1572864 786432 1080 720 1920 1280 -3\n"));
  QorFileInfo rec;
  std::memset(&rec, 0, sizeof rec);
  EXPECT_EQ(info(ctx, QorCategoryNormal, "N1", &rec), 1);
  EXPECT_EQ(rec.byFps, 30);
  EXPECT_EQ(rec.wFrontFrames, 900);
  EXPECT_EQ(rec.wRearFrames, 899);
  EXPECT_EQ(rec.dwFrontSize, 1572864u);
  EXPECT_EQ(rec.dwRearSize, 786432u);
  EXPECT_EQ(rec.wFrontHeight, 1080);
  EXPECT_EQ(rec.wRearHeight, 720);
  EXPECT_EQ(rec.wFrontWidth, 1920);
  EXPECT_EQ(rec.wRearWidth, 1280);
  EXPECT_EQ(rec.nGSensor, -3);

  // Another category or an unknown name leaves the record as it was.
  std::memset(&rec, 0, sizeof rec);
  // A lookup needs both category and name to match: N1 exists, but under Normal.
  EXPECT_EQ(info(ctx, QorCategoryEvent, "N1", &rec), 0);
  EXPECT_EQ(info(ctx, QorCategoryNormal, "N2", &rec), 0);
  EXPECT_EQ(rec.wFrontFrames, 0);
}

TEST_F(StandIn, PictureBytesComeFromThePayloadOrTheBuiltinJpeg) {
  std::string jpeg = "\xFF\xD8 small picture \xFF\xD9";
  ASSERT_TRUE(qortest::WriteFile(card.File("PH1.jpg"), jpeg));
  // One byte more than the buffer holds, the smallest picture that must be refused.
  ASSERT_TRUE(qortest::WriteFile(card.File("BIG.jpg"), std::string(QOR_PICTURE_BUFFER_SIZE + 1, 'b')));
  ASSERT_TRUE(card.Describe("Photo PH1 J -\nPhoto PH2 J 0\nPhoto BIG J -\n"));

  // One spare kilobyte after the buffer shows any write beyond it.
  const size_t guard = 1024;
  std::vector<BYTE> buffer(QOR_PICTURE_BUFFER_SIZE + guard, 0xCC);
  DWORD length = 0;
  EXPECT_EQ(picture(ctx, "PH1", &length, buffer.data()), 1);
  // Fatal on a wrong length, because the next line uses length as the end of a range in buffer.
  ASSERT_EQ(length, jpeg.size());
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), jpeg);

  EXPECT_EQ(picture(ctx, "PH2", &length, buffer.data()), 1);
  // PH2 has no payload file, so the built-in picture is delivered. Its bytes are not compared
  // here, only that it begins with the JPEG start marker FF D8 and ends in D9, the last byte of
  // the end marker.
  ASSERT_GT(length, 100u);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0xD8);
  EXPECT_EQ(buffer[length - 1], 0xD9);

  // Refilled so that the check of the spare kilobyte concerns the BIG call alone. The 99 in length
  // shows that a refused call still sets it to 0.
  std::fill(buffer.begin(), buffer.end(), 0xCC);
  length = 99;
  EXPECT_EQ(picture(ctx, "BIG", &length, buffer.data()), 0);
  EXPECT_EQ(length, 0u) << "a picture larger than the buffer is not delivered";
  for (size_t i = QOR_PICTURE_BUFFER_SIZE; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCC) << i;

  length = 99;
  // PH3 is not in the description and is refused the same way, with length set to 0.
  EXPECT_EQ(picture(ctx, "PH3", &length, buffer.data()), 0);
  EXPECT_EQ(length, 0u);
}

TEST_F(StandIn, MakeFileCallsWriteIntoTheExportFolder) {
  qortest::OutputFolderLock lock;
  CreateDirectoryA(kOutputFolder, nullptr);
  std::string withPayload = qortest::UniqueName("EV");
  std::string without = qortest::UniqueName("NO");
  // missing is the path an AVI export of the second recording would have. Nothing may appear
  // there, because that export is tried only after the card has been removed.
  OutputFile aviOut(withPayload + ".avi"), qorOut(without + ".qor"), missing(without + ".avi");
  std::string payload = "recording bytes \x01\x02\x03";
  // A recording's payload is the file named after it with .bin; the export must copy it byte for
  // byte.
  ASSERT_TRUE(qortest::WriteFile(card.File(withPayload + ".bin"), payload));
  ASSERT_TRUE(card.Describe("Event " + withPayload + " E 100 1\nNormal " + without + " I 100 1\n"));

  EXPECT_EQ(avi(ctx, withPayload.c_str()), 1);
  std::string bytes;
  ASSERT_TRUE(qortest::ReadFile(aviOut.Path(), &bytes));
  EXPECT_EQ(bytes, payload);

  // This recording has no payload file, so the library makes up the content: a RIFF file with form
  // type "QOR " at offset 8, after the four-byte tag and the four-byte size, and the recording's
  // name somewhere inside.
  EXPECT_EQ(qor(ctx, without.c_str()), 1);
  ASSERT_TRUE(qortest::ReadFile(qorOut.Path(), &bytes));
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "QOR ");
  EXPECT_NE(bytes.find(without), std::string::npos);

  card.Remove();
  EXPECT_EQ(avi(ctx, without.c_str()), 0);
  EXPECT_FALSE(qortest::FileExists(missing.Path()));
}

// A "make" line spoils that recording's make calls: nothing written, half
// of it, or half and then the card taken out; the other recordings and the
// same calls without the line are whole.
TEST_F(StandIn, MakeLinesSpoilTheirRecordingsExports) {
  qortest::OutputFolderLock lock;
  CreateDirectoryA(kOutputFolder, nullptr);
  const std::string payload(1000, 'p');
  // One row per make word, giving what the file exports and the picture call must each answer.
  struct Case {
    const char* line;  // the make line's word, or none
    int result;
    std::size_t written;    // bytes of the file, npos for none
    std::size_t delivered;  // bytes of the picture
    bool pulled;
  };
  // npos cannot be the size of a real file, so it can stand for "no file" in the same column as
  // the sizes.
  const std::size_t kNone = std::string::npos;
  // Half of the 1000 payload bytes is 500. In the "short" and "pull" rows the call returns 0 and
  // yet leaves a 500-byte file, so the existence of a file does not mean that the export
  // succeeded.
  const Case cases[] = {
      {nullptr, 1, 1000, 1000, false},
      {"nothing", 0, kNone, 0, false},
      {"short", 0, 500, 500, false},
      {"pull", 0, 500, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line != nullptr ? c.line : "none");
    const std::string name = qortest::UniqueName("MK");
    OutputFile aviOut(name + ".avi"), qorOut(name + ".qor");
    ASSERT_TRUE(qortest::WriteFile(card.File(name + ".bin"), payload));
    const std::string line = c.line != nullptr ? "make " + name + " " + c.line + "\n" : std::string();
    const std::string description = "Event " + name + " E 1000 1\nEvent OTHER E 10 1\n" + line;
    // Works because both entries have the same function pointer type. The picture call takes other
    // arguments and is tested after the loop.
    for (auto make : {avi, qor}) {
      ASSERT_TRUE(card.Describe(description));
      EXPECT_EQ(make(ctx, name.c_str()), c.result);
      // Comparing the pointers tells which of the two output files this pass writes.
      const std::string path = make == avi ? aviOut.Path() : qorOut.Path();
      std::string bytes;
      // A file that cannot be read counts as kNone, so the "nothing" row demands that no file was
      // left.
      EXPECT_EQ(qortest::ReadFile(path, &bytes) ? bytes.size() : kNone, c.written);
      EXPECT_EQ(card.Pulled(), c.pulled);
      if (card.Pulled()) {
        BYTE disk = 9;
        check(ctx, &disk);
        EXPECT_EQ(disk, 0) << "the card is out";
        // Put back at once, since the next call in this loop must start with the card in.
        ASSERT_TRUE(card.PutBack());
      }
    }
    std::vector<BYTE> buffer(QOR_PICTURE_BUFFER_SIZE);
    // A start value that matches no row, so the length must have been written even where the call
    // returns 0. The recording's .bin payload serves as the picture here: 1000 bytes whole, 500
    // when cut short.
    DWORD length = 12345;
    EXPECT_EQ(picture(ctx, name.c_str(), &length, buffer.data()), c.result);
    EXPECT_EQ(length, c.delivered);
    EXPECT_EQ(card.Pulled(), c.pulled);
    // The next row uses the same card folder and needs the card in.
    if (card.Pulled()) ASSERT_TRUE(card.PutBack());
  }
}

TEST_F(StandIn, CountsListsAndPicturesAnswerAsTheHostileLinesSay) {
  ASSERT_TRUE(
      card.Describe("Event E1 E 10 1\nEvent E2 E 20 2\nEvent E3 E 30 3\n"
                    "hostile counts 2 2147483647 -1 0\nhostile list-claim 5\n"
                    "hostile entry Photo 41414141414141414141414141414141 9 0\n" +
                    qortest::PictureLengthLine(4294967295ul) + qortest::kMakeAnyNameLine));
  // The numbers on the "hostile counts" line replace the real counts: 2 for Event although three
  // are described, then the largest 32-bit value for Normal and -1 for Park.
  EXPECT_EQ(count(ctx, QorCategoryEvent), 2);
  EXPECT_EQ(count(ctx, QorCategoryNormal), INT32_MAX);
  EXPECT_EQ(count(ctx, QorCategoryPark), -1);
  EXPECT_EQ(count(ctx, 4), 0);

  QorFileEntry entries[3];
  DWORD index[3], size[3], seconds[3];
  // A fill pattern, so that an entry the library did not write can be told from one it did.
  std::memset(entries, 0x5A, sizeof entries);
  // The claim is added to the capacity: 2 + 5 = 7 here and 1 + 5 = 6 for the photo list below. The
  // return value can therefore exceed the number of entries actually filled.
  EXPECT_EQ(list(ctx, QorCategoryEvent, 2, entries, index, size, seconds), 7) << "claims capacity + 5";
  EXPECT_STREQ(entries[1].szName, "E2");
  EXPECT_EQ(static_cast<unsigned char>(entries[2].szName[0]), 0x5A) << "writes no more than its capacity";
  EXPECT_EQ(list(ctx, QorCategoryPhoto, 1, entries, index, size, seconds), 6);
  // The 32 hex digits are 16 bytes of 0x41, the letter A. They are compared by length, so the
  // check does not depend on a terminating zero in the name.
  EXPECT_EQ(std::string(entries[0].szName, 16), std::string(16, 'A'));
  EXPECT_EQ(entries[0].cKind, 0);
  EXPECT_EQ(size[0], 9u);

  std::vector<BYTE> buffer(QOR_PICTURE_BUFFER_SIZE + 16, 0xCC);
  DWORD length = 0;
  // The name is not in the description; it is accepted because of kMakeAnyNameLine.
  EXPECT_EQ(picture(ctx, "ANY_NAME", &length, buffer.data()), 1);
  // Only the reported length is false, 4294967295 being 0xFFFFFFFF. The buffer still starts with a
  // JPEG marker, and the first spare byte behind it is unchanged.
  EXPECT_EQ(length, 0xFFFFFFFFu);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[1], 0xD8);
  EXPECT_EQ(buffer[QOR_PICTURE_BUFFER_SIZE], 0xCC) << "never past the buffer";
}

// A "delay" line holds its entry up, and only its entry, before it answers;
// it holds while the card folder exists, the card in or out.
TEST_F(StandIn, DelayLinesHoldUpTheirEntry) {
  qortest::OutputFolderLock lock;
  CreateDirectoryA(kOutputFolder, nullptr);
  const std::string name = qortest::UniqueName("DL");
  OutputFile aviOut(name + ".avi");
  const std::string recordings = "Event " + name + " E\nPhoto P1 J\n";
  QorFileEntry entries[1];
  std::vector<BYTE> buffer(QOR_PICTURE_BUFFER_SIZE);
  DWORD length = 0;
  BYTE disk = 0;
  // Each row pairs the word used in the delay line with a call and its normal answer. The lambdas
  // capture by reference and share disk, entries, length and buffer. "make" stands twice because
  // one delay word holds up both the AVI export and the picture call. The list row also passes
  // null for the three number arrays, which the entry accepts.
  const struct {
    const char* entry;
    std::function<bool()> call;  // true when it answered as without a delay
  } cases[] = {
      {"check", [&] { return check(ctx, &disk) == 1 && disk == 2; }},
      {"count", [&] { return count(ctx, QorCategoryEvent) == 1; }},
      {"list", [&] { return list(ctx, QorCategoryEvent, 1, entries, nullptr, nullptr, nullptr) == 1; }},
      {"make", [&] { return avi(ctx, name.c_str()) == 1; }},
      {"make", [&] { return picture(ctx, "P1", &length, buffer.data()) == 1 && length > 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // The delay is 400 ms and the limit checked is 350, leaving room for coarse ticks. The
    // unsigned difference of two tick counts stays right even if the counter wraps in between.
    ASSERT_TRUE(card.Describe(recordings + qortest::DelayLine(c.entry, 400)));
    DWORD start = GetTickCount();
    EXPECT_TRUE(c.call());
    // The tick count moves in steps of some milliseconds.
    EXPECT_GE(GetTickCount() - start, 350u);
    // The other entries are not held up.
    start = GetTickCount();
    for (const auto& other : cases) {
      // Compared by word and not by row, so the second "make" row is left out as well while "make"
      // is delayed. The remaining calls share one limit: a single 400 ms delay among them would
      // exceed 350.
      if (std::strcmp(other.entry, c.entry) != 0) EXPECT_TRUE(other.call()) << other.entry;
    }
    EXPECT_LT(GetTickCount() - start, 350u);
  }

  // Without a card, as long as the folder says "card out": a device check
  // that blocks and then finds no card.
  ASSERT_TRUE(card.Describe(qortest::kCardOutLine + qortest::DelayLine("check", 400)));
  DWORD start = GetTickCount();
  disk = 0xAA;
  // The description is still read while it says the card is out, so the delay applies first and
  // the answer is "no card" afterwards.
  EXPECT_EQ(check(ctx, &disk), 0);
  EXPECT_EQ(disk, 0);
  EXPECT_GE(GetTickCount() - start, 350u);
  // Without the folder there is no description to read, and no delay.
  card.Remove();
  start = GetTickCount();
  EXPECT_EQ(check(ctx, &disk), 0);
  EXPECT_LT(GetTickCount() - start, 350u);
}

// The make calls of a plain card take only the card's names and write into
// the export folder; "hostile make-any-name" has them take any name and
// write wherever it points.
TEST_F(StandIn, MakeCallsWriteWhereverTheNamePointsOnlyWhenTheCardSaysSo) {
  qortest::OutputFolderLock lock;
  CreateDirectoryA(kOutputFolder, nullptr);
  // Used with "..\" in front, which leads from the output folder up to the root of C:, where the
  // file checks below look for it.
  const std::string up = qortest::UniqueName("UP");
  const std::string absolute = "C:\\" + qortest::UniqueName("AB");
  ASSERT_TRUE(card.Describe("Event E1 E\n"));
  std::vector<BYTE> buffer(QOR_PICTURE_BUFFER_SIZE);
  // Must become 0 when the unlisted picture is refused.
  DWORD length = 99;
  EXPECT_EQ(avi(ctx, ("..\\" + up).c_str()), 0);
  EXPECT_EQ(qor(ctx, absolute.c_str()), 0);
  EXPECT_EQ(avi(ctx, "NOT_ON_CARD"), 0);
  EXPECT_EQ(picture(ctx, "NOT_ON_CARD", &length, buffer.data()), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(qortest::FileExists("C:\\" + up + ".avi"));
  EXPECT_FALSE(qortest::FileExists(absolute + ".qor"));
  EXPECT_FALSE(qortest::FileExists(std::string(kOutputFolder) + "NOT_ON_CARD.avi"));

  ASSERT_TRUE(card.Describe(std::string("Event E1 E\n") + qortest::kMakeAnyNameLine));
  EXPECT_EQ(picture(ctx, "NOT_ON_CARD", &length, buffer.data()), 1);
  // An unlisted name has no payload file, so the built-in JPEG is delivered. Its size is taken
  // from the card code itself and not written here as a number.
  EXPECT_EQ(length, qorcard::BuiltinJpeg().size());
  EXPECT_EQ(avi(ctx, ("..\\" + up).c_str()), 1);
  EXPECT_EQ(qor(ctx, absolute.c_str()), 1);
  EXPECT_EQ(avi(ctx, "NOT_ON_CARD"), 1);
  EXPECT_TRUE(qortest::FileExists("C:\\" + up + ".avi"));
  EXPECT_TRUE(qortest::FileExists(absolute + ".qor"));
  EXPECT_TRUE(qortest::FileExists(std::string(kOutputFolder) + "NOT_ON_CARD.avi"));
  // OutputFile covers only names inside the output folder, so these are deleted by hand. The
  // checks since the exports are EXPECTs, which do not leave the test, so the deletes are reached
  // even when one fails. NOT_ON_CARD is a fixed name: a leftover file would make the absence check
  // above fail on the next run.
  DeleteFileA(("C:\\" + up + ".avi").c_str());
  DeleteFileA((absolute + ".qor").c_str());
  DeleteFileA((std::string(kOutputFolder) + "NOT_ON_CARD.avi").c_str());
}

TEST_F(StandIn, RecordsTheLastCallForTests) {
  auto lastCall = Entry<QorTest_GetLastCall_Fn>(Module(), "QorTest_GetLastCall");
  auto callCount = Entry<QorTest_GetCallCount_Fn>(Module(), "QorTest_GetCallCount");
  auto busy = Entry<QorTest_GetBusyCount_Fn>(Module(), "QorTest_GetBusyCount");
  auto reset = Entry<QorTest_Reset_Fn>(Module(), "QorTest_Reset");
  ASSERT_TRUE(lastCall && callCount && busy && reset);
  // Clears the record, so that calls made in SetUp cannot be counted and lastCall has nothing to
  // report.
  reset();
  QorTestCall call;
  EXPECT_EQ(lastCall(&call), 0);

  char text[QOR_FILE_FLAG_SIZE];
  // Filled without any zero byte, so the memchr below finds one only if the library wrote a
  // terminator within the array.
  std::memset(text, 'z', sizeof text);
  BYTE f1 = 9, f2 = 9, f3 = 9;
  EXPECT_EQ(flag(ctx, text, &f1, &f2, &f3), 1);
  EXPECT_NE(std::memchr(text, 0, sizeof text), nullptr);
  EXPECT_EQ(f1, 1);
  ASSERT_EQ(lastCall(&call), 1);
  EXPECT_STREQ(call.szEntry, "QOR_Get_File_Flag");
  EXPECT_EQ(call.hContext, ctx);
  // The context is kept apart in hContext, so args begins with the first parameter after it: text
  // is args[0] and the last flag pointer is args[3].
  EXPECT_EQ(call.args[0], reinterpret_cast<UINT_PTR>(text));
  EXPECT_EQ(call.args[3], reinterpret_cast<UINT_PTR>(&f3));

  QorFileInfo rec;
  // The results are ignored; what matters is that both calls are recorded, with the category as a
  // number and the name as text.
  info(ctx, QorCategoryPark, "K9", &rec);
  info(ctx, QorCategoryPark, "K9", &rec);
  ASSERT_EQ(lastCall(&call), 1);
  EXPECT_EQ(call.args[0], QorCategoryPark);
  EXPECT_STREQ(call.szText, "K9");
  // Calls are counted per entry name: two for this one, none for an entry not called since the
  // reset.
  EXPECT_EQ(callCount("QOR_Get_File_Index_Info"), 2);
  EXPECT_EQ(callCount("QOR_Get_File_Cnt"), 0);
  EXPECT_EQ(busy(), 0);
}

TEST(StandInSettings, CardFolderFromTheSettingFileBesideTheLibrary) {
  TempFolder libFolder;
  TempFolder cardFolder;
  // A private copy of the library, so a setting file can lie beside it without affecting the build
  // that the other tests load.
  ASSERT_TRUE(CopyFileA((qortest::VariantFolder("standard") + "\\QORLib.dll").c_str(),
                        libFolder.File("QORLib.dll").c_str(), FALSE));
  ASSERT_TRUE(qortest::WriteFile(libFolder.File("QORLib.ini"), "[QORLib]\r\nCardDir=" + cardFolder.Path() + "\r\n"));
  ASSERT_TRUE(qortest::WriteFile(cardFolder.File("card.txt"), "disk 9\n"));
  // The variable must be out of the way here, since it would win over the setting file.
  qortest::ScopedEnv noEnv("QOR_CARD_DIR", nullptr);
  {
    // Released at the end of this block, before libFolder goes, because Windows does not delete a
    // DLL that is still loaded.
    ModulePtr module(LoadLibraryA(libFolder.File("QORLib.dll").c_str()));
    ASSERT_NE(module, nullptr);
    QORHANDLE h = Entry<QOR_Create_Fn>(module.get(), "QOR_Create")();
    BYTE disk = 0;
    EXPECT_EQ(Entry<QOR_Check_Qor_Device_Fn>(module.get(), "QOR_Check_Qor_Device")(h, &disk), 1);
    EXPECT_EQ(disk, 9);
    {
      // The environment variable takes precedence over the setting file.
      TempCard other("disk 4\n");
      // The same context now answers from the other folder, 4 in place of 9, so the folder is not
      // fixed when the library is loaded or the context is created.
      EXPECT_EQ(Entry<QOR_Check_Qor_Device_Fn>(module.get(), "QOR_Check_Qor_Device")(h, &disk), 1);
      EXPECT_EQ(disk, 4);
    }
    Entry<QOR_Delete_Fn>(module.get(), "QOR_Delete")(h);
  }
}

TEST(SampleCard, ServesAllFourCategoriesAndItsPhotos) {
  std::string folder = qortest::WinPath(QOR_SAMPLE_CARD_DIR);
  std::string text;
  // Fails early if the sample card cannot be read; the text itself is not used.
  ASSERT_TRUE(qortest::ReadFile(folder + "\\card.txt", &text));
  qortest::ScopedEnv env("QOR_CARD_DIR", folder.c_str());
  ModulePtr module(LoadLibraryA((qortest::VariantFolder("standard") + "\\QORLib.dll").c_str()));
  ASSERT_NE(module, nullptr);
  HMODULE m = module.get();
  QORHANDLE h = Entry<QOR_Create_Fn>(m, "QOR_Create")();
  auto count = Entry<QOR_Get_File_Cnt_Fn>(m, "QOR_Get_File_Cnt");
  // These four numbers mirror the sample card's description and must change along with it.
  EXPECT_EQ(count(h, QorCategoryEvent), 3);
  EXPECT_EQ(count(h, QorCategoryNormal), 4);
  EXPECT_EQ(count(h, QorCategoryPark), 2);
  EXPECT_EQ(count(h, QorCategoryPhoto), 3);

  QorFileEntry entries[3] = {};
  DWORD index[3], size[3], seconds[3];
  // Fatal unless all three entries were filled, because the loop below reads every one of them.
  ASSERT_EQ(
      Entry<QOR_Get_File_List_tt_Fn>(m, "QOR_Get_File_List_tt")(h, QorCategoryPhoto, 3, entries, index, size, seconds),
      3);
  std::vector<BYTE> buffer(QOR_PICTURE_BUFFER_SIZE);
  for (const QorFileEntry& e : entries) {
    SCOPED_TRACE(e.szName);
    std::string jpeg;
    // The sample's photo names are used as file names as they stand, with no extension added.
    ASSERT_TRUE(qortest::ReadFile(folder + "\\" + e.szName, &jpeg));
    DWORD length = 0;
    EXPECT_EQ(Entry<QOR_Make_Picture_File_Fn>(m, "QOR_Make_Picture_File")(h, e.szName, &length, buffer.data()), 1);
    // Must hold before the memcmp, which reads length bytes from both sides.
    ASSERT_EQ(length, jpeg.size());
    EXPECT_EQ(std::memcmp(buffer.data(), jpeg.data(), length), 0);
    // The position of the entry gives its place in size. This needs e to be a reference into
    // entries; a copy would break the subtraction.
    EXPECT_EQ(size[&e - entries], jpeg.size());
  }
  // There is no fixture here, so the context is deleted by hand while module still keeps the
  // library loaded.
  Entry<QOR_Delete_Fn>(m, "QOR_Delete")(h);
}

}  // namespace
