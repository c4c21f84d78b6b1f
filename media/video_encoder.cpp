#include "media/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "picture/page_diff.h"
#include "picture/scale.h"

namespace flackershow {
namespace {

constexpr AVRational tick_base{static_cast<int>(tick_numerator),
                               static_cast<int>(tick_denominator)};
// 18.2 frames a second, the animation's own pace.
constexpr AVRational frame_rate{static_cast<int>(tick_denominator),
                                static_cast<int>(tick_numerator)};

// FFmpeg's libraries report through a log; the writer prints nothing and
// keeps the last error line, to name the cause of a failure.
std::mutex log_mutex;
char last_log[256];

void on_log(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[sizeof last_log];
  std::vsnprintf(line, sizeof line, format, args);
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  const std::lock_guard<std::mutex> lock(log_mutex);
  std::memcpy(last_log, line, n + 1);
}

void take_over_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(on_log); });
}

void clear_log() {
  const std::lock_guard<std::mutex> lock(log_mutex);
  last_log[0] = '\0';
}

// FFmpeg's words for an error code (for a system error, the system's
// reason), with the libraries' last error line when it says more.
std::string av_cause(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, text, sizeof text);
  std::string cause = text;
  const std::lock_guard<std::mutex> lock(log_mutex);
  if (last_log[0] != '\0' && cause.find(last_log) == std::string::npos) {
    cause += std::string(" (") + last_log + ")";
  }
  return cause;
}

// The palette as Y'CbCr, in the limited range that players expect, with the
// matrix they assume for the size (BT.709 from 720 rows, else BT.601); the
// chroma in sixteenths, so that four pixels' mean, their shared sample, is
// rounded once.
struct YuvPalette {
  std::uint8_t luma[16];
  int blue16[16], red16[16];
};

YuvPalette yuv_palette(bool bt709) {
  const double kr = bt709 ? 0.2126 : 0.299;
  const double kb = bt709 ? 0.0722 : 0.114;
  YuvPalette out{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const double r = palette[i].r / 255.0;
    const double g = palette[i].g / 255.0;
    const double b = palette[i].b / 255.0;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    out.luma[i] = static_cast<std::uint8_t>(std::lround(16 + 219 * y));
    out.blue16[i] = static_cast<int>(std::lround(16 * (128 + 224 * (b - y) / (2 * (1 - kb)))));
    out.red16[i] = static_cast<int>(std::lround(16 * (128 + 224 * (r - y) / (2 * (1 - kr)))));
  }
  return out;
}

// A rectangle grown outwards to even edges, so that it covers whole 2 x 2
// chroma samples.
Rect even_rect(const Rect& r) {
  if (r.empty()) return r;
  const int x0 = r.x & ~1;
  const int y0 = r.y & ~1;
  const int x1 = (r.x + r.w + 1) & ~1;
  const int y1 = (r.y + r.h + 1) & ~1;
  return {x0, y0, x1 - x0, y1 - y0};
}

// Encoder settings, each frame a keyframe every 10 s.
//
// H.264: x264's veryfast preset tuned for flat, sharp-edged pictures. Its
// macroblock tree carries the quality of the still parts from frame to frame
// (a third smaller than without), so the quality asked for can be modest and
// still decodes above 45 dB. No B-frames: deciding where they go costs a
// sixth of the time, for a file a seventh smaller. A still picture leaves
// little work per frame: more than four frame threads mostly wait on each
// other and on the rest of a busy machine (slower, measured, at eight and
// fifteen), and the lookahead, which scans every frame whole, is split
// across as many.
//
// VP9: libvpx's real-time mode with its screen-content tools, frame rows
// coded in parallel.
struct CodecChoice {
  const char* encoder;
  const char* container;
  std::vector<std::pair<std::string, std::string>> options;
};

