/*
 * Loads glyph sets through the library and explains a load that stopped early. load_glyph_set
 * accepts a partial set and records why it ended; load_complete_glyph_set builds on it and turns a
 * shortfall into a Failure.
 */
#include "glyph_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli.h"
#include "wm_internal.h"

namespace wmtool {

std::string picture_path(const std::string& folder, int frame_height, int n) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "wm_" + std::to_string(frame_height) + "p_" + std::to_string(n) + ".bmp";
}

LoadedSet load_glyph_set(const std::string& folder, int frame_height) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    throw Failure("cannot open the glyph folder " + folder + ": " +
                  (error ? error.message() : std::string("not a folder")));
  }
  LoadedSet set;
  set.ctrl.reset(wm_initial_from(folder.c_str(), frame_height));
  // The count is also the index of the first picture not loaded: after 49 pictures, 0 to 48 are
  // present and 49 is the one to ask about.
  set.loaded = set.ctrl ? set.ctrl->pictures.picture_number : 0;
  if (set.loaded < WM_PICTURE_COUNT) {
    // Ask the library's reader again, for the reason it gives.
    const std::string path = picture_path(folder, frame_height, set.loaded);
    wm_picture picture{};
    const char* reason = "out of memory";
    if (wm_read_picture(path.c_str(), set.loaded, &picture, &reason) == WM_PICTURE_READ) {
      // The second read serves only to learn the reason, so a picture it does deliver is freed
      // here.
      wm_free_picture(&picture);
      reason = "read on a second try";
    }
    set.stop_reason = reason;
  }
  return set;
}

CtrlPtr load_complete_glyph_set(const std::string& folder, int frame_height) {
  LoadedSet set = load_glyph_set(folder, frame_height);
  // Zero also satisfies the test below, so it has to be checked first to get its own message.
  if (set.loaded == 0)
    throw Failure("no glyph set for " + std::to_string(frame_height) + "-line frames in " + folder + ": " +
                  picture_path(folder, frame_height, 0) + ": " + set.stop_reason);
  if (set.loaded < WM_PICTURE_COUNT)
    throw Failure("incomplete glyph set in " + folder + ": " + std::to_string(set.loaded) + " of 83 pictures loaded, " +
                  picture_path(folder, frame_height, set.loaded) + ": " + set.stop_reason);
  // The move is needed because ctrl is a member of a local, which return does not move by itself,
  // and a unique_ptr cannot be copied.
  return std::move(set.ctrl);
}

}  // namespace wmtool
