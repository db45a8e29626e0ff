/*
 * Encodes an RgbImage as a PNG file with libpng. write_png opens the file and creates a PngWriter,
 * then write_rows encodes through both, and their owners release them on the failure returns.
 * Errors inside libpng come back as a false result, which write_png turns into a message with the
 * path.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace wmtool {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Owns the libpng write and info structures.
class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_) info_ = png_create_info_struct(png_);
  }
  // Also runs after a half-finished constructor: libpng ignores a null png_, and a missing info_
  // is passed as null.
  ~PngWriter() { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// libpng reports errors by longjmp; nothing with a destructor lives in here.
bool write_rows(png_structp png, png_infop info, std::FILE* file, const RgbImage& image) {
  // Returns 0 on the direct call and nonzero when libpng jumps back here, so an error in the calls
  // below ends in false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, image.pixel(0, y));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const RgbImage& image, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = "cannot create " + path;
    return false;
  }
  PngWriter writer;
  if (!writer.ok() || !write_rows(writer.png(), writer.info(), file.get(), image)) {
    *error = "cannot encode " + path;
    return false;
  }
  // release() keeps FileCloser from closing the file twice. The result matters because buffered
  // bytes may only reach the disk now.
  if (std::fclose(file.release()) != 0) {
    *error = "cannot finish " + path;
    return false;
  }
  return true;
}

}  // namespace wmtool