CodecChoice codec_choice(VideoFormat format) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::string threads = std::to_string(std::min(4u, cores));
  if (format == VideoFormat::mp4) {
    return {"libx264",
            "mp4",
            {{"preset", "veryfast"},
             {"tune", "animation"},
             {"crf", "22"},
             {"threads", threads},
             {"x264-params", "lookahead-threads=" + threads + ":bframes=0"}}};
  }
  return {"libvpx-vp9",
          "webm",
          {{"threads", std::to_string(std::min(8u, cores))},
           {"deadline", "realtime"},
           {"cpu-used", "8"},
           {"crf", "24"},
           {"row-mt", "1"},
           {"tile-columns", "2"},
           {"tune-content", "screen"}}};
}

}  // namespace

// VideoWriter's work over FFmpeg's libraries.
class FfmpegVideo final : public VideoEncoder {
 public:
  FfmpegVideo() = default;
  FfmpegVideo(const FfmpegVideo&) = delete;
  FfmpegVideo& operator=(const FfmpegVideo&) = delete;
  ~FfmpegVideo() override;

  bool open(const std::string& path, int height, std::string& error) override;
  bool open_descriptor(int fd, bool in_place, const std::string& path, VideoFormat format,
                       int height, std::string& error) override;
  bool add_frame(const Page& page, std::int64_t ticks, std::string& error) override;
  bool finish(std::string& error) override;
  void abandon() override;
  bool is_open() const override;
  std::int64_t frames() const override;
  std::int64_t ticks() const override;

 private:
  struct Encoder;
  bool fail(const std::string& cause, std::string& error);
  // `url` and `regular` as Encoder::start takes them; empty: the file `path`.
  bool start(const std::string& path, const std::string& url, bool regular,
             std::optional<VideoFormat> format, int height, std::string& error);

  std::unique_ptr<Encoder> encoder_;  // null when not open
  std::string path_;
};

struct FfmpegVideo::Encoder {
  Encoder(int width, int height) : scale(width, height), indices(std::size_t(width) * height) {}
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Writes to FFmpeg's `url`; `regular`: a file of its own, which can have
  // its index moved to the front.
  bool start(const std::string& url, bool regular, VideoFormat kind, std::string& cause);
  void convert(const Rect& out);
  int send(AVFrame* picture);

  PageScale scale;
  std::vector<std::uint8_t> indices;  // the current picture, scaled
  PageMirror shown;                   // the page the frames so far show
  YuvPalette yuv{};
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::int64_t next_pts = 0, frame_count = 0;
  // What each frame sent but not yet coded lasts, by its start: packets
  // come in coding order.
  std::deque<std::pair<std::int64_t, std::int64_t>> durations;
};

// The FFmpeg address of the file `path`, and whether it is a regular file
// (or none yet); false with `cause` for a folder.
static bool file_target(const std::string& path, std::string& url, bool& regular,
                        std::string& cause) {
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  regular = !exists || S_ISREG(status.st_mode);
  if (exists && S_ISDIR(status.st_mode)) {
    cause = std::strerror(EISDIR);
    return false;
  }
  // "file:" keeps a name with a colon from being taken for a protocol.
  url = "file:" + path;
  return true;
}

