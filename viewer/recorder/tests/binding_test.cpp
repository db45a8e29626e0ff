// CQorLib against the stand-in library, built as "QORLib.dll" in a folder of
// its own with all entries and without some.

#include "QorLib.h"
#include "QorLibTest.h"
#include "QorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qortest::TempCard;
using qortest::VariantFolder;

// EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot stand in a
// function that returns a string.
std::string ExeFolder() {
  CString folder;
  EXPECT_EQ(GetModuleFolder(nullptr, folder), 1);
  return folder.GetString();
}

// A failed lookup gives "?", which no folder can be named, so a later SameFolder check fails
// instead of matching by accident.
std::string LoadedFrom(HMODULE module) {
  CString folder;
  return GetModuleFolder(module, folder) ? folder.GetString() : std::string("?");
}

// Ignores case, as Windows paths do. It compares text only, so both sides must be written alike,
// without a trailing backslash.
bool SameFolder(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// GetModuleHandleA matches the base name whatever folder the library came from and adds no
// reference, so asking does not keep the library loaded.
bool QorLibLoaded() { return GetModuleHandleA("QORLib.dll") != nullptr; }

// A second reference to a loaded library, so its test exports stay reachable
// after the binding has released it.
class Pin {
 public:
  // Loading the full path of a module that is already loaded adds a reference to the same
  // instance, with its call counters intact. Make the Pin while the binding still holds the
  // library; after that the counters can be read even when Unload has run. As a local of the test
  // body it is gone before TearDown checks that nothing is loaded.
  explicit Pin(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    m_module = LoadLibraryA(path);
  }
  ~Pin() {
    if (m_module != nullptr) FreeLibrary(m_module);
  }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  template <typename Fn>
  Fn Get(const char* name) const {
    // GetProcAddress gives null for an unknown name and the callers below call the result at once,
    // so the name must match an export exactly. Fn must match that export's signature, as the cast
    // checks nothing.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name)));
  }
  LONG Calls(const char* entry) const { return Get<QorTest_GetCallCount_Fn>("QorTest_GetCallCount")(entry); }
  QorTestCall LastCall() const {
    QorTestCall call = {};
    Get<QorTest_GetLastCall_Fn>("QorTest_GetLastCall")(&call);
    return call;
  }
  void ResetCalls() const { Get<QorTest_Reset_Fn>("QorTest_Reset")(); }

 private:
  HMODULE m_module = nullptr;
};

// A copy of a variant beside the test program, removed at the end.
class BesideExe {
 public:
  explicit BesideExe(const char* variant) : m_path(ExeFolder() + "\\QORLib.dll") {
    // FALSE lets the copy replace a file that is already there. The result is kept for Copied(),
    // since a constructor cannot use ASSERT.
    m_copied = CopyFileA((VariantFolder(variant) + "\\QORLib.dll").c_str(), m_path.c_str(), FALSE) != 0;
  }
  ~BesideExe() { DeleteFileA(m_path.c_str()); }
  bool Copied() const { return m_copied; }

 private:
  std::string m_path;
  bool m_copied;
};

// A copy of a variant in the system folder under a name of its own (no
// other test, in this process or another, looks for that name), removed at
// the end. Where the system folder cannot be written the test is skipped.
class InSystemFolder {
 public:
  explicit InSystemFolder(const char* variant) : m_name(qortest::UniqueName("QSF") + ".dll") {
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // The returned length counts the characters without the terminator. When the buffer is too
    // small it is the size needed instead, so the buffer is read only for n below MAX_PATH.
    m_path = std::string(folder, n < MAX_PATH ? n : 0) + "\\" + m_name;
    m_copied = n > 0 && CopyFileA((VariantFolder(variant) + "\\QORLib.dll").c_str(), m_path.c_str(), FALSE) != 0;
  }
  ~InSystemFolder() {
    // Deletes only what this object copied itself; after a failed copy there is nothing of its own
    // to remove.
    if (m_copied) DeleteFileA(m_path.c_str());
  }
  bool Copied() const { return m_copied; }
  const std::string& Name() const { return m_name; }
  // Cuts before the last backslash, the same form that GetModuleFolder gives, so SameFolder can
  // compare the two.
  std::string Folder() const { return m_path.substr(0, m_path.rfind('\\')); }

 private:
  std::string m_name;
  std::string m_path;
  bool m_copied = false;
};

// The places that a search by bare name looks in, beside the program's own
// and the system folders.
enum class SearchPlace { kCurrentFolder, kPathFolder, kDllDirectory };

const struct {
  SearchPlace place;
  const char* name;
} kSearchPlaces[] = {
    {SearchPlace::kCurrentFolder, "the current folder"},
    {SearchPlace::kPathFolder, "a PATH folder"},
    {SearchPlace::kDllDirectory, "the DLL directory"},
};

// Makes a folder one of those places while the object lives.
class OnTheSearch {
 public:
  // Two of the places are set by helper objects, created only for their own case and released with
  // this one. The DLL directory is a plain process-wide setting, so the destructor has to reset it
  // by hand.
  OnTheSearch(SearchPlace place, const std::string& folder) : m_place(place) {
    switch (place) {
      case SearchPlace::kCurrentFolder:
        m_current.reset(new qortest::CurrentFolder(folder));
        break;
      case SearchPlace::kPathFolder:
        m_path.reset(new qortest::PathFolder(folder));
        break;
      case SearchPlace::kDllDirectory:
        // While a DLL directory is set, Windows searches it in place of the current folder.
        SetDllDirectoryA(folder.c_str());
        break;
    }
  }
  ~OnTheSearch() {
    // Null brings back the default search order; without this the folder would stay on the search
    // for later tests in the process.
    if (m_place == SearchPlace::kDllDirectory) SetDllDirectoryA(nullptr);
  }
  OnTheSearch(const OnTheSearch&) = delete;
  OnTheSearch& operator=(const OnTheSearch&) = delete;

 private:
  SearchPlace m_place;
  std::unique_ptr<qortest::CurrentFolder> m_current;
  std::unique_ptr<qortest::PathFolder> m_path;
};

// Each test begins and ends with no QORLib.dll in the process, so a reference that leaks is
// reported by the test that leaked it. TearDown unloads explicitly, because the destructor of lib
// would run too late for the check that follows.
class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy left beside the program by an aborted run would change the search.
    DeleteFileA((ExeFolder() + "\\QORLib.dll").c_str());
    // A library left loaded would make the module checks below meaningless. A fatal failure in
    // SetUp makes gtest skip the test body.
    ASSERT_FALSE(QorLibLoaded());
  }
  void TearDown() override {
    lib.Unload();
    EXPECT_FALSE(QorLibLoaded()) << "the library must be released";
  }
  // Empty means all three together: no context, no module and null in every slot. A stale slot
  // would point into a library that may be gone.
  void ExpectEmpty() {
    EXPECT_EQ(lib.m_hContext, 0u);
    EXPECT_EQ(lib.m_hModule, nullptr);
    for (int i = 0; i < QOR_SLOT_COUNT; ++i) EXPECT_EQ(lib.m_pfnEntry[i], nullptr) << g_QorEntries[i].pszName;
  }

  TempCard card;
  CQorLib lib;
};

