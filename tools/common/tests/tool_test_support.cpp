/*
 * Makes the tests' inputs and runs tools on them. Glyph sets and clips come from seeded
 * generators, so the same arguments give the same bytes on each run. run_tool starts a program in
 * a child process with its output sent to files in a TempDir, waits for it, and reads the files
 * back before that folder is removed. Problems in the helpers that write files or start programs
 * are recorded as test failures rather than thrown.
 */
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "bmp.h"

namespace fs = std::filesystem;

namespace wmtooltest {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "wm_tool_test.XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder name
  // afterwards.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which would end the process
  // from a destructor.
  fs::remove_all(path_, ec);
}

glyphgen::BgraImage fixture_picture(int n, int width, int height) {
  glyphgen::BgraImage image(width, height);
  std::mt19937 rng(static_cast<uint32_t>(n) + 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.pixel(x, y);
      // One draw is shared by the three colour channels, which makes the pixel grey.
      p[0] = p[1] = p[2] = static_cast<uint8_t>(rng());
      p[3] = 255;
    }
  }
  return image;
}

void write_glyph_set(const std::string& folder, int frame_height, int count, const FixtureSizes& sizes) {
  fs::create_directories(folder);
  for (int n = 0; n < count; ++n) {
    const int width = n >= 49 ? sizes.wide_width : sizes.narrow_width;
    // The name must match what picture_path builds, for example wm_720p_0.bmp.
    write_bytes(folder + "/wm_" + std::to_string(frame_height) + "p_" + std::to_string(n) + ".bmp",
                glyphgen::encode_bmp32(fixture_picture(n, width, sizes.height)));
  }
}

std::vector<uint8_t> make_clip(int width, int height, int frames, uint32_t seed) {
  // The cast comes first so that the whole product is computed in size_t. A 4 x 4 frame takes 4 *
  // 4 * 3 / 2 = 24 bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3 / 2 * frames);
  std::mt19937 rng(seed);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) ADD_FAILURE() << "cannot write " << path;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool read_png(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Must be set between the two libpng calls and before PNG_IMAGE_SIZE, which depends on it: 5 x 3
  // pixels in this format need 45 bytes.
  image.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

std::vector<std::string> tool_lines(const std::string& err, const std::string& tool) {
  std::vector<std::string> lines;
  const std::string prefix = tool + ": ";
  size_t at = 0;
  while (at < err.size()) {
    // Without a final newline find returns npos, and min turns that into the end of the text, so
    // the last line is still kept.
    const size_t end = std::min(err.find('\n', at), err.size());
    if (err.compare(at, prefix.size(), prefix) == 0) lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
  TempDir capture;
  const std::string out_path = capture.file("out"), err_path = capture.file("err");
  ToolRun run;
  const pid_t pid = fork();
  // The child leaves only through execv or _exit. A normal return would run the destructor of
  // capture and delete the folder the parent is about to read.
  if (pid == 0) {
    if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr) ||
        chdir(folder.c_str()) != 0)
      _exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Runs after chdir, so a relative program path is looked up from folder; execv does not search
    // PATH. It returns only on failure, which then shows as status 127.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run " << program;
    return run;
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after waitpid, when the child has finished writing.
  const std::vector<uint8_t> out = read_bytes(out_path), err = read_bytes(err_path);
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  return run;
}

}  // namespace wmtooltest
