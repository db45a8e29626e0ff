/*
 * Pins the main window's fixed layout: its expected numbers and texts are written out by hand and
 * compared with what MainLayout returns. The tables come back as a pointer with the count in an
 * out parameter, so a test checks or uses that count before it walks the entries. Control ids tie
 * the tables together, and a category index from 0 to 3 leads to the ids of one column of
 * controls. The tests share no state and can run in any order, but a change to a position, an id
 * or a caption has to be made here as well.
 */
#include "MainLayout.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct DpiCase {
  int dpi;
  int height;
};

// The expected heights fit the density times a base over 72, negated, where the base drops as the
// density grows: 10 up to 97, 6 from 126 to 150 and 5 from 151. So 96 gives 13.33 and -13, and 192
// also gives 13.33 and -13. At 18 the result is exactly 2.5, which must become -3 and not -2.
TEST(ListFontHeight, FollowsDensityWithItsBase) {
  const DpiCase cases[] = {
      {96, -13},  {120, -13}, {144, -12}, {192, -13},  // the usual screen densities
      {72, -10},  {97, -13},  {98, -10},  {125, -13},  // both sides of each threshold
      {126, -11}, {150, -13}, {151, -10}, {288, -20},
      {18, -3},   {54, -8},   {138, -12}, {180, -13},  // exact halves go away from zero
      {0, 0},
  };
  for (const DpiCase& c : cases) EXPECT_EQ(MainLayout::ListFontHeight(c.dpi), c.height) << c.dpi;
}

TEST(MainLayoutTable, WindowIs1110By635At150) {
  const MainLayout::Place w = MainLayout::WindowPlace();
  EXPECT_EQ(w.x, 150);
  EXPECT_EQ(w.y, 150);
  EXPECT_EQ(w.cx, 1110);
  EXPECT_EQ(w.cy, 635);
}

TEST(MainLayoutTable, EveryControlAtItsPlaceInApplyOrder) {
  const MainLayout::Place expected[] = {
      {1023, 20, 11, 250, 15},   {1024, 290, 11, 250, 15},  {1026, 560, 11, 250, 15},  {1028, 830, 11, 250, 15},
      {1008, 1020, 555, 60, 25}, {1009, 10, 35, 270, 555},  {1010, 280, 35, 270, 555}, {1011, 550, 35, 270, 555},
      {1012, 820, 35, 270, 555}, {1001, 20, 50, 250, 500},  {1002, 290, 50, 250, 500}, {1003, 560, 50, 250, 500},
      {1004, 830, 50, 250, 500}, {1000, 160, 555, 100, 25}, {1005, 430, 555, 100, 25}, {1006, 700, 555, 100, 25},
      {1007, 970, 555, 100, 25}, {1015, 20, 555, 100, 25},  {1016, 290, 555, 100, 25}, {1017, 560, 555, 100, 25},
      {1022, 830, 555, 100, 25}, {1018, 125, 555, 100, 25}, {1019, 395, 555, 100, 25}, {1020, 665, 555, 100, 25},
      {1021, 935, 555, 100, 25},
  };
  std::size_t n = 0;
  const MainLayout::Place* places = MainLayout::ControlPlaces(&n);
  // Stops the test on a different count, since the loop below indexes both arrays with the same n.
  // Entries are compared by position, so reordering the table fails too.
  ASSERT_EQ(n, sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(places[i].id, expected[i].id);
    EXPECT_EQ(places[i].x, expected[i].x);
    EXPECT_EQ(places[i].y, expected[i].y);
    EXPECT_EQ(places[i].cx, expected[i].cx);
    EXPECT_EQ(places[i].cy, expected[i].cy);
  }
}

TEST(MainLayoutTable, ListsAndGroupsFitInsideTheWindow) {
  std::size_t n = 0;
  const MainLayout::Place* places = MainLayout::ControlPlaces(&n);
  const MainLayout::Place w = MainLayout::WindowPlace();
  for (std::size_t i = 0; i < n; ++i) {
    // Positions count from the window's own corner, so its place at 150 is not added. The widest
    // reach is group 1012, 820 + 270 = 1090 of 1110.
    EXPECT_LE(places[i].x + places[i].cx, w.cx) << places[i].id;
    EXPECT_LE(places[i].y + places[i].cy, w.cy) << places[i].id;
  }
}