TEST_F(Binding, StartsEmpty) { ExpectEmpty(); }

TEST_F(Binding, LoadResolvesEveryEntryAndOpensAContext) {
  ASSERT_EQ(lib.Load(VariantFolder("standard").c_str()), 1);
  EXPECT_NE(lib.m_hContext, 0u);
  EXPECT_EQ(lib.m_hModule, GetModuleHandleA("QORLib.dll"));
  EXPECT_TRUE(SameFolder(LoadedFrom(lib.m_hModule), VariantFolder("standard")));
  for (int i = 0; i < QOR_SLOT_COUNT; ++i) {
    // Comparing with a lookup by the slot's own name shows that slot i holds entry i and not a
    // neighbour's. The null check after it is needed too, since two failed lookups would compare
    // equal.
    EXPECT_EQ(lib.m_pfnEntry[i], GetProcAddress(lib.m_hModule, g_QorEntries[i].pszName)) << g_QorEntries[i].pszName;
    EXPECT_NE(lib.m_pfnEntry[i], nullptr) << g_QorEntries[i].pszName;
  }
  Pin pin(lib.m_hModule);
  // The Pin is made after Load but still sees the earlier QOR_Create, because it shares the loaded
  // instance and its counters.
  EXPECT_EQ(pin.Calls("QOR_Create"), 1);
}

