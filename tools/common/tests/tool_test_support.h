#pragma once

// Helpers of the tools' tests: temporary folders, small glyph sets and raw
// clips made in the test, and running a tool as a user would.

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace wmtooltest {

// A temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Picture sizes of a fixture glyph set: pictures 0 to 48 narrow, 49 to 82 wide.
struct FixtureSizes {
  int narrow_width = 4;
  int wide_width = 6;
  int height = 6;
};

// Picture n of a fixture set: opaque, its grey levels drawn from n, so that
// every character stamps differently.
glyphgen::BgraImage fixture_picture(int n, int width, int height);

// Writes pictures 0 .. count - 1 of a fixture set as the library reads them.
void write_glyph_set(const std::string& folder, int frame_height, int count = 83, const FixtureSizes& sizes = {});

// Frames of seeded noise, width x height x 3/2 bytes each.
std::vector<uint8_t> make_clip(int width, int height, int frames, uint32_t seed = 1);

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_bytes(const std::string& path);
bool exists(const std::string& path);
// Names of the files in a folder, sorted.
std::vector<std::string> list_folder(const std::string& folder);

// Reads an 8-bit RGB PNG; false when it is not one.
bool read_png(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb);

struct ToolRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};
// The lines of standard error that the tool itself wrote ("<tool>: ..."),
// without the library's log lines.
std::vector<std::string> tool_lines(const std::string& err, const std::string& tool);

// Runs a program with these arguments, in the given working folder.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& folder = ".");

}  // namespace wmtooltest