bool FfmpegVideo::Encoder::start(const std::string& url, bool regular, VideoFormat kind,
                                 std::string& cause) {
  const CodecChoice choice = codec_choice(kind);
  const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
  if (!encoder) {
    cause = std::string("this FFmpeg has no ") + choice.encoder + " encoder";
    return false;
  }
  int code = avformat_alloc_output_context2(&format, nullptr, choice.container, url.c_str());
  if (code < 0) return cause = av_cause(code), false;

  codec = avcodec_alloc_context3(encoder);
  frame = av_frame_alloc();
  packet = av_packet_alloc();
  if (!codec || !frame || !packet) return cause = av_cause(AVERROR(ENOMEM)), false;
  const bool bt709 = scale.height() >= 720;
  yuv = yuv_palette(bt709);
  codec->width = scale.width();
  codec->height = scale.height();
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->sample_aspect_ratio = {1, 1};
  codec->time_base = tick_base;
  codec->framerate = frame_rate;
  codec->gop_size = 182;
  codec->color_range = AVCOL_RANGE_MPEG;
  codec->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  codec->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
  codec->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
  if (kind == VideoFormat::webm) codec->bit_rate = 0;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const auto& [key, value] : choice.options) {
    av_dict_set(&options, key.c_str(), value.c_str(), 0);
  }
  code = avcodec_open2(codec, encoder, &options);
  av_dict_free(&options);
  if (code < 0) return cause = av_cause(code), false;

  stream = avformat_new_stream(format, nullptr);
  if (!stream) return cause = av_cause(AVERROR(ENOMEM)), false;
  stream->time_base = tick_base;
  code = avcodec_parameters_from_context(stream->codecpar, codec);
  if (code < 0) return cause = av_cause(code), false;

  code = avio_open(&format->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return cause = av_cause(code), false;
  if (kind == VideoFormat::mp4 && !(format->pb->seekable & AVIO_SEEKABLE_NORMAL)) {
    cause = "an MP4 needs a file it can seek in, not a pipe (a WebM can go to one)";
    return false;
  }
  AVDictionary* muxing = nullptr;
  // The index first, so that a browser can start playing before the end.
  if (kind == VideoFormat::mp4 && regular) {
    av_dict_set(&muxing, "movflags", "+faststart", 0);
  }
  code = avformat_write_header(format, &muxing);
  av_dict_free(&muxing);
  if (code < 0) return cause = av_cause(code), false;

  frame->format = codec->pix_fmt;
  frame->width = codec->width;
  frame->height = codec->height;
  code = av_frame_get_buffer(frame, 0);
  if (code < 0) return cause = av_cause(code), false;
  return true;
}

// Converts the rectangle `out` (even edges) of the scaled picture into the
// frame's planes.
void FfmpegVideo::Encoder::convert(const Rect& out) {
  const std::ptrdiff_t width = scale.width();
  for (int y = out.y; y < out.y + out.h; ++y) {
    const std::uint8_t* from = indices.data() + y * width;
    std::uint8_t* to = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    for (int x = out.x; x < out.x + out.w; ++x) to[x] = yuv.luma[from[x]];
  }
  for (int y = out.y; y < out.y + out.h; y += 2) {
    const std::uint8_t* top = indices.data() + y * width;
    const std::uint8_t* bottom = top + width;
    std::uint8_t* blue = frame->data[1] + static_cast<std::ptrdiff_t>(y / 2) * frame->linesize[1];
    std::uint8_t* red = frame->data[2] + static_cast<std::ptrdiff_t>(y / 2) * frame->linesize[2];
    for (int x = out.x; x < out.x + out.w; x += 2) {
      const std::uint8_t a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
      // Four sixteenths added make sixty-fourths; rounded to nearest.
      blue[x / 2] = static_cast<std::uint8_t>(
          (yuv.blue16[a] + yuv.blue16[b] + yuv.blue16[c] + yuv.blue16[d] + 32) / 64);
      red[x / 2] = static_cast<std::uint8_t>(
          (yuv.red16[a] + yuv.red16[b] + yuv.red16[c] + yuv.red16[d] + 32) / 64);
    }
  }
}

// Sends `picture` (null: the end) and writes every packet the encoder has
// ready. Returns 0 or an FFmpeg error code.
int FfmpegVideo::Encoder::send(AVFrame* picture) {
  int code = avcodec_send_frame(codec, picture);
  if (code < 0) return code;
  for (;;) {
    code = avcodec_receive_packet(codec, packet);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return 0;
    if (code < 0) return code;
    const auto found = std::find_if(durations.begin(), durations.end(),
                                    [&](const auto& d) { return d.first == packet->pts; });
    if (found != durations.end()) {
      packet->duration = found->second;
      durations.erase(found);
    }
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    code = av_interleaved_write_frame(format, packet);  // takes the packet's data
    if (code < 0) return code;
    if (format->pb->error < 0) return format->pb->error;
  }
}

FfmpegVideo::~FfmpegVideo() = default;

bool FfmpegVideo::is_open() const { return encoder_ != nullptr; }
std::int64_t FfmpegVideo::frames() const { return encoder_ ? encoder_->frame_count : 0; }
std::int64_t FfmpegVideo::ticks() const { return encoder_ ? encoder_->next_pts : 0; }

void FfmpegVideo::abandon() { encoder_.reset(); }