TEST_F(Binding, SecondLoadFailsAndKeepsTheOpenContext) {
  ASSERT_EQ(lib.Load(VariantFolder("standard").c_str()), 1);
  QORHANDLE context = lib.m_hContext;
  HMODULE module = lib.m_hModule;
  Pin pin(module);
  // Refused whatever folder is given. The create count stays at 1, so the refusal comes before a
  // second context is opened, which would otherwise be lost or replace the first.
  EXPECT_EQ(lib.Load(VariantFolder("standard").c_str()), 0);
  EXPECT_EQ(lib.Load(""), 0);
  EXPECT_EQ(lib.m_hContext, context);
  EXPECT_EQ(lib.m_hModule, module);
  EXPECT_EQ(pin.Calls("QOR_Create"), 1);
  // Called for its context argument: the last call recorded must carry the handle saved before the
  // refused loads.
  EXPECT_EQ(lib.Get_File_Cnt(QorCategoryEvent), 0);
  EXPECT_EQ(pin.LastCall().hContext, context);
}

TEST_F(Binding, GivenFolderComesBeforeTheProgramsFolder) {
  BesideExe beside("no-list-tt");
  ASSERT_TRUE(beside.Copied());
  ASSERT_EQ(lib.Load(VariantFolder("standard").c_str()), 1);
  EXPECT_TRUE(SameFolder(LoadedFrom(lib.m_hModule), VariantFolder("standard")));
  // The two copies differ in this entry: the one beside the program lacks it, so a non-null slot
  // confirms that the given folder's copy was bound.
  EXPECT_NE(lib.m_pfnEntry[QOR_SLOT_GET_FILE_LIST_TT], nullptr);
}

TEST_F(Binding, EmptyFolderFindsTheLibraryBesideTheProgram) {
  BesideExe beside("no-list-tt");
  ASSERT_TRUE(beside.Copied());
  for (const auto& place : kSearchPlaces) {
    SCOPED_TRACE(place.name);
    // The complete variant lies on the search while the one beside the program lacks the tt entry.
    // A null slot therefore tells which of the two was bound.
    OnTheSearch search(place.place, VariantFolder("standard"));
    ASSERT_EQ(lib.Load(""), 1);
    EXPECT_TRUE(SameFolder(LoadedFrom(lib.m_hModule), ExeFolder()));
    EXPECT_EQ(lib.m_pfnEntry[QOR_SLOT_GET_FILE_LIST_TT], nullptr) << "the copy beside the program was bound";
    // The next round needs an empty object, since Load returns 0 while a library is open.
    lib.Unload();
  }
}

TEST_F(Binding, FolderWithoutTheLibraryFallsBackToTheProgramsFolder) {
  BesideExe beside("standard");
  ASSERT_TRUE(beside.Copied());
  qortest::TempFolder empty;
  ASSERT_EQ(lib.Load(empty.Path().c_str()), 1);
  EXPECT_TRUE(SameFolder(LoadedFrom(lib.m_hModule), ExeFolder()));
}

// The programs run as administrator: a library that is only where a search
// by bare name would find it is never loaded, whatever folder Load is given.
TEST_F(Binding, NeverThroughASearchByBareName) {
  qortest::TempFolder empty;
  for (const auto& place : kSearchPlaces) {
    SCOPED_TRACE(place.name);
    // A usable copy really is in the searched place, so each 0 below means that the place was not
    // consulted, not that there was nothing to find. Empty text, null and a folder without the
    // library are the three ways to give Load no usable folder.
    OnTheSearch search(place.place, VariantFolder("standard"));
    EXPECT_EQ(lib.Load(""), 0);
    EXPECT_EQ(lib.Load(nullptr), 0);
    EXPECT_EQ(lib.Load(empty.Path().c_str()), 0);
    EXPECT_FALSE(QorLibLoaded());
    ExpectEmpty();
  }
}

// Last, the system folder, with the library's name: a name of its own here,
// so that no other test meets a copy there.
TEST_F(Binding, LastTheSystemFolder) {
  // LoadLibraryFrom is called directly because it takes the file name as an argument, which lets
  // the test use the unique name. The same name is then put into the given folder, so that only
  // the order of the search decides the second load.
  InSystemFolder system("standard");
  if (!system.Copied()) GTEST_SKIP() << "the system folder cannot be written here";
  qortest::TempFolder empty, given;
  ASSERT_TRUE(
      CopyFileA((VariantFolder("standard") + "\\QORLib.dll").c_str(), given.File(system.Name()).c_str(), FALSE));

  HMODULE fromSystem = LoadLibraryFrom(empty.Path().c_str(), system.Name().c_str());
  ASSERT_NE(fromSystem, nullptr);
  EXPECT_TRUE(SameFolder(LoadedFrom(fromSystem), system.Folder())) << LoadedFrom(fromSystem);
  // This handle belongs to the test and not to lib, so TearDown would not release it. The file can
  // be deleted at the end only once it is no longer loaded.
  FreeLibrary(fromSystem);

  HMODULE fromGiven = LoadLibraryFrom(given.Path().c_str(), system.Name().c_str());
  ASSERT_NE(fromGiven, nullptr);
  EXPECT_TRUE(SameFolder(LoadedFrom(fromGiven), given.Path())) << "the given folder comes first";
  FreeLibrary(fromGiven);
}

