// Texts of the console exporter: list lines, the progress line and its
// time-left estimate. Plain C++, tested on the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileDetails.h"
#include "RecordingList.h"

namespace QorExport {

// One list line: category, name, kind letter, size and duration texts as
// the viewer's rows show them (the Photo list has no duration). Control
// bytes of the name show as '?'; an unusual kind letter as its hex value.
std::string ListLine(const RecordingList::Row& row);
// The detail lines of a recording, indented, as its right-click menu has them.
std::vector<std::string> DetailLines(int category, const std::string& name, const FileDetails::Details& details);

std::string CsvHeading(bool details);
// Sizes in bytes and durations in seconds; the name quoted when needed.
std::string CsvLine(const RecordingList::Row& row, const FileDetails::Details* details);

// "1.5 MiB", "820 KiB", "12 B".
std::string BytesText(std::uint64_t bytes);
// "0:42", "12:05", "1:02:03".
std::string ClockText(std::uint64_t seconds);

// Seconds left when `done` of `total` units of work took `elapsedMs`;
// none before anything is done or when the total is not above what is done.
std::optional<std::uint64_t> TimeLeft(std::uint64_t elapsedMs, std::uint64_t done, std::uint64_t total);

// "[3/12] EV0501_1102  96.0 MiB written  about 0:42 left"
std::string ProgressLine(std::size_t number, std::size_t total, std::string_view name, std::uint64_t written,
                         std::optional<std::uint64_t> secondsLeft);

}  // namespace QorExport
