/*
 * Builds the exporter's console texts as strings and prints nothing itself. List and CSV lines
 * pass names and kind bytes through the same small helpers, so a control byte in a recording's
 * name cannot break a line. The progress line combines BytesText and ClockText with an estimate
 * that the caller gets from TimeLeft.
 */
#include "ConsoleText.h"

#include "Manifest.h"

#include <cstdio>

#include "CommandLine.h"
#include "Format.h"

namespace QorExport {

namespace {

// Bytes from 0x80 up pass unchanged; the unsigned cast keeps them from comparing as negative and
// turning into '?'.
std::string Printable(std::string_view name) {
  std::string s;
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    s += (b < 0x20 || b == 0x7F) ? '?' : c;
  }
  return s;
}

// A space counts as unusual too, since it would leave the column looking empty: 0x20 shows as
// "0x20".
std::string KindText(unsigned char kind) {
  if (kind > 0x20 && kind < 0x7F) return std::string(1, static_cast<char>(kind));
  return qor::Format("0x%02X", kind);
}

// Inner quotes are doubled: a"b c becomes "a""b c".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n ") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string ListLine(const RecordingList::Row& row) {
  // The widths are minimums, so a longer name shifts its line's later columns instead of being
  // cut.
  std::string line =
      qor::Format("%-6s  %-20s  %-4s  %6s  %s", QorCategoryName(row.category), Printable(row.name).c_str(),
                  KindText(row.kind).c_str(), row.size.c_str(), row.duration.c_str());
  // Photo rows have no duration.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::vector<std::string> DetailLines(int category, const std::string& name, const FileDetails::Details& details) {
  std::vector<std::string> items = FileDetails::MenuItems(category, Printable(name), details);
  std::vector<std::string> lines;
  // The menu's rule and title item say nothing that the list line does not.
  for (std::size_t i = 2; i < items.size(); ++i) lines.push_back("        " + items[i]);
  return lines;
}

// The columns must stay in step with CsvLine: five, and ten more with details.
std::string CsvHeading(bool details) {
  std::string s = "category,name,kind,bytes,seconds";
  if (details)
    s += ",fps,front_frames,rear_frames,front_size,rear_size,front_width,front_height,rear_width,rear_height,g_sensor";
  return s;
}

// A null d gives only the first five fields, to go under CsvHeading(false).
std::string CsvLine(const RecordingList::Row& row, const FileDetails::Details* d) {
  std::string s = std::string(QorCategoryName(row.category)) + "," + CsvField(Printable(row.name)) + "," +
                  CsvField(KindText(row.kind)) + "," + std::to_string(row.bytes) + "," + std::to_string(row.seconds);
  if (d != nullptr) {
    s += qor::Format(",%u,%u,%u,%lu,%lu,%u,%u,%u,%u,%ld", d->fps, d->frontFrames, d->rearFrames,
                     static_cast<unsigned long>(d->frontSize), static_cast<unsigned long>(d->rearSize), d->frontWidth,
                     d->frontHeight, d->rearWidth, d->rearHeight, static_cast<long>(d->gSensor));
  }
  return s;
}

// Tests the largest unit first; 1536 gives "1.5 KiB", and 1023 stays "1023 B".
std::string BytesText(std::uint64_t bytes) {
  if (bytes >= (1ull << 30)) return qor::Format("%.1f GiB", static_cast<double>(bytes) / (1ull << 30));
  if (bytes >= (1ull << 20)) return qor::Format("%.1f MiB", static_cast<double>(bytes) / (1ull << 20));
  if (bytes >= (1ull << 10)) return qor::Format("%.1f KiB", static_cast<double>(bytes) / (1ull << 10));
  return std::to_string(bytes) + " B";
}

// 3723 seconds is 1 hour, 62 % 60 = 2 minutes and 3 seconds: "1:02:03".
std::string ClockText(std::uint64_t seconds) {
  const unsigned long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) return qor::Format("%llu:%02llu:%02llu", h, m, s);
  return qor::Format("%llu:%02llu", m, s);
}

// Assumes the rest goes at the average pace so far: 25 of 100 units in 30000 ms leaves 30000 * 75
// / 25 / 1000 = 90 seconds. The first check also prevents a division by zero and an unsigned wrap
// of total - done.
std::optional<std::uint64_t> TimeLeft(std::uint64_t elapsedMs, std::uint64_t done, std::uint64_t total) {
  if (done == 0 || total <= done) return std::nullopt;
  // In long double: bytes times milliseconds passes 64 bits for large cards.
  const long double left = static_cast<long double>(elapsedMs) * static_cast<long double>(total - done) /
                           static_cast<long double>(done) / 1000.0L;
  // Adding a half rounds to the nearest second.
  return static_cast<std::uint64_t>(left + 0.5L);
}

std::string ProgressLine(std::size_t number, std::size_t total, std::string_view name, std::uint64_t written,
                         std::optional<std::uint64_t> secondsLeft) {
  std::string line =
      qor::Format("[%zu/%zu] %s  %s written", number, total, Printable(name).c_str(), BytesText(written).c_str());
  line += secondsLeft ? "  about " + ClockText(*secondsLeft) + " left" : std::string("  time left unknown");
  return line;
}

}  // namespace QorExport
