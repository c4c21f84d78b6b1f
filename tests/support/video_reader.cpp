/*
 * Opens a video with FFmpeg, decodes its video stream one frame per call and converts each frame
 * to RGB, then measures how far a picture is from the one expected. open() builds the Decoder and
 * fills info_, and must succeed before next() can give frames. next() moves packets from the
 * container to the codec until a frame comes out, and to_rgb() converts the rows that changed. The
 * Decoder keeps the last picture between calls, so frames must pass through it in sequence.
 */
#include "tests/support/video_reader.h"

#include "media/video_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace flackershow {
namespace {

std::string av_cause(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, text, sizeof text);
  return text;
}

// Limited-range Y'CbCr 4:2:0 to RGB with the matrix the frame is tagged with
// (BT.709, else BT.601), through tables of each term in 1/65536ths.
class RgbTables {
 public:
  explicit RgbTables(bool bt709) {
    const double kr = bt709 ? 0.2126 : 0.299;
    const double kb = bt709 ? 0.0722 : 0.114;
    const double kg = 1 - kr - kb;
    // Takes a term as a fraction of full scale to 0..255 in 16.16 fixed point, so 1.0 becomes 255
    // * 65536.
    auto fixed = [](double v) { return static_cast<int>(std::lround(v * 65536 * 255)); };
    for (int v = 0; v < 256; ++v) {
      // Luma 16 is black (0) and 235 is white (1). Chroma is centred on 128, and 16..240 spans
      // -0.5..0.5.
      const double l = (v - 16) / 219.0;
      const double c = (v - 128) / 224.0;
      // The half is added here alone because each channel's sum takes exactly one luma term.
      luma_[v] = fixed(l) + 32768;  // rounds the sum
      red_from_red_[v] = fixed(2 * (1 - kr) * c);
      blue_from_blue_[v] = fixed(2 * (1 - kb) * c);
      // Green has no chroma plane: it is what remains of luma after red's and blue's shares, hence
      // the division by kg.
      green_from_red_[v] = fixed(-2 * (1 - kr) * kr / kg * c);
      green_from_blue_[v] = fixed(-2 * (1 - kb) * kb / kg * c);
    }
  }

  // Converts row `y` of `f` into `to`.
  void convert_row(const AVFrame& f, int y, Rgb* to) const {
    // Rows are linesize bytes apart, which may be more than the width because of padding. Two luma
    // rows share one chroma row, so y / 2 serves rows 0 and 1 alike.
    const std::uint8_t* luma = f.data[0] + static_cast<std::ptrdiff_t>(y) * f.linesize[0];
    const std::uint8_t* blue = f.data[1] + static_cast<std::ptrdiff_t>(y / 2) * f.linesize[1];
    const std::uint8_t* red = f.data[2] + static_cast<std::ptrdiff_t>(y / 2) * f.linesize[2];
    for (int x = 0; x < f.width; ++x) {
      const int l = luma_[luma[x]];
      const int cb = blue[x / 2];
      const int cr = red[x / 2];
      *to++ = {byte(l + red_from_red_[cr]), byte(l + green_from_red_[cr] + green_from_blue_[cb]),
               byte(l + blue_from_blue_[cb])};
    }
  }

 private:
  static std::uint8_t byte(int fixed) {
    // Samples outside the nominal range overshoot: luma 255 with neutral chroma gives 278 and luma
    // 0 gives a negative value, so the clamp must come before the cast.
    return static_cast<std::uint8_t>(std::clamp(fixed >> 16, 0, 255));
  }
  int luma_[256], red_from_red_[256], blue_from_blue_[256], green_from_red_[256],
      green_from_blue_[256];
};

const RgbTables& tables_for(const AVFrame& f) {
  // Built on the first call and shared by all later ones. An untagged frame gets the BT.601 table.
  static const RgbTables bt601(false), bt709(true);
  return f.colorspace == AVCOL_SPC_BT709 ? bt709 : bt601;
}

}  // namespace

