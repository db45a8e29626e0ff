#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wmtool {

// A command line the tool cannot make sense of: exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Input the tool cannot work with: exit status 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs a tool's body and turns its exceptions into one line on standard
// error, "<tool>: <reason>", and the exit status.
int run_main(const char* tool, const std::function<int()>& body);

// Walks "--name value" command lines.
class ArgReader {
 public:
  ArgReader(int argc, char** argv) : args_(argv + 1, argv + argc) {}
  bool more() const { return next_ < args_.size(); }
  const std::string& next() { return args_[next_++]; }
  // The word after the option just read.
  std::string value(const std::string& option);
  long integer(const std::string& option, long min, long max);
  double number(const std::string& option, double min, double max);

 private:
  std::vector<std::string> args_;
  size_t next_ = 0;
};

// "1280x720"; false for anything else. Zero and odd sides parse: they are
// for the caller to judge.
bool parse_frame_size(const std::string& text, long* width, long* height);

// "[#######.............] 12/30 frames" in `columns` bar cells.
std::string progress_line(long done, long total, const char* unit, int columns);

// Shows a progress bar on standard error once the work has taken a second,
// redrawn at most ten times a second.
class Progress {
 public:
  Progress(const char* tool, long total, const char* unit);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void update(long done);
  // Ends the bar's line if one was drawn.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  const char* tool_;
  long total_;
  const char* unit_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_{};
  bool shown_ = false;
};

}  // namespace wmtool