TEST(MainLayoutTable, CategoriesNameTheirControls) {
  struct Row {
    int list, group, summary, convert, backup, checkAll;
  };
  // The ids do not run evenly (the summaries skip 1025 and 1027, the convert buttons go from 1000
  // to 1005), so they cannot be worked out from the category index.
  const Row rows[4] = {{1001, 1009, 1023, 1000, 1018, 1015},
                       {1002, 1010, 1024, 1005, 1019, 1016},
                       {1003, 1011, 1026, 1006, 1020, 1017},
                       {1004, 1012, 1028, 1007, 1021, 1022}};
  for (int k = 0; k < 4; ++k) {
    const MainLayout::CategoryIds& c = MainLayout::Category(k);
    EXPECT_EQ(c.list, rows[k].list);
    EXPECT_EQ(c.group, rows[k].group);
    EXPECT_EQ(c.summary, rows[k].summary);
    EXPECT_EQ(c.convert, rows[k].convert);
    EXPECT_EQ(c.backup, rows[k].backup);
    EXPECT_EQ(c.checkAll, rows[k].checkAll);
  }
}

TEST(MainLayoutCaptions, RunTimeTexts) {
  const std::map<int, std::string> expected = {
      {1023, "file: 0000, size: 0.00G, time 00:00"},
      {1024, "file: 0000, size: 0.00G, time 00:00"},
      {1026, "file: 0000, size: 0.00G, time 00:00"},
      {1028, "file: 0000, size: 0.00G"},
      {1000, "AVI Save"},
      {1005, "AVI Save"},
      {1006, "AVI Save"},
      {1007, "JPG Save"},
      {1015, "Check All/Un"},
      {1016, "Check All/Un"},
      {1017, "Check All/Un"},
      {1022, "Check All/Un"},
      {1009, "Event"},
      {1010, "Normal"},
      {1011, "Park"},
      {1012, "Photo"},
  };
  std::size_t n = 0;
  const MainLayout::Caption* captions = MainLayout::RunTimeCaptions(&n);
  std::map<int, std::string> got;
  for (std::size_t i = 0; i < n; ++i) {
    // A map would silently keep the first of two captions for one id, so a refused insert is
    // reported here. The order of the captions does not matter.
    EXPECT_TRUE(got.emplace(captions[i].id, captions[i].text).second) << "twice: " << captions[i].id;
  }
  EXPECT_EQ(got, expected);
  // The summary text exists in two places, and both must agree for each category.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(MainLayout::InitialSummary(k), expected.at(MainLayout::Category(k).summary));
}

// The root counts only while a card is in: without one it is ignored, and with one an empty root
// still gets its brackets. The closing note follows either form.
TEST(MainLayoutCaptions, TitleNamesTheCardAndAClosePendingOnAnExport) {
  const struct {
    bool cardIn;
    const char* root;
    bool closing;
    const char* title;
  } cases[] = {
      {false, "", false, "QorFileList"},
      {true, "E:\\", false, "QorFileList [E:\\]"},
      {true, "", false, "QorFileList []"},
      {false, "E:\\", false, "QorFileList"},
      {false, "", true, "QorFileList - closes when the export has ended"},
      {true, "F:\\", true, "QorFileList [F:\\] - closes when the export has ended"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MainLayout::WindowTitle(c.cardIn, c.root, c.closing), c.title)
        << c.cardIn << " " << c.root << " " << c.closing;
}

// The hidden buttons share space with visible ones: 1018 spans 125 to 225 and convert button 1000
// spans 160 to 260 in the same row, so showing it would make them overlap.
TEST(MainLayoutCaptions, ReloadAndBackupButtonsStayHidden) {
  std::size_t n = 0;
  const int* hidden = MainLayout::HiddenButtons(&n);
  EXPECT_EQ(std::set<int>(hidden, hidden + n), (std::set<int>{1008, 1018, 1019, 1020, 1021}));
  // The set above would swallow a repeated id, so the count is checked as well.
  EXPECT_EQ(n, 5u);
}

TEST(MainLayoutColumns, PhotoListHasNoDurationColumn) {
  // The photo list uses the first three of these. The widths add up to 229, or 189 for photos,
  // within the 250 of each list.
  const std::vector<std::pair<std::string, int>> all = {{" ", 20}, {"Filename", 126}, {"Size", 43}, {"Min/Sec", 40}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    std::size_t n = 0;
    const MainLayout::Column* cols = MainLayout::Columns(k, &n);
    ASSERT_EQ(n, k == 3 ? 3u : 4u);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(cols[i].heading, all[i].first);
      EXPECT_EQ(cols[i].width, all[i].second);
    }
  }
}

}  // namespace
