/*
 * Holds the window's geometry and texts as constant tables, and hands them out as a pointer to the
 * first entry plus a count. Positions are computed at compile time from the four base lengths,
 * with category k's controls shifted right by k column steps, so changing a base length moves what
 * depends on it. The tables are static, so the returned pointers stay valid and callers must not
 * free them.
 */
#include "MainLayout.h"

#include "resource.h"

namespace MainLayout {

namespace {

const int W = kListWidth;
const int H = kListHeight;
const int G = kGap;
const int T = kTop;
// 270 pixels: the list of column 3 starts at x = 20 + 3 * 270 = 830.
const int kColumnStep = W + G;
// 5 pixels below the lists, at y = 555. The 25-pixel buttons end at 580, inside the group boxes,
// which run from 35 to 590.
const int kButtonRow = T + H + 5;

// The row number is the category number, and the initializers follow the member order of
// CategoryIds; all members are int, so a swapped pair would still compile.
const CategoryIds kCategories[QOR_CATEGORY_COUNT] = {
    {IDC_LIST_EVENT, IDC_GRP_EVENT, IDC_TXT_EVENT_SUM, IDC_BTN_EVENT_AVI, IDC_BTN_EVENT_BACKUP, IDC_BTN_CHECKALL_EVENT},
    {IDC_LIST_NORMAL, IDC_GRP_NORMAL, IDC_TXT_NORMAL_SUM, IDC_BTN_NORMAL_AVI, IDC_BTN_NORMAL_BACKUP,
     IDC_BTN_CHECKALL_NORMAL},
    {IDC_LIST_PARK, IDC_GRP_PARK, IDC_TXT_PARK_SUM, IDC_BTN_PARK_AVI, IDC_BTN_PARK_BACKUP, IDC_BTN_CHECKALL_PARK},
    {IDC_LIST_PHOTO, IDC_GRP_PHOTO, IDC_TXT_PHOTO_SUM, IDC_BTN_PHOTO_JPG, IDC_BTN_PHOTO_BACKUP, IDC_BTN_CHECKALL_PHOTO},
};

// clang-format off
#define QOR_FOUR(field, x, y, cx, cy)                                     \
  {kCategories[0].field, (x) + 0 * kColumnStep, (y), (cx), (cy)},         \
      {kCategories[1].field, (x) + 1 * kColumnStep, (y), (cx), (cy)},     \
      {kCategories[2].field, (x) + 2 * kColumnStep, (y), (cx), (cy)},     \
      {kCategories[3].field, (x) + 3 * kColumnStep, (y), (cx), (cy)}
// clang-format on

const Place kPlaces[] = {
    QOR_FOUR(summary, G, T / 3 - 5, W, 15),
    {IDC_BTN_RELOAD, 4 * W + 5 * G - 80, kButtonRow, 60, 25},
    QOR_FOUR(group, G / 2, T / 2 + 10, W + G, H + 55),
    QOR_FOUR(list, G, T, W, H),
    QOR_FOUR(convert, 160, kButtonRow, 100, 25),
    QOR_FOUR(checkAll, 20, kButtonRow, 100, 25),
    QOR_FOUR(backup, G + 105, kButtonRow, 100, 25),
};

#undef QOR_FOUR

const char kVideoSummary[] = "file: 0000, size: 0.00G, time 00:00";
const char kPhotoSummary[] = "file: 0000, size: 0.00G";

const Caption kCaptions[] = {
    {IDC_TXT_EVENT_SUM, kVideoSummary},
    {IDC_TXT_NORMAL_SUM, kVideoSummary},
    {IDC_TXT_PARK_SUM, kVideoSummary},
    {IDC_TXT_PHOTO_SUM, kPhotoSummary},
    {IDC_BTN_EVENT_AVI, "AVI Save"},
    {IDC_BTN_NORMAL_AVI, "AVI Save"},
    {IDC_BTN_PARK_AVI, "AVI Save"},
    {IDC_BTN_PHOTO_JPG, "JPG Save"},
    {IDC_BTN_CHECKALL_EVENT, "Check All/Un"},
    {IDC_BTN_CHECKALL_NORMAL, "Check All/Un"},
    {IDC_BTN_CHECKALL_PARK, "Check All/Un"},
    {IDC_BTN_CHECKALL_PHOTO, "Check All/Un"},
    {IDC_GRP_EVENT, "Event"},
    {IDC_GRP_NORMAL, "Normal"},
    {IDC_GRP_PARK, "Park"},
    {IDC_GRP_PHOTO, "Photo"},
};

// These buttons also have entries in kPlaces: they are positioned like the others, then hidden.
const int kHidden[] = {IDC_BTN_EVENT_BACKUP, IDC_BTN_NORMAL_BACKUP, IDC_BTN_PARK_BACKUP, IDC_BTN_PHOTO_BACKUP,
                       IDC_BTN_RELOAD};

// The duration column must stay last, because Columns leaves it out for Photo by returning a
// shorter count.
const Column kColumns[] = {
    {" ", 20},
    {"Filename", 126},
    {"Size", 43},
    {"Min/Sec", 40},
};

// The array's length is deduced from its type, so a table can grow without a count to update. A
// null count is allowed.
template <typename T, std::size_t N>
const T* Table(const T (&table)[N], std::size_t* count) {
  if (count) *count = N;
  return table;
}

}  // namespace

// An out-of-range k gets the Event controls rather than reading past the table.
const CategoryIds& Category(int k) {
  if (k < 0 || k >= QOR_CATEGORY_COUNT) k = 0;
  return kCategories[k];
}

// The id is 0 because the place is the window's own, not a control's. The width is 4 * 250 + 5 *
// 20 + 10 = 1110.
Place WindowPlace() { return Place{0, 150, 150, 4 * W + 5 * G + 10, 635}; }

const Place* ControlPlaces(std::size_t* count) { return Table(kPlaces, count); }

const Caption* RunTimeCaptions(std::size_t* count) { return Table(kCaptions, count); }

std::string WindowTitle(bool cardIn, const std::string& root, bool closingAfterExport) {
  std::string title = "QorFileList";
  if (cardIn) title += " [" + root + "]";
  if (closingAfterExport) title += " - closes when the export has ended";
  return title;
}

const char* InitialSummary(int k) { return k == QorCategoryPhoto ? kPhotoSummary : kVideoSummary; }

const int* HiddenButtons(std::size_t* count) { return Table(kHidden, count); }

const Column* Columns(int k, std::size_t* count) {
  if (count) *count = k == QorCategoryPhoto ? 3 : 4;
  return kColumns;
}

// The divisor steps up with the density, so the height stays nearly constant: 96 dpi gives 960 /
// 72, hence -13, and 144 dpi gives 1440 / 120, hence -12. A density of 0 yields 0.
int ListFontHeight(int dpi) {
  int base = 72;
  if (dpi > 150)
    base = 144;
  else if (dpi > 125)
    base = 120;
  else if (dpi > 97)
    base = 96;
  // 10 * dpi / base rounded to the nearest whole number, halves away from zero.
  const long scaled = 10L * dpi;
  const long magnitude = scaled < 0 ? -scaled : scaled;
  // Adding half the divisor before the integer division does the rounding: 120 dpi with base 96
  // gives (2400 + 96) / 192 = 13.
  long rounded = (2 * magnitude + base) / (2 * base);
  if (scaled < 0) rounded = -rounded;
  return static_cast<int>(-rounded);
}

}  // namespace MainLayout