// Owns the FFmpeg objects. The free functions accept null pointers, so a Decoder abandoned halfway
// through open() can be destroyed too.
struct VideoReader::Decoder {
  ~Decoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  AVRational time_base{1, 1};
  // Set when the file has no more packets; from then on next() only collects the frames the codec
  // still holds.
  bool draining = false;

  // The frame before, as decoded and as RGB: a row whose samples are those
  // of the row before is not converted again (a still picture decodes to the
  // same samples frame after frame).
  std::vector<std::uint8_t> luma, blue, red;
  std::vector<Rgb> rgb;
  void to_rgb(const AVFrame& f);
};

namespace {

// Whether `n` bytes at `from` equal those kept at `kept`; keeps them if not.
bool same_or_keep(const std::uint8_t* from, std::uint8_t* kept, int n) {
  if (std::memcmp(from, kept, n) == 0) return true;
  std::memcpy(kept, from, n);
  return false;
}

}  // namespace

void VideoReader::Decoder::to_rgb(const AVFrame& f) {
  const std::size_t w = f.width;
  // Rounded up for odd widths: 5 pixels need 3 chroma samples.
  const std::size_t chroma_w = (w + 1) / 2;
  // A fresh picture has every row converted, whatever the comparisons say: real samples of zero
  // would match the zeroed buffers and leave their rows unconverted.
  const bool fresh = rgb.size() != w * f.height;
  if (fresh) {
    rgb.assign(w * f.height, {});
    luma.assign(w * f.height, 0);
    blue.assign(chroma_w * ((f.height + 1) / 2), 0);
    red.assign(blue.size(), 0);
  }
  const RgbTables& tables = tables_for(f);
  // Found on an even row and still valid for the odd row below, which uses the same chroma.
  bool chroma_same = false;
  for (int y = 0; y < f.height; ++y) {
    if (y % 2 == 0) {
      const std::size_t c = (y / 2) * chroma_w;
      // Both planes are compared in statements of their own; joined by &&, a change in blue would
      // skip keeping the new red row.
      const bool blue_same =
          same_or_keep(f.data[1] + static_cast<std::ptrdiff_t>(y / 2) * f.linesize[1],
                       blue.data() + c, static_cast<int>(chroma_w));
      const bool red_same =
          same_or_keep(f.data[2] + static_cast<std::ptrdiff_t>(y / 2) * f.linesize[2],
                       red.data() + c, static_cast<int>(chroma_w));
      chroma_same = blue_same && red_same;
    }
    const bool luma_same = same_or_keep(f.data[0] + static_cast<std::ptrdiff_t>(y) * f.linesize[0],
                                        luma.data() + y * w, static_cast<int>(w));
    if (fresh || !luma_same || !chroma_same) tables.convert_row(f, y, rgb.data() + y * w);
  }
}

// Defined here, where Decoder is complete, because unique_ptr needs the full type to delete it.
VideoReader::VideoReader() = default;
VideoReader::~VideoReader() = default;

// Drops any video opened before. On failure decoder_ is empty again and info_ is left as it was.
bool VideoReader::open(const std::string& path, std::string& error) {
  decoder_ = std::make_unique<Decoder>();
  Decoder& d = *decoder_;
  auto fail = [&](int code) {
    error = "cannot read the video " + path + ": " + av_cause(code);
    decoder_.reset();
    return false;
  };
  // The explicit protocol stops FFmpeg from taking a path with a colon in it for a URL.
  const std::string url = "file:" + path;
  int code = avformat_open_input(&d.format, url.c_str(), nullptr, nullptr);
  if (code < 0) return fail(code);
  code = avformat_find_stream_info(d.format, nullptr);
  if (code < 0) return fail(code);
  const AVCodec* decoder = nullptr;
  d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (d.stream < 0) return fail(d.stream);
  const AVStream* stream = d.format->streams[d.stream];
  d.time_base = stream->time_base;
  d.codec = avcodec_alloc_context3(decoder);
  d.frame = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (!d.codec || !d.frame || !d.packet) return fail(AVERROR(ENOMEM));
  code = avcodec_parameters_to_context(d.codec, stream->codecpar);
  if (code < 0) return fail(code);
  // Zero lets FFmpeg choose the number of threads.
  d.codec->thread_count = 0;
  d.codec->pkt_timebase = stream->time_base;
  code = avcodec_open2(d.codec, decoder, nullptr);
  if (code < 0) return fail(code);

  info_ = {};
  info_.codec = avcodec_get_name(stream->codecpar->codec_id);
  const char* pixels = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
  // The name is null for an unknown format, which a std::string cannot be made from.
  info_.pixel_format = pixels ? pixels : "";
  info_.width = stream->codecpar->width;
  info_.height = stream->codecpar->height;
  info_.duration = d.format->duration == AV_NOPTS_VALUE
                       ? 0
                       : static_cast<double>(d.format->duration) / AV_TIME_BASE;
  info_.frames = stream->nb_frames;
  info_.time_base_numerator = stream->time_base.num;
  info_.time_base_denominator = stream->time_base.den;
  return true;
}

