// Fixed layout of the main window: places, captions, list columns and the
// list font's height. Plain data and arithmetic, no window calls.
#pragma once

#include <cstddef>
#include <string>

#include "QorLibValues.h"

namespace MainLayout {

// Base lengths in screen pixels: list width and height, gap, top.
const int kListWidth = 250;
const int kListHeight = 500;
const int kGap = 20;
const int kTop = 50;

// The controls of one category column (QorCategory k is column k).
struct CategoryIds {
  int list;
  int group;
  int summary;
  int convert;
  int backup;
  int checkAll;
};
const CategoryIds& Category(int k);

struct Place {
  int id;
  int x;
  int y;
  int cx;
  int cy;
};

struct Caption {
  int id;
  const char* text;
};

struct Column {
  const char* heading;
  int width;
};

// The window's own place and outer size.
Place WindowPlace();

// Every control's place, in the order the window applies them: summary
// texts, Reload, group boxes, lists, convert, check-all, backup buttons.
const Place* ControlPlaces(std::size_t* count);

// Captions set at start: summary texts, convert buttons, check-all buttons,
// group boxes.
const Caption* RunTimeCaptions(std::size_t* count);

// The window's title: the program's name, with the card's drive root in
// brackets while a card is in (empty brackets when no drive matches), and,
// once the window has been closed during an export, that it closes when the
// export has ended.
std::string WindowTitle(bool cardIn, const std::string& root, bool closingAfterExport);

// The summary line a category shows while nothing is loaded.
const char* InitialSummary(int k);

// Buttons that stay hidden for the window's whole life.
const int* HiddenButtons(std::size_t* count);

// Columns of a category's list; the Photo list has no duration column.
const Column* Columns(int k, std::size_t* count);

// The list font's character height (negative) for a vertical density in
// logical pixels per inch.
int ListFontHeight(int dpi);

}  // namespace MainLayout