TEST_F(Binding, MissingLibraryFails) {
  qortest::TempFolder empty;
  EXPECT_EQ(lib.Load(empty.Path().c_str()), 0);
  // SetUp has removed any copy beside the program. The test also relies on the system folder
  // holding no library of this name, as that is the last place searched.
  EXPECT_EQ(lib.Load(""), 0);
  ExpectEmpty();
}

// Libraries that lack optional entries, as older ones do: they bind, the
// entries they have are reached, the missing ones stay null and their
// wrappers return 0 without touching what they were given.
struct OlderVariant {
  const char* variant;
  std::vector<int> missing;  // slots
};

class BindingOlder : public Binding, public ::testing::WithParamInterface<OlderVariant> {};

TEST_P(BindingOlder, BindsWithoutTheOptionalEntries) {
  ASSERT_TRUE(card.Describe("Event E1 E 100 10\nPhoto P1 J 30\n"));
  ASSERT_EQ(lib.Load(VariantFolder(GetParam().variant).c_str()), 1);
  const std::vector<int>& missing = GetParam().missing;
  for (int slot = 0; slot < QOR_SLOT_COUNT; ++slot) {
    const bool isMissing = std::find(missing.begin(), missing.end(), slot) != missing.end();
    // Checks both directions: a listed slot must be null and every other slot must be bound. A
    // listed slot must also be marked optional in the table, since a missing required entry makes
    // Load fail.
    EXPECT_EQ(lib.m_pfnEntry[slot] == nullptr, isMissing) << g_QorEntries[slot].pszName;
    if (isMissing) EXPECT_FALSE(g_QorEntries[slot].bRequired) << g_QorEntries[slot].pszName;
  }
  EXPECT_NE(lib.m_hContext, 0u);
  EXPECT_EQ(lib.Get_File_Cnt(QorCategoryEvent), 1);
  EXPECT_EQ(lib.Get_File_Cnt(QorCategoryPhoto), 1);
  QorFileEntry entry;
  // A fill that neither a cleared nor a written record would be expected to show. If the first
  // byte is still 0x5A and the three numbers are still 7, the wrapper returned before writing to
  // them.
  std::memset(&entry, 0x5A, sizeof entry);
  DWORD index = 7, size = 7, seconds = 7;
  EXPECT_EQ(lib.Get_File_List_tt(QorCategoryEvent, 1, &entry, &index, &size, &seconds), 0);
  EXPECT_EQ(static_cast<unsigned char>(entry.szName[0]), 0x5A);
  EXPECT_EQ(index, 7u);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(seconds, 7u);
  // A required entry with a record behind a pointer still answers whole.
  QorFileInfo info;
  // Filled beforehand so that the 0 expected in byFps must have been written by the call and is
  // not left over from a cleared record.
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(lib.Get_File_Index_Info(QorCategoryEvent, "E1", &info), 1);
  EXPECT_EQ(info.byFps, 0);
  BYTE disk = 0;
  EXPECT_EQ(lib.Check_Qor_Device(&disk), 1);
  EXPECT_EQ(disk, 2);
}