bool FfmpegVideo::fail(const std::string& cause, std::string& error) {
  error = "cannot write the video " + path_ + ": " + cause;
  abandon();
  return false;
}

bool FfmpegVideo::open(const std::string& path, int height, std::string& error) {
  return start(path, {}, true, video_format_for(path), height, error);
}

// A staged file is reached again through its descriptor's entry in /proc,
// which names that very file whatever its name is by now (FFmpeg opens it
// twice for an MP4 whose index goes to the front); anything else is written
// through the descriptor as it stands ("pipe:", which never closes it).
bool FfmpegVideo::open_descriptor(int fd, bool in_place, const std::string& path,
                                  VideoFormat format, int height, std::string& error) {
  if (fd < 0) {
    error = "cannot write the video " + path + ": " + std::strerror(EBADF);
    return false;
  }
  const std::string number = std::to_string(fd);
  const std::string url = in_place ? "pipe:" + number : "file:/proc/self/fd/" + number;
  return start(path, url, !in_place, format, height, error);
}

bool FfmpegVideo::start(const std::string& path, const std::string& url, bool regular,
                        std::optional<VideoFormat> format, int height, std::string& error) {
  if (encoder_) {
    error = "cannot open the video " + path + ": " + path_ + " is still open";
    return false;
  }
  path_ = path;
  if (!format) return fail("its name must end in .mp4 or .webm", error);
  if (!valid_video_height(height)) {
    return fail("a height of " + std::to_string(height) + " is not an even number from " +
                    std::to_string(video_min_height) + " to " + std::to_string(video_max_height),
                error);
  }
  take_over_log();
  clear_log();
  std::string cause;
  std::string target = url;
  if (target.empty() && !file_target(path, target, regular, cause)) return fail(cause, error);
  encoder_ = std::make_unique<Encoder>(video_width_for(height), height);
  if (!encoder_->start(target, regular, *format, cause)) return fail(cause, error);
  return true;
}

bool FfmpegVideo::add_frame(const Page& page, std::int64_t ticks, std::string& error) {
  if (!encoder_) {
    error = path_.empty() ? "cannot write a video frame: no video is open"
                          : "cannot write the video " + path_ + ": it is no longer open";
    return false;
  }
  if (ticks < 1) {
    error = "cannot write the video " + path_ + ": a frame of " + std::to_string(ticks) +
            " ticks is shorter than one";
    return false;
  }
  Encoder& e = *encoder_;
  const Rect changed = e.shown.changed(page);
  const Rect out = even_rect(e.scale.covering(changed));
  if (!out.empty()) {
    // The encoder copies what it is sent, so this is the frame's own buffer
    // again; were it still shared, it would be copied first.
    int code = av_frame_make_writable(e.frame);
    if (code < 0) return fail(av_cause(code), error);
    e.scale.scale(page, out, e.indices.data());
    e.convert(out);
  }
  e.shown.take(page, changed);
  e.frame->pts = e.next_pts;
  e.durations.emplace_back(e.next_pts, ticks);
  e.next_pts += ticks;
  ++e.frame_count;
  clear_log();
  const int code = e.send(e.frame);
  if (code < 0) return fail(av_cause(code), error);
  return true;
}

bool FfmpegVideo::finish(std::string& error) {
  if (!encoder_) {
    error = path_.empty() ? "cannot finish a video: no video is open"
                          : "cannot finish the video " + path_ + ": it is no longer open";
    return false;
  }
  Encoder& e = *encoder_;
  if (e.frame_count == 0) return fail("a video needs at least one frame", error);
  clear_log();
  int code = e.send(nullptr);
  if (code >= 0) code = av_write_trailer(e.format);
  if (code >= 0) {
    avio_flush(e.format->pb);
    code = e.format->pb->error;
  }
  if (code >= 0) code = avio_closep(&e.format->pb);
  if (code < 0) return fail(av_cause(code), error);
  encoder_.reset();
  return true;
}

}  // namespace flackershow

extern "C" __attribute__((visibility("default"))) flackershow::VideoEncoder*
flackershow_video_encoder(int version) {
  if (version != flackershow::video_encoder_version) return nullptr;
  return new (std::nothrow) flackershow::FfmpegVideo();
}
