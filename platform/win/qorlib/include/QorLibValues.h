#pragma once
// The plain values of the recorder library's contract, free of system
// headers so that the viewer's plain logic reads them on any host as well:
// the recording categories, with one row per category of everything tied to
// it (name, kind letters, export mode), and the picture call's buffer size.
// QorLibContract.h includes it.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Recording category, passed to the library as one unsigned byte.
enum QorCategory : unsigned char {
  QorCategoryEvent = 0,
  QorCategoryNormal = 1,
  QorCategoryPark = 2,
  QorCategoryPhoto = 3,
};
const int QOR_CATEGORY_COUNT = 4;

// One category: its word in the programs' texts and card descriptions, the
// kind letters of the list entries that the loader sorts into its list, and
// the conversion mode that its list's convert command hands to the progress
// dialog (numbered apart from the categories: Event and Normal change
// places; only Photo's mode makes pictures instead of AVI files).
struct QorCategoryDef {
  QorCategory category;
  const char* name;
  const char* kinds;
  int exportMode;
};

// By category number.
inline constexpr QorCategoryDef g_QorCategories[QOR_CATEGORY_COUNT] = {
    {QorCategoryEvent, "Event", "Ee", 1},
    {QorCategoryNormal, "Normal", "I", 0},
    {QorCategoryPark, "Park", "MP", 2},
    {QorCategoryPhoto, "Photo", "Jj", 3},
};

// The category's name; empty for a number that is none of the four.
constexpr const char* QorCategoryName(int category) {
  return category >= 0 && category < QOR_CATEGORY_COUNT ? g_QorCategories[category].name : "";
}

// The category whose list takes entries of this kind letter, or -1 for a
// byte that names none.
constexpr int QorCategoryOfKind(unsigned char kind) {
  for (const QorCategoryDef& c : g_QorCategories) {
    for (const char* k = c.kinds; *k != '\0'; ++k) {
      if (static_cast<unsigned char>(*k) == kind) return c.category;
    }
  }
  return -1;
}

// The category of a name in any letter case (ASCII letters folded), or -1.
constexpr int QorCategoryOfName(std::string_view text) {
  for (const QorCategoryDef& c : g_QorCategories) {
    const std::string_view name = c.name;
    bool same = name.size() == text.size();
    for (std::size_t i = 0; same && i < name.size(); ++i) {
      const char a = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
      const char b = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
      same = a == b;
    }
    if (same) return c.category;
  }
  return -1;
}

// The category whose convert command gives this export mode, or -1.
constexpr int QorCategoryOfMode(int mode) {
  for (const QorCategoryDef& c : g_QorCategories) {
    if (c.exportMode == mode) return c.category;
  }
  return -1;
}

// Every row sits at its own number, and modes, kind letters and names each
// lead back to the one category that has them.
constexpr bool QorCategoriesConsistent() {
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    const QorCategoryDef& c = g_QorCategories[k];
    if (c.exportMode < 0 || c.exportMode >= QOR_CATEGORY_COUNT) return false;
    if (c.category != k || QorCategoryOfMode(c.exportMode) != k || QorCategoryOfName(c.name) != k) return false;
    if (c.kinds[0] == '\0') return false;
    for (const char* letter = c.kinds; *letter != '\0'; ++letter) {
      if (QorCategoryOfKind(static_cast<unsigned char>(*letter)) != k) return false;
    }
  }
  return true;
}
static_assert(QorCategoriesConsistent(), "one category per row, mode, kind letter and name");

// Size of the buffer that QOR_Make_Picture_File fills; no capacity is passed.
const std::uint32_t QOR_PICTURE_BUFFER_SIZE = 1048576;
