/*
 * Turns the recording options into a list of output objects and finds any two that would land in
 * the same file. The caller asks same_file() first, then drives each output through open(),
 * title(), frame() and finish(), or abandon() once something has thrown OutputFailed. Text goes
 * through a buffered stream, pictures are written whole as their frame arrives, and animations
 * hold one frame back until its length is known. All of them write to a StagedFile, and its
 * commit() is the last step of a successful write. Several outputs keep references into the
 * RecordOptions, which must therefore outlive the list.
 */
#include "recorder/record_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "media/gif_writer.h"
#include "media/png_writer.h"
#include "media/staged_file.h"
#include "media/video_writer.h"
#include "picture/scale.h"
#include "picture/text_pixels.h"
#include "services/host.h"

namespace flackershow {
namespace {

namespace fs = std::filesystem;

// Leaves `interrupted` false, so the run ends with the plain output failure status rather than a
// signal's.
[[noreturn]] void fail(std::string message) { throw OutputFailed{std::move(message)}; }

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

// Stages `path`; a failure says `what` ("cannot write the GIF ") and why, and
// a stop signal during the wait for a FIFO's reader is the run interrupted.
void create_staged(StagedFile& staged, const std::string& path, const std::string& what) {
  std::string reason;
  if (staged.create(path, reason)) return;
  // Asked only after create() has failed. The `true` below marks the failure as interrupted, and
  // run_and_finish() then returns the signal's status instead of record_output_failed.
  if (staged.interrupted()) {
    throw OutputFailed{
        "interrupted while waiting for a reader of " + path + "; unfinished outputs removed", true};
  }
  fail(what + path + ": " + reason);
}

// Six digits are a minimum, not a limit: 7 gives frame-000007.png and 1234567 gives
// frame-1234567.png. The buffer holds the longest case: 6 characters, up to 20 digits, 4 more and
// the terminator make 31.
std::string frame_file_name(std::uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return name;
}

// Writes `page` as a PNG to `path` through `staged`, at 4:3 with `aspect`
// (scaled into `scaled`); with `folder`, only into that folder (the --out
// folder, which another user may not swap for a link during the run).
void write_page_png(StagedFile& staged, const std::string& path, const Page& page, bool aspect,
                    std::vector<std::uint8_t>& scaled, const FolderId* folder = nullptr) {
  create_staged(staged, path, "cannot write ");
  // The folder is compared by identity, after the staged file exists, so the check covers the
  // folder really written to and not just the same path. A file written in place skips it.
  if (folder && !staged.in_place() && staged.folder() != *folder) {
    staged.abandon();
    fail("cannot write " + path + ": its folder was replaced during the run, and is not written");
  }
  std::string error;
  bool written = false;
  if (aspect) {
    // scale() fills the whole buffer, so it must have its full size first. A caller that passes
    // the same vector again reuses the allocation.
    scaled.resize(std::size_t{aspect_width} * aspect_height);
    aspect_scale().scale(page, scaled.data());
    written = write_png(staged, IndexedImage{aspect_width, aspect_height, scaled, {}}, error);
  } else {
    written = write_png(staged, page, error);
  }
  if (!written) {
    // The explanation is taken before abandon() gives the staged file up.
    error = staged.explain(error);
    staged.abandon();
    fail(error);
  }
  if (!staged.commit(error)) fail("cannot write " + path + ": " + error);
}

// A text file through StagedFile; every failure names `what` and the path.
class TextFile {
 public:
  explicit TextFile(std::string what) : what_(std::move(what)) {}
  // Covers leaving by an exception as well. After a successful commit() the stream is already
  // null, so only the staged file's abandon() is called again.
  ~TextFile() { abandon(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void open(const std::string& path) {
    path_ = path;
    create_staged(staged_, path, "cannot write " + what_ + " to ");
    // A copy of the descriptor, which fclose closes.
    const int fd = fcntl(staged_.descriptor(), F_DUPFD_CLOEXEC, 3);
    // The reason is built from errno before fail_with() runs, so the clean-up there cannot change
    // it.
    if (fd < 0) fail_with(std::strerror(errno));
    file_ = fdopen(fd, "w");
    if (!file_) {
      // close() may overwrite errno, so the reason fdopen() left is kept first. The copied
      // descriptor has no stream to close it at this point, hence the explicit close.
      const int saved = errno;
      ::close(fd);
      fail_with(std::strerror(saved));
    }
    // A 64 KiB buffer, set before the first write because setvbuf() must precede other operations
    // on a stream. A refusal is ignored: only the buffering differs.
    static_cast<void>(std::setvbuf(file_, nullptr, _IOFBF, 1 << 16));
  }
  // Null before open() and after commit() or abandon(), so writes belong between them.
  std::FILE* get() const { return file_; }
  // After a failed write to get().
  [[noreturn]] void write_failed() { fail_with(write_reason(errno, path_)); }
  void commit() {
    // The member is cleared before fclose(), which ends the stream even when it fails. Otherwise
    // fail_with() would reach abandon() and close the same stream twice.
    std::FILE* file = file_;
    file_ = nullptr;
    // Buffered text may reach the system only here, so a full disk can first show up at this call.
    // It has to succeed before the staged file is committed, or a cut-off text would take the
    // final name.
    if (std::fclose(file) != 0) fail_with(write_reason(errno, path_));
    std::string reason;
    if (!staged_.commit(reason)) fail_with(reason);
  }
  void abandon() noexcept {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    staged_.abandon();
  }

 private:
  // Cleans up before throwing, so a caller never sees a half-open TextFile after a failure.
  [[noreturn]] void fail_with(const std::string& reason) {
    abandon();
    fail("cannot write " + what_ + " to " + path_ + ": " + reason);
  }

  std::string what_, path_;
  StagedFile staged_;
  std::FILE* file_ = nullptr;
};

class TraceOutput final : public Output {
 public:
  explicit TraceOutput(std::string path) : path_(std::move(path)) {}
  OutputName name() const override { return {"--trace", path_}; }
  bool every_frame() const override { return true; }

  void open() override {
    file_.open(path_);
    // These eleven columns must stay in step with the format string and arguments in frame().
    if (std::fputs("frame,tick,clock_seconds,burn_depth,burn_interval,next_burn_time,drop_row,"
                   "drop_shift,smoke_rise,sway_offset,key\n",
                   file_.get()) < 0) {
      file_.write_failed();
    }
  }

  void frame(const FrameShot& shot) override {
    const DemoState& demo = shot.demo;
    // The last column is the key as decimal byte values: one byte 27 prints as 27, bytes 0 and 72
    // print as 0+72. Any other length leaves the column empty.
    char key[16] = "";
    if (demo.key_text.length == 1) {
      std::snprintf(key, sizeof key, "%u", demo.key_text.bytes[0]);
    } else if (demo.key_text.length == 2) {
      std::snprintf(key, sizeof key, "%u+%u", demo.key_text.bytes[0], demo.key_text.bytes[1]);
    }
    // Seventeen significant digits are enough to read a double back exactly, and nine are enough
    // for a float.
    if (std::fprintf(file_.get(), "%llu,%u,%.17g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%s\n",
                     static_cast<unsigned long long>(shot.number), shot.tick,
                     shot.tick * seconds_per_tick, static_cast<double>(demo.burn_depth),
                     static_cast<double>(demo.burn_interval),
                     static_cast<double>(demo.next_burn_time), static_cast<double>(demo.drop_row),
                     static_cast<double>(demo.drop_shift), static_cast<double>(demo.smoke_rise),
                     static_cast<double>(demo.frame_sway.sway_offset), key) < 0) {
      file_.write_failed();
    }
  }

  void finish() override { file_.commit(); }
  void abandon() noexcept override { file_.abandon(); }

 private:
  std::string path_;
  TextFile file_{"the trace"};
};

class TitleOutput final : public Output {
 public:
  explicit TitleOutput(std::string path) : path_(std::move(path)) {}
  OutputName name() const override { return {"--title", path_}; }
  bool every_frame() const override { return false; }

  // Complete once written: it takes its name at once.
  void title(const Machine& machine) override {
    // Opened here and not in open(), so a run that never gets past the title page does not touch
    // this path.
    file_.open(path_);
    for (int row = 0; row < text_rows; ++row) {
      for (int column = 0; column < text_columns; ++column) {
        // Cells are stored row by row. Each one is written as its raw character byte, so every
        // line has text_columns bytes before its newline, trailing blanks included.
        if (std::fputc(machine.state.text[row * text_columns + column].character, file_.get()) ==
            EOF) {
          file_.write_failed();
        }
      }
      if (std::fputc('\n', file_.get()) == EOF) file_.write_failed();
    }
    file_.commit();
  }
  void abandon() noexcept override { file_.abandon(); }

 private:
  std::string path_;
  TextFile file_{"the title page"};
};

// DIR/frame-NNNNNN.png for every selected frame, each complete before the
// next frame.
class PictureOutput final : public Output {
 public:
  explicit PictureOutput(const RecordOptions& options) : options_(options) {}
  OutputName name() const override { return {"--out", options_.out_dir, &options_}; }
  bool every_frame() const override { return false; }

  // The folders this run makes are taken away again if it writes nothing.
  void open() override {
    std::string reason;
    // Fills made_ for abandon() and folder_ for the check in write_page_png(), so both are settled
    // before the first picture.
    if (!make_folders(options_.out_dir, made_, folder_, reason)) {
      fail("cannot create the folder " + options_.out_dir + ": " + reason);
    }
  }

  void frame(const FrameShot& shot) override {
    if (!shot.selected) return;
    const std::string path = (fs::path(options_.out_dir) / frame_file_name(shot.number)).string();
    write_page_png(staged_, path, shot.page, options_.aspect, scaled_, &folder_);
  }

  void abandon() noexcept override {
    // The unfinished picture goes before the folders, since a folder that still holds a file
    // cannot simply be removed.
    staged_.abandon();
    remove_made_folders(made_);
  }

 private:
  const RecordOptions& options_;
  StagedFile staged_;
  std::vector<std::string> made_;  // deepest first
  FolderId folder_;                // what --out named at the start
  // Kept between frames so the 4:3 buffer is allocated once.
  std::vector<std::uint8_t> scaled_;
};

// --title-png: the title page drawn with the 8 x 14 font, complete once
// written.
class TitlePictureOutput final : public Output {
 public:
  explicit TitlePictureOutput(const RecordOptions& options) : options_(options) {}
  OutputName name() const override { return {"--title-png", options_.title_png_path}; }
  bool every_frame() const override { return false; }

  void title(const Machine& machine) override {
    auto page = std::make_unique<Page>();
    draw_text_screen(machine.state.text, *page);
    std::vector<std::uint8_t> scaled;
    // No folder identity is passed, so the check against a replaced folder applies only to the
    // --out pictures.
    write_page_png(staged_, options_.title_png_path, *page, options_.aspect, scaled);
  }
  void abandon() noexcept override { staged_.abandon(); }

 private:
  const RecordOptions& options_;
  StagedFile staged_;
};

// The GIF and the video: an animation of the written frames (the title page
// first with --with-title), where a frame's length is known only once the next
// one comes, so one frame is kept pending. The last lasts one tick.
class SequenceOutput : public Output {
 public:
  SequenceOutput(const RecordOptions& options, std::string what, const std::string& path)
      : options_(options), what_(std::move(what)), path_(path) {}
  // Without --frames the animation takes the whole run; with it, only the selected frames.
  bool every_frame() const override { return options_.frames.empty(); }

  void open() override {
    create_staged(staged_, path_, "cannot write the " + what_ + " ");
    std::string error;
    // Allocated before any frame arrives, because title() and frame() copy into this page instead
    // of replacing it.
    pending_ = std::make_unique<Page>();
    if (!open_writer(staged_, error)) failed(error);
  }

  // With --with-title, the title page comes first, from tick 0 to the first
  // frame.
  void title(const Machine& machine) override {
    if (!options_.with_title) return;
    draw_text_screen(machine.state.text, *pending_);
    pending_elapsed_ = 0;
    has_pending_ = true;
  }

  void frame(const FrameShot& shot) override {
    if (!shot.selected && !every_frame()) return;
    // The new frame's start is the old one's end, so skipped frames lengthen the one before them.
    // With frames kept at ticks 10 and 14, the first lasts 4 ticks. This must come before the page
    // is overwritten below.
    if (has_pending_) add_pending(shot.elapsed);
    *pending_ = shot.page;
    pending_elapsed_ = shot.elapsed;
    has_pending_ = true;
  }

  void finish() override {
    // No later frame will fix the length, so an end is made up: a frame pending since tick 14 ends
    // at 15. If nothing is pending, the writer is finished without a frame.
    if (has_pending_) add_pending(pending_elapsed_ + 1);
    std::string error;
    // The writer completes its data first, and only then is the staged file committed under its
    // own name.
    if (!finish_writer(error)) failed(error);
    if (!staged_.commit(error)) fail("cannot write the " + what_ + " " + path_ + ": " + error);
  }

  void abandon() noexcept override {
    // The writer goes before the file it was opened on.
    abandon_writer();
    staged_.abandon();
  }

 protected:
  // The hooks return false with `error` set on failure. This class turns that into OutputFailed,
  // so a derived class need not clean up after itself.
  virtual bool open_writer(const StagedFile& staged, std::string& error) = 0;
  // The pending page, lasting from `elapsed` to `next_elapsed` ticks of the run.
  virtual bool add_frame(const Page& page, std::uint64_t elapsed, std::uint64_t next_elapsed,
                         std::string& error) = 0;
  virtual bool finish_writer(std::string& error) = 0;
  virtual void abandon_writer() noexcept = 0;

  const RecordOptions& options_;

 private:
  [[noreturn]] void failed(const std::string& error) {
    // Composed first, while staged_ has not yet been abandoned.
    std::string message = staged_.explain(error);
    abandon();
    fail(message);
  }

  // Leaves has_pending_ set: frame() refills the page straight afterwards, and finish() is the
  // last use.
  void add_pending(std::uint64_t next_elapsed) {
    std::string error;
    if (!add_frame(*pending_, pending_elapsed_, next_elapsed, error)) failed(error);
  }

  std::string what_;
  // A reference to the string in the options, not a copy.
  const std::string& path_;
  StagedFile staged_;
  std::unique_ptr<Page> pending_;
  bool has_pending_ = false;
  std::uint64_t pending_elapsed_ = 0;
};

class GifOutput final : public SequenceOutput {
 public:
  explicit GifOutput(const RecordOptions& options)
      : SequenceOutput(options, "GIF", options.gif_path) {}
  OutputName name() const override { return {"--gif", options_.gif_path}; }

 private:
  bool open_writer(const StagedFile& staged, std::string& error) override {
    gif_ = std::make_unique<GifWriter>();
    return options_.aspect ? gif_->open(staged, aspect_scale(), error) : gif_->open(staged, error);
  }

  // Centiseconds by cumulative rounding of the ticks since the first frame,
  // so that 18.2 frames a second come out as 5, 6, 5, 6, ...
  bool add_frame(const Page& page, std::uint64_t elapsed, std::uint64_t next_elapsed,
                 std::string& error) override {
    // The first frame added sets the zero point. With the title page that is tick 0, otherwise the
    // first kept frame's tick.
    if (!started_) {
      origin_ = elapsed;
      started_ = true;
    }
    // Each time is rounded from the origin, not each delay, so errors do not add up. At 18.2 ticks
    // a second, ticks 1 to 4 fall at 5.49, 10.99, 16.48 and 21.98, rounded to 5, 11, 16 and 22,
    // which gives delays of 5, 6, 5 and 6.
    auto centiseconds = [&](std::uint64_t at) {
      return std::llround(static_cast<double>(at - origin_) * 100.0 / ticks_per_second);
    };
    const auto delay = static_cast<int>(centiseconds(next_elapsed) - centiseconds(elapsed));
    return gif_->add_frame(page, delay, error);
  }

  bool finish_writer(std::string& error) override { return gif_->finish(error); }
  void abandon_writer() noexcept override { gif_.reset(); }

  std::unique_ptr<GifWriter> gif_;
  bool started_ = false;
  std::uint64_t origin_ = 0;
};

// --video: each frame lasts the ticks until the next.
class VideoOutput final : public SequenceOutput {
 public:
  explicit VideoOutput(const RecordOptions& options)
      : SequenceOutput(options, "video", options.video_path) {}
  OutputName name() const override { return {"--video", options_.video_path}; }

 private:
  bool open_writer(const StagedFile& staged, std::string& error) override {
    // The path must already be known to map to a video format: value() throws
    // std::bad_optional_access otherwise, which is not an OutputFailed.
    return video_.open(staged, video_format_for(options_.video_path).value(),
                       options_.video_height.value_or(video_default_height), error);
  }

  bool add_frame(const Page& page, std::uint64_t elapsed, std::uint64_t next_elapsed,
                 std::string& error) override {
    // At least one tick, so no frame has zero length: 10 to 14 gives 4, 10 to 10 gives 1. The
    // difference is unsigned, so `next_elapsed` must not be below `elapsed`.
    const auto ticks =
        static_cast<std::int64_t>(std::max<std::uint64_t>(1, next_elapsed - elapsed));
    return video_.add_frame(page, ticks, error);
  }

  bool finish_writer(std::string& error) override { return video_.finish(error); }
  void abandon_writer() noexcept override { video_.abandon(); }

  VideoWriter video_;
};

// A file as the same-file check sees it: its device and inode when it exists,
// its absolute path with links followed in any case.
struct FileId {
  bool exists = false;
  // Device and inode mean something only when `exists` is true.
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
};

FileId identify(const std::string& path) {
  FileId id;
  std::error_code error;
  // Made absolute first, so that a bare file name has a parent folder to resolve link targets
  // against.
  fs::path at = fs::absolute(path, error);
  // Links that lead nowhere yet, to the file they would create.
  for (int hops = 0; hops < 40 && fs::is_symlink(at, error) && !fs::exists(at, error); ++hops) {
    // A relative target counts from the link's own folder: /a/x.gif pointing to ../b.gif becomes
    // /a/../b.gif, which is tidied below. The limit of 40 hops ends a cycle of links.
    const fs::path next = fs::read_symlink(at, error);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  // Resolves the part of the path that exists and only normalises the rest, so files not yet
  // created can be compared too. If that fails, the path is tidied as text alone.
  fs::path real = fs::weakly_canonical(at, error);
  if (error) real = at.lexically_normal();
  if (!real.has_filename() && real != real.root_path()) real = real.parent_path();  // "dir/"
  id.path = real.string();
  struct stat status {};
  // stat() follows links, so a link and its target get the same device and inode. The path is
  // carried over because the picture check needs it for existing files too.
  if (stat(path.c_str(), &status) == 0) id = {true, status.st_dev, status.st_ino, id.path};
  return id;
}

bool same(const FileId& a, const FileId& b) {
  // Catches hard links, whose paths differ. When either file is absent there is no inode to
  // compare, so the resolved paths decide.
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

bool null_device(const FileId& id) {
  // Looked up once, on the first call. Outputs sent there cannot overwrite each other, so
  // same_file() lets several share it.
  static const FileId null = identify("/dev/null");
  return id.exists && null.exists && same(id, null);
}

// The frame whose picture is called `name`, if it is one.
std::optional<std::uint64_t> frame_of_file_name(const std::string& name) {
  if (!name.starts_with("frame-") || !name.ends_with(".png")) return {};
  // The prefix has 6 characters and the suffix 4, and they cannot overlap, so the name has at
  // least 10 and the subtraction cannot wrap.
  const std::string digits = name.substr(6, name.size() - 10);
  // Fifteen digits always fit in 64 bits, so std::stoull() below cannot throw.
  if (digits.empty() || digits.size() > 15 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return {};
  }
  const std::uint64_t frame = std::stoull(digits);
  // Only the exact spelling the recorder would write counts: frame-7.png reads as 7, but frame 7
  // is called frame-000007.png, so it is rejected.
  if (frame_file_name(frame) != name) return {};
  return frame;
}

// A picture among `files`: the same file as DIR/frame-N.png for a frame N
// that `frames.frames_in` selects, by name or, for files already there, as
// the system sees them.
std::optional<std::string> clash_with_pictures(const OutputName& frames,
                                               std::span<const OutputName> files) {
  // Requires an OutputName with frames_in set; same_file() passes only those.
  const RecordOptions& options = *frames.frames_in;
  if (options.frames.empty()) return {};
  const FileId folder = identify(frames.path);
  const std::string where = " in --out " + in_quotes(frames.path);
  for (const OutputName& file : files) {
    const FileId id = identify(file.path);
    if (same(id, folder)) return file.option + " " + in_quotes(file.path) + " is the --out folder";
    const fs::path real = id.path;
    // First pass, by name: finds a clash with a picture that does not exist yet, such as a GIF
    // path of DIR/frame-000003.png when frame 3 is selected.
    auto frame = frame_of_file_name(real.filename().string());
    if (frame && options.selected(*frame) && same(identify(real.parent_path().string()), folder)) {
      return file.option + " " + in_quotes(file.path) + " is the picture of frame " +
             std::to_string(*frame) + where;
    }
  }
  if (!folder.exists) return {};
  std::error_code error;
  // Second pass, over pictures already there: one may be a link to another output's file under an
  // unrelated name, which the first pass cannot see. If the folder cannot be opened, the iterator
  // starts at its end and the loop does nothing.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path, error)) {
    auto frame = frame_of_file_name(entry.path().filename().string());
    if (!frame || !options.selected(*frame)) continue;
    const FileId picture = identify(entry.path().string());
    for (const OutputName& file : files) {
      if (same(identify(file.path), picture)) {
        return file.option + " " + in_quotes(file.path) + " is the picture of frame " +
               std::to_string(*frame) + where;
      }
    }
  }
  return {};
}

}  // namespace

// The list order is also the order in which outputs are opened, fed and finished.
Outputs make_outputs(const RecordOptions& options) {
  Outputs outputs;
  if (!options.title_path.empty())
    outputs.push_back(std::make_unique<TitleOutput>(options.title_path));
  if (!options.trace_path.empty())
    outputs.push_back(std::make_unique<TraceOutput>(options.trace_path));
  // The frame selection alone asks for pictures; the same selection also limits the GIF and the
  // video.
  if (!options.frames.empty()) outputs.push_back(std::make_unique<PictureOutput>(options));
  if (!options.gif_path.empty()) outputs.push_back(std::make_unique<GifOutput>(options));
  if (!options.video_path.empty()) outputs.push_back(std::make_unique<VideoOutput>(options));
  if (!options.title_png_path.empty()) {
    outputs.push_back(std::make_unique<TitlePictureOutput>(options));
  }
  return outputs;
}

std::optional<std::string> same_file(std::span<const std::unique_ptr<Output>> outputs) {
  // Folders are kept apart because their path is not itself a file written: they clash through the
  // pictures inside them.
  std::vector<OutputName> files, folders;
  for (const auto& output : outputs) {
    OutputName name = output->name();
    (name.frames_in ? folders : files).push_back(std::move(name));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileId a = identify(files[i].path);
    // Starting at i + 1 compares each pair once and never a file with itself.
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const FileId b = identify(files[j].path);
      if (same(a, b) && !null_device(a)) {
        return files[i].option + " " + in_quotes(files[i].path) + " and " + files[j].option + " " +
               in_quotes(files[j].path) + " name the same file";
      }
    }
  }
  // Reached only when no two plain files clash; the first clash found is the one reported.
  for (const OutputName& folder : folders) {
    if (auto clash = clash_with_pictures(folder, files)) return clash;
  }
  return {};
}

}  // namespace flackershow