INSTANTIATE_TEST_SUITE_P(Variants, BindingOlder,
                         ::testing::Values(OlderVariant{"no-list-tt", {QOR_SLOT_GET_FILE_LIST_TT}},
                                           OlderVariant{"no-optional",
                                                        {QOR_SLOT_FORMAT, QOR_SLOT_GET_FILE_LIST_TT,
                                                         QOR_SLOT_FAT_PB_START, QOR_SLOT_FAT_PB_STOP}}),
                         [](const ::testing::TestParamInfo<OlderVariant>& info) {
                           // Gtest allows only letters, digits and underscores in these names, so
                           // "no-list-tt" becomes "no_list_tt".
                           std::string name = info.param.variant;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

struct FailingVariant {
  const char* variant;
  const char* card;  // the card's description while it is bound
  const char* why;
};

// The two variants fail at different depths: one lacks a required entry, the other has its entries
// but gets no context from QOR_Create. Both must leave the object as if Load had not been called.
class BindingFails : public Binding, public ::testing::WithParamInterface<FailingVariant> {};

TEST_P(BindingFails, ReleasesTheLibraryAndStaysEmpty) {
  // Described before Load, because the description decides whether QOR_Create succeeds. It is
  // cleared further down for the same reason, before the load that has to work.
  ASSERT_TRUE(card.Describe(GetParam().card));
  EXPECT_EQ(lib.Load(VariantFolder(GetParam().variant).c_str()), 0) << GetParam().why;
  ExpectEmpty();
  EXPECT_FALSE(QorLibLoaded());
  // Nothing is left open, so the next Load may bind another library.
  ASSERT_TRUE(card.Describe(""));
  EXPECT_EQ(lib.Load(VariantFolder("standard").c_str()), 1);
}

INSTANTIATE_TEST_SUITE_P(Variants, BindingFails,
                         ::testing::Values(FailingVariant{"no-open", "", "a required entry is missing"},
                                           FailingVariant{"standard", qortest::kCreateFailsLine,
                                                          "QOR_Create returns 0"}));

TEST_F(Binding, UnloadDeletesTheContextThenReleases) {
  ASSERT_EQ(lib.Load(VariantFolder("standard").c_str()), 1);
  // Saved first, because Unload sets the member to 0 and the handle is needed to check what
  // QOR_Delete received.
  QORHANDLE context = lib.m_hContext;
  Pin pin(lib.m_hModule);
  lib.Unload();
  ExpectEmpty();
  EXPECT_EQ(pin.Calls("QOR_Delete"), 1);
  EXPECT_STREQ(pin.LastCall().szEntry, "QOR_Delete");
  EXPECT_EQ(pin.LastCall().hContext, context);
  // Repeating it must be harmless: TearDown calls Unload again on this same object.
  lib.Unload();
  EXPECT_EQ(pin.Calls("QOR_Delete"), 1) << "Unload on an empty object does nothing";
}

TEST_F(Binding, UnloadWithoutAContextOnlyReleases) {
  lib.m_hModule = LoadLibraryA((VariantFolder("standard") + "\\QORLib.dll").c_str());
  ASSERT_NE(lib.m_hModule, nullptr);
  // The state is built by hand: a module and its delete entry, but no context. With this slot
  // filled, a count of 0 shows that the missing context held the call back, not a null entry.
  lib.m_pfnEntry[QOR_SLOT_DELETE] = GetProcAddress(lib.m_hModule, "QOR_Delete");
  Pin pin(lib.m_hModule);
  lib.Unload();
  ExpectEmpty();
  EXPECT_EQ(pin.Calls("QOR_Delete"), 0);
}

TEST_F(Binding, DestructionUnloads) {
  LONG deletes = -1;
  {
    // Both objects load the same file and so share one module and its counters. The count is read
    // after the inner object is deleted but while the outer one still lives, so exactly 1 is
    // expected. At the end of the block the Pin goes first, then the outer object, and the library
    // must then be unloaded.
    CQorLib scoped;
    ASSERT_EQ(scoped.Load(VariantFolder("standard").c_str()), 1);
    Pin pin(scoped.m_hModule);
    {
      CQorLib* gone = new CQorLib;
      ASSERT_EQ(gone->Load(VariantFolder("standard").c_str()), 1);
      delete gone;
    }
    deletes = pin.Calls("QOR_Delete");
  }
  EXPECT_EQ(deletes, 1);
  EXPECT_FALSE(QorLibLoaded());
}

// Every wrapper, called with recognisable arguments; each reports the entry it
// should reach and the arguments that entry should see after the context.
struct WrapperCall {
  const char* entry;
  std::function<int(CQorLib&)> call;
  // A 0 marks an argument that is not compared. It is used for text pointers, whose contents are
  // checked through the text field instead: for Get_File_Index_Info the name's place holds 0 and
  // text is "N7".
  std::vector<UINT_PTR> args;
  const char* text;
};

// Globals, so that the addresses stored in args stay valid and equal to those the lambdas pass,
// without any captures.
BYTE g_disk;
char g_flagText[QOR_FILE_FLAG_SIZE];
BYTE g_flags[3];
QorFileEntry g_entries[4];
DWORD g_index[4], g_size[4], g_seconds[4];
QorFileInfo g_info;
DWORD g_length;
std::vector<BYTE> g_picture(QOR_PICTURE_BUFFER_SIZE);

std::vector<WrapperCall> WrapperCalls() {
  auto p = [](const void* v) { return reinterpret_cast<UINT_PTR>(v); };
  return {
      {"QOR_Check_Qor_Device", [](CQorLib& l) { return l.Check_Qor_Device(&g_disk); }, {p(&g_disk)}, ""},
      {"QOR_Get_File_Flag",
       [](CQorLib& l) { return l.Get_File_Flag(g_flagText, &g_flags[0], &g_flags[1], &g_flags[2]); },
       {p(g_flagText), p(&g_flags[0]), p(&g_flags[1]), p(&g_flags[2])},
       ""},
      {"QOR_Get_File_Cnt", [](CQorLib& l) { return l.Get_File_Cnt(QorCategoryPark); }, {QorCategoryPark}, ""},
      {"QOR_Get_File_List_tt",
       [](CQorLib& l) {
         // Starts at element 1, so each address differs from the start of its array and a wrapper
         // that passed on something else would show. The count of 3 fills elements 1 to 3 and just
         // fits the arrays of 4.
         return l.Get_File_List_tt(QorCategoryPhoto, 3, &g_entries[1], &g_index[1], &g_size[1], &g_seconds[1]);
       },
       {QorCategoryPhoto, 3, p(&g_entries[1]), p(&g_index[1]), p(&g_size[1]), p(&g_seconds[1])},
       ""},
      {"QOR_Get_File_Index_Info",
       [](CQorLib& l) { return l.Get_File_Index_Info(QorCategoryNormal, "N7", &g_info); },
       {QorCategoryNormal, 0, p(&g_info)},
       "N7"},
      {"QOR_Make_Avi_File", [](CQorLib& l) { return l.Make_Avi_File("A1"); }, {0}, "A1"},
      {"QOR_Make_Qor_File", [](CQorLib& l) { return l.Make_Qor_File("Q1"); }, {0}, "Q1"},
      {"QOR_Make_Picture_File",
       [](CQorLib& l) { return l.Make_Picture_File("P1", &g_length, g_picture.data()); },
       {0, p(&g_length), p(g_picture.data())},
       "P1"},
  };
}

TEST_F(Binding, WrappersPassTheContextFirstAndTheArgumentsUnchanged) {
  ASSERT_TRUE(
      card.Describe("Park K1 M 10 1\nPark K2 P 20 2\n"
                    "Photo P1 J 30\nNormal N7 I 1 1 25 100\n"));
  ASSERT_EQ(lib.Load(VariantFolder("standard").c_str()), 1);
  Pin pin(lib.m_hModule);
  for (const WrapperCall& w : WrapperCalls()) {
    SCOPED_TRACE(w.entry);
    // Reset before each wrapper, so that the count of 1 belongs to this call alone.
    pin.ResetCalls();
    // The result is ignored here, as the card describes no A1 or Q1 and this loop is about
    // arguments. Results are checked after it.
    w.call(lib);
    EXPECT_EQ(pin.Calls(w.entry), 1);
    QorTestCall call = pin.LastCall();
    EXPECT_STREQ(call.szEntry, w.entry);
    EXPECT_EQ(call.hContext, lib.m_hContext);
    for (size_t i = 0; i < w.args.size(); ++i) {
      if (w.args[i] != 0) EXPECT_EQ(call.args[i], w.args[i]) << "argument " << i;
    }
    EXPECT_STREQ(call.szText, w.text);
  }
  // The entries' results come back unchanged.
  EXPECT_EQ(lib.Get_File_Cnt(QorCategoryPark), 2);
  // There is room for 4 but the card has two Park lines, so 2 comes back. Element 1 is the second
  // line, K2 with size 20.
  EXPECT_EQ(lib.Get_File_List_tt(QorCategoryPark, 4, g_entries, g_index, g_size, g_seconds), 2);
  EXPECT_STREQ(g_entries[1].szName, "K2");
  EXPECT_EQ(g_size[1], 20u);
  EXPECT_EQ(lib.Get_File_Index_Info(QorCategoryNormal, "N7", &g_info), 1);
  // The last two numbers of the line "N7 I 1 1 25 100".
  EXPECT_EQ(g_info.byFps, 25);
  EXPECT_EQ(g_info.wFrontFrames, 100);
  // Cleared because the loop above has already let the library write to it; the 2 must come from
  // this call.
  g_disk = 0;
  EXPECT_EQ(lib.Check_Qor_Device(&g_disk), 1);
  EXPECT_EQ(g_disk, 2);
  EXPECT_EQ(lib.Make_Picture_File("P1", &g_length, g_picture.data()), 1);
  EXPECT_GT(g_length, 0u);
}

TEST_F(Binding, WrappersRefuseWithoutModuleOrContext) {
  ASSERT_TRUE(card.Describe("Park K1 M 10 1\n"));
  for (const WrapperCall& w : WrapperCalls()) EXPECT_EQ(w.call(lib), 0) << w.entry << " on an empty object";

  // Module and entries present, but no context.
  ASSERT_EQ(lib.Load(VariantFolder("standard").c_str()), 1);
  Pin pin(lib.m_hModule);
  QORHANDLE context = lib.m_hContext;
  // Taken away by hand to reach a state that Load does not leave behind: entries bound, context 0.
  // The wrappers must test the context themselves and not just the slot.
  lib.m_hContext = 0;
  pin.ResetCalls();
  for (const WrapperCall& w : WrapperCalls()) {
    EXPECT_EQ(w.call(lib), 0) << w.entry << " without a context";
    EXPECT_EQ(pin.Calls(w.entry), 0) << w.entry;
  }
  // Put back so that Unload in TearDown deletes the context; with 0 it would release the library
  // without doing so.
  lib.m_hContext = context;
}

TEST(ModuleFolder, IsTheTextBeforeTheLastBackslash) {
  struct Case {
    const char* path;
    int result;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Qor\\QorFileList.exe", 1, "C:\\Program Files\\Qor"},
      {"C:\\QorFileList.exe", 1, "C:"},
      {"\\\\server\\share\\a.exe", 1, "\\\\server\\share"},
      {"QorFileList.exe", 0, "unchanged"},
      {"", 0, "unchanged"},
  };
  for (const Case& c : cases) {
    // Preset so that the failing cases can show that a path without a backslash leaves the output
    // as it was.
    CString folder("unchanged");
    EXPECT_EQ(FolderOfPath(c.path, folder), c.result) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
  }
}

TEST(ModuleFolder, OfTheProgramAndOfALoadedLibrary) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string expected(exe);
  // Worked out here from the raw path, independently of the function under test.
  expected.erase(expected.rfind('\\'));
  CString folder;
  ASSERT_EQ(GetModuleFolder(nullptr, folder), 1);
  EXPECT_EQ(std::string(folder.GetString()), expected);
  EXPECT_NE(folder.Right(1), CString("\\"));

  HMODULE module = LoadLibraryA((VariantFolder("standard") + "\\QORLib.dll").c_str());
  ASSERT_NE(module, nullptr);
  // Reuses the variable that holds the program's folder, so this also shows that an earlier value
  // is replaced.
  ASSERT_EQ(GetModuleFolder(module, folder), 1);
  EXPECT_TRUE(SameFolder(folder.GetString(), VariantFolder("standard")));
  FreeLibrary(module);
}

TEST(LookupOrder, EverySlotOnceWithTheFolderEntryAfterTheSeekEntry) {
  std::vector<int> order(std::begin(g_QorLookupOrder), std::end(g_QorLookupOrder));
  auto at = [&](int slot) { return std::find(order.begin(), order.end(), slot) - order.begin(); };
  EXPECT_EQ(at(QOR_SLOT_SET_PCFOLDER), at(QOR_SLOT_SET_SEEK_POS) + 1);
  // Sorted as a copy, since the checks after it still need the original order. If each slot occurs
  // once, the sorted list reads 0, 1, 2 and so on; a duplicate or a gap puts some value out of
  // step with its index.
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < QOR_SLOT_COUNT; ++i) EXPECT_EQ(sorted[i], i);
  // Apart from the moved entry, slot order.
  order.erase(order.begin() + at(QOR_SLOT_SET_PCFOLDER));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// The tests above copy and look up the library under this literal name; with another value in the
// constant, Load would not find those copies.
TEST(LibraryName, IsQorLibDll) { EXPECT_STREQ(g_strQorLibName, "QORLib.dll"); }

}  // namespace
