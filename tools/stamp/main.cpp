// wm_stamp: runs the watermark library over raw YUV420SP frames, as the
// recorder's camera software would, and writes the stamped frames and PNG
// pictures of chosen ones.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli.h"
#include "glyph_folder.h"
#include "png_file.h"
#include "stamp_clip.h"

namespace {

using wmtool::Failure;
using wmtool::UsageError;

// Printed with fputs and not as a format, so a percent sign needs no doubling here.
const char kUsage[] =
    "usage: wm_stamp --in FILE --size WIDTHxHEIGHT --glyphs FOLDER [options]\n"
    "Stamps raw YUV420SP frames (one frame or a clip of consecutive frames) with\n"
    "the watermark library's own calls: initialwaterMark, waterMarkSetMultiple,\n"
    "doWaterMarkMultiple once per frame, releaseWaterMark.\n"
    "\n"
    "  --in FILE            raw frames, width x height x 3/2 bytes each\n"
    "  --size WxH           frame size, even sides up to 8192\n"
    "  --format nv12|nv21   chroma order of the input (default nv12). The library\n"
    "                       writes a glyph's Cb to even bytes, that is for NV12; on\n"
    "                       NV21 a coloured glyph shows Cb and Cr exchanged, while\n"
    "                       white, grey and black glyphs look the same\n"
    "  --glyphs FOLDER      folder with wm_<height>p_0.bmp .. wm_<height>p_82.bmp\n"
    "  --config TEXT        regions as the recorder passes them to waterMarkSetMultiple:\n"
    "                       x,y,switch then x,y,text per fixed text (default 32,32,1)\n"
    "  --text TEXT          a fixed live text for every frame\n"
    "  --clock START        a clock as live text, \"YYYY/MM/DD HH:MM:SS\", advancing\n"
    "                       with the frame rate (the default: 2026/01/01 00:00:00)\n"
    "  --fps N              frame rate of the clock (default 30)\n"
    "  --adaptive           brightness-adaptive blending (watermark_blending_ajust_\n"
    "                       brightness with a state per region) instead of plain\n"
    "  --scale S            multiply the configured positions by S (frame mode 0);\n"
    "                       without it positions are used as they are (mode 1)\n"
    "  --out FILE           the stamped frames (default: none, only pictures)\n"
    "  --png-every N        a PNG picture of every N-th frame, from frame 0\n"
    "  --png-frame K        a PNG picture of frame K (counted from 0); repeatable\n"
    "  --png-prefix PATH    pictures are PATH-<frame>.png (default: stamped)\n"
    "  --help               this text\n";

// What parse returns has been checked to name an input, a frame size, a glyph folder and at least
// one kind of output. Whether the files and numbers suit each other is left to stamp.
struct Options {
  std::string in, out, glyphs, png_prefix = "stamped";
  long width = 0, height = 0;
  wmtool::ChromaOrder order = wmtool::ChromaOrder::kNv12;
  std::string config = "32,32,1";
  std::string fixed_text;
  // Kept apart from the text, so that an empty fixed text would not be taken for the clock.
  bool fixed = false;
  std::time_t clock_start = 0;
  double fps = 30;
  bool adaptive = false;
  // parse sets only the mode and the scale; stamp adds the frame size to its own copy.
  wmstamp::Placement placement;
  long png_every = 0;
  std::set<long> png_frames;
};

// Later options replace earlier ones, except --png-frame, which collects. --text and --clock each
// set the choice of live text, so the last of the two decides.
Options parse(int argc, char** argv) {
  Options o;
  wmstamp::parse_clock("2026/01/01 00:00:00", &o.clock_start);
  bool have_size = false;
  wmtool::ArgReader args(argc, argv);
  while (args.more()) {
    const std::string arg = args.next();
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      // Leaves from inside the parser, before the checks for required options; no file has been
      // opened at this point.
      std::exit(0);
    } else if (arg == "--in") {
      o.in = args.value(arg);
    } else if (arg == "--out") {
      o.out = args.value(arg);
    } else if (arg == "--glyphs") {
      o.glyphs = args.value(arg);
    } else if (arg == "--size") {
      const std::string v = args.value(arg);
      if (!wmtool::parse_frame_size(v, &o.width, &o.height))
        throw UsageError("--size takes WIDTHxHEIGHT, such as 1280x720, not \"" + v + "\"");
      have_size = true;
    } else if (arg == "--format") {
      const std::string v = args.value(arg);
      if (v == "nv12")
        o.order = wmtool::ChromaOrder::kNv12;
      else if (v == "nv21")
        o.order = wmtool::ChromaOrder::kNv21;
      else
        throw UsageError("--format takes nv12 or nv21, not \"" + v + "\"");
    } else if (arg == "--config") {
      o.config = args.value(arg);
    } else if (arg == "--text") {
      o.fixed_text = args.value(arg);
      o.fixed = true;
    } else if (arg == "--clock") {
      const std::string v = args.value(arg);
      if (!wmstamp::parse_clock(v, &o.clock_start))
        throw UsageError("--clock takes a date and time as \"YYYY/MM/DD HH:MM:SS\", not \"" + v + "\"");
      o.fixed = false;
    } else if (arg == "--fps") {
      o.fps = args.number(arg, 0.001, 1000);
    } else if (arg == "--adaptive") {
      o.adaptive = true;
    } else if (arg == "--scale") {
      // A scale has effect only in mode 0, so giving one switches the mode as well.
      o.placement.mode = 0;
      o.placement.scale = static_cast<float>(args.number(arg, 0, 100));
    } else if (arg == "--png-every") {
      o.png_every = args.integer(arg, 1, 1000000000);
    } else if (arg == "--png-frame") {
      o.png_frames.insert(args.integer(arg, 0, 1000000000));
    } else if (arg == "--png-prefix") {
      o.png_prefix = args.value(arg);
    } else {
      throw UsageError("unknown option \"" + arg + "\"");
    }
  }
  if (o.in.empty()) throw UsageError("--in is required");
  if (!have_size) throw UsageError("--size is required");
  if (o.glyphs.empty()) throw UsageError("--glyphs is required");
  if (o.out.empty() && o.png_every == 0 && o.png_frames.empty())
    throw UsageError("nothing to write: give --out, --png-every or --png-frame");
  return o;
}