bool VideoReader::next(VideoFrame& frame, std::string& error) {
  error.clear();
  if (!decoder_) {
    error = "no video is open";
    return false;
  }
  Decoder& d = *decoder_;
  for (;;) {
    // The codec is asked before the file is read, since one packet may release several frames;
    // EAGAIN means it needs more input.
    int code = avcodec_receive_frame(d.codec, d.frame);
    if (code == 0) {
      if (d.frame->format != AV_PIX_FMT_YUV420P) {
        error = "the decoded frames are not yuv420p";
        return false;
      }
      const double unit = av_q2d(d.time_base);
      frame.start = static_cast<double>(d.frame->best_effort_timestamp) * unit;
      frame.duration = static_cast<double>(d.frame->pkt_duration) * unit;
      d.to_rgb(*d.frame);
      // A copy, because d.rgb must survive as the base for the next frame's unchanged rows.
      frame.pixels = d.rgb;
      return true;
    }
    // The error cleared on entry stays empty, which tells the end from a failure.
    if (code == AVERROR_EOF) return false;
    if (code != AVERROR(EAGAIN)) {
      error = av_cause(code);
      return false;
    }
    if (d.draining) return false;
    code = av_read_frame(d.format, d.packet);
    if (code == AVERROR_EOF) {
      d.draining = true;
      // A null packet tells the codec that input has ended, so it releases its delayed frames.
      code = avcodec_send_packet(d.codec, nullptr);
    } else if (code >= 0) {
      // Packets of other streams, such as sound, are skipped, but still have to be unreferenced
      // below.
      if (d.packet->stream_index == d.stream) code = avcodec_send_packet(d.codec, d.packet);
      av_packet_unref(d.packet);
    }
    if (code < 0) {
      error = av_cause(code);
      return false;
    }
  }
}

double squared_error(const Rgb* got, const Rgb* want, std::size_t pixels) {
  double sum = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const int r = got[i].r - want[i].r;
    const int g = got[i].g - want[i].g;
    const int b = got[i].b - want[i].b;
    sum += r * r + g * g + b * b;
  }
  return sum;
}

double psnr_of(double error, std::size_t pixels) {
  // Avoids dividing by zero. With every channel off by 1 the error is 3 * pixels, which gives
  // about 48.1 dB.
  if (error == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(pixels) / error);
}

double psnr(const std::vector<Rgb>& got, const std::vector<Rgb>& want) {
  // Two empty pictures also score 0, so a missing picture cannot pass as a perfect match.
  if (got.size() != want.size() || got.empty()) return 0;
  return psnr_of(squared_error(got.data(), want.data(), got.size()), got.size());
}

std::vector<Rgb> exact_picture(const Page& page, const PageScale& scale) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(scale.width()) * scale.height());
  scale.scale(page, indices.data());
  std::vector<Rgb> rgb(indices.size());
  // The scaler writes palette indices, one per output pixel; the colours are looked up afterwards.
  for (std::size_t i = 0; i < indices.size(); ++i) rgb[i] = palette[indices[i]];
  return rgb;
}

double tick_seconds(double ticks) {
  return ticks * static_cast<double>(tick_numerator) / static_cast<double>(tick_denominator);
}

}  // namespace flackershow
