/*
 * Reads option words into checked values and reports a tool's errors and progress on standard
 * error. ArgReader throws UsageError when a value is missing or malformed; run_main, wrapped
 * around the tool's body, turns that into exit status 2 and other std::exception errors into 1.
 * Progress draws the text built by progress_line, and its destructor ends a line left open.
 */
#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace wmtool {

int run_main(const char* tool, const std::function<int()>& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    // Flushing first puts the tool's buffered output ahead of the error when both streams go to
    // the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", tool, e.what(), tool);
    return 2;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
    return 1;
  }
}

std::string ArgReader::value(const std::string& option) {
  if (!more()) throw UsageError(option + " needs a value");
  return next();
}

long ArgReader::integer(const std::string& option, long min, long max) {
  const std::string text = value(option);
  char* end = nullptr;
  // strtol signals overflow through errno but does not reset it on success, so an old value must
  // be cleared.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max)
    throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                     ", not \"" + text + "\"");
  return v;
}

double ArgReader::number(const std::string& option, double min, double max) {
  const std::string text = value(option);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Written as a negated range test so that "nan", which strtod accepts, is refused too.
  if (text.empty() || *end != '\0' || !(v >= min && v <= max)) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", min, max);
    throw UsageError(option + " takes a number from " + range + ", not \"" + text + "\"");
  }
  return v;
}

bool parse_frame_size(const std::string& text, long* width, long* height) {
  const char* s = text.c_str();
  char* end = nullptr;
  // The digit tests keep out the sign or leading space that strtol would take. *width may already
  // be set when false is returned, as for "1280".
  if (*s < '0' || *s > '9') return false;
  *width = std::strtol(s, &end, 10);
  if (*end != 'x' || end[1] < '0' || end[1] > '9') return false;
  *height = std::strtol(end + 1, &end, 10);
  return *end == '\0';
}

std::string progress_line(long done, long total, const char* unit, int columns) {
  const long filled = total > 0 ? done * columns / total : columns;
  std::string line = "[";
  for (int i = 0; i < columns; ++i) line += i < filled ? '#' : '.';
  line += "] " + std::to_string(done) + "/" + std::to_string(total) + " " + unit;
  return line;
}

Progress::Progress(const char* tool, long total, const char* unit) : tool_(tool), total_(total), unit_(unit) {}

Progress::~Progress() { finish(); }

void Progress::update(long done) {
  const Clock::time_point now = Clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  // The final update skips the redraw limit, so a visible bar ends full.
  if (shown_ && now - drawn_ < std::chrono::milliseconds(100) && done < total_) return;
  std::fprintf(stderr, "\r%s %s", tool_, progress_line(done, total_, unit_, 40).c_str());
  std::fflush(stderr);
  drawn_ = now;
  shown_ = true;
}

void Progress::finish() {
  if (shown_) std::fputc('\n', stderr);
  shown_ = false;
}

}  // namespace wmtool