// Drops the result of fclose, which is enough for the input and for an output being given up.
// stamp closes a finished output itself in order to see the error. unique_ptr does not call this
// for a null pointer.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Files being written: removed again unless the whole run succeeds.
class Outputs {
 public:
  // Runs on a normal return and while an exception unwinds. Removing a path that was never created
  // just fails, and that result is ignored.
  ~Outputs() {
    for (const std::string& path : written_) std::remove(path.c_str());
  }
  void add(const std::string& path) { written_.push_back(path); }
  // Only forgets the paths and leaves the files alone, so it has to follow the last step that can
  // fail.
  void keep() { written_.clear(); }

 private:
  std::vector<std::string> written_;
};

// Checks the size, the input, the glyphs, the regions and the picture numbers before it creates
// any output. It then reads, draws and writes one frame at a time, so memory use does not grow
// with the frame data. Every failure throws, and the destructors close and remove what was begun.
int stamp(const Options& o) {
  const std::string size_problem = wmstamp::frame_size_problem(o.width, o.height);
  if (!size_problem.empty()) throw Failure(size_problem);
  // Narrowed only after frame_size_problem has accepted both values.
  const int width = static_cast<int>(o.width), height = static_cast<int>(o.height);

  File in(std::fopen(o.in.c_str(), "rb"));
  struct stat st {};
  // Asks the open stream and not the path, so the size belongs to the very file that is read
  // below.
  if (!in || fstat(fileno(in.get()), &st) != 0) throw Failure("cannot read " + o.in + ": " + std::strerror(errno));
  // A frame of 1280x720 takes 1280 * 720 * 3 / 2 = 1382400 bytes.
  const long frames = wmstamp::whole_frames(o.in, static_cast<uint64_t>(st.st_size), width, height);

  wmtool::CtrlPtr ctrl = wmtool::load_complete_glyph_set(o.glyphs, height);
  if (waterMarkSetMultiple(ctrl.get(), o.config.c_str()) != 0) throw Failure("waterMarkSetMultiple failed");
  wmstamp::Placement placement = o.placement;
  placement.width = width;
  placement.height = height;
  // The clock is computed from the start time, the frame number and the rate, so it follows the
  // clip and not the time at which the tool runs.
  auto live_text = [&](long frame) {
    return o.fixed ? o.fixed_text : wmstamp::clock_text(o.clock_start, frame, o.fps);
  };
  // Warnings do not stop the run. They are based on the live text of frame 0 alone.
  for (const std::string& w : wmstamp::check_configuration(o.config, *ctrl, placement, live_text(0)))
    std::fprintf(stderr, "wm_stamp: warning: %s\n", w.c_str());
  // Frames count from 0, so a clip of 30 frames accepts 29 at most.
  for (long k : o.png_frames)
    if (k >= frames)
      throw Failure("--png-frame " + std::to_string(k) + " is past the clip's " + std::to_string(frames) + " frames");

  // Declared before out on purpose to be destroyed after it: on a failure the file is closed first
  // and then removed.
  Outputs outputs;
  File out;
  std::string partial;
  if (!o.out.empty()) {
    // Written beside the result and renamed into place only when whole.
    partial = o.out + ".partial";
    out.reset(std::fopen(partial.c_str(), "wb"));
    if (!out) throw Failure("cannot create " + partial + ": " + std::strerror(errno));
    // Added only once the file is open, so a path that could not be opened is not removed.
    outputs.add(partial);
  }

  wmtool::Yuv420spFrame frame(width, height);
  // Lives outside the loop, so that the state it keeps per region carries over from one frame to
  // the next.
  wmstamp::AdaptiveStamper adaptive;
  std::vector<std::string> pictures;
  wmtool::Progress progress("wm_stamp", frames, "frames");
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < frames; ++k) {
    // The frame count came from the size at opening, so a short read means that the file shrank or
    // could not be read.
    if (std::fread(frame.y.data(), 1, frame.y.size(), in.get()) != frame.y.size() ||
        std::fread(frame.uv.data(), 1, frame.uv.size(), in.get()) != frame.uv.size())
      throw Failure("cannot read frame " + std::to_string(k) + " of " + o.in);
    const std::string text = live_text(k);
    if (o.adaptive) {
      adaptive.draw(frame, *ctrl, placement, text.c_str());
    } else {
      wm_frame record{};
      // The record points into the frame's own buffers, so the library draws in place and the
      // frame written below is the stamped one.
      record.y_plane = frame.y.data();
      record.uv_plane = frame.uv.data();
      record.width = width;
      record.height = height;
      record.mode = placement.mode;
      record.scale = placement.scale;
      if (doWaterMarkMultiple(&record, ctrl.get(), text.c_str()) != 0)
        throw Failure("doWaterMarkMultiple refused frame " + std::to_string(k));
    }
    // The chroma bytes go out in the order in which they came in; --format affects only the
    // pictures.
    if (out && (std::fwrite(frame.y.data(), 1, frame.y.size(), out.get()) != frame.y.size() ||
                std::fwrite(frame.uv.data(), 1, frame.uv.size(), out.get()) != frame.uv.size()))
      throw Failure("cannot write " + partial + ": " + std::strerror(errno));
    // A frame chosen by both options is written once. The test for 0 also keeps the remainder from
    // dividing by zero.
    if ((o.png_every > 0 && k % o.png_every == 0) || o.png_frames.count(k)) {
      char suffix[32];
      // Pads to four digits and grows beyond: frame 7 gives -0007.png and frame 12345 gives
      // -12345.png.
      std::snprintf(suffix, sizeof suffix, "-%04ld.png", k);
      const std::string path = o.png_prefix + suffix;
      // Added before the write, so that a half-written picture is removed too.
      outputs.add(path);
      std::string error;
      if (!wmtool::write_png(path, wmtool::yuv420sp_to_rgb(frame, o.order), &error)) throw Failure(error);
      pictures.push_back(path);
    }
    progress.update(k + 1);
  }
  progress.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (out) {
    // fclose writes out what is still buffered, so a full disk may show only here. The pointer is
    // released first because the stream is gone even when fclose fails and must not be closed
    // twice.
    if (std::fclose(out.release()) != 0) throw Failure("cannot finish " + partial + ": " + std::strerror(errno));
    if (std::rename(partial.c_str(), o.out.c_str()) != 0)
      throw Failure("cannot rename " + partial + " to " + o.out + ": " + std::strerror(errno));
  }
  outputs.keep();
  // Ownership is given up in the same step, so that the smart pointer does not free the handle
  // again.
  releaseWaterMark(ctrl.release());

  std::printf("wm_stamp: %ld frames of %dx%d in %.2f s, %.1f frames per second (%s blending)\n", frames, width, height,
              seconds, seconds > 0 ? frames / seconds : 0.0, o.adaptive ? "adaptive" : "plain");
  if (!o.out.empty()) std::printf("wm_stamp: stamped frames: %s\n", o.out.c_str());
  for (const std::string& p : pictures) std::printf("wm_stamp: picture: %s\n", p.c_str());
  return 0;
}

}  // namespace

// Parsing happens inside the callback, so its UsageError reaches run_main just as a Failure from
// stamp does.
int main(int argc, char** argv) {
  return wmtool::run_main("wm_stamp", [&] { return stamp(parse(argc, argv)); });
}
