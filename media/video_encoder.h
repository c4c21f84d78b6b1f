// The video encoder module's contract: the FFmpeg side of VideoWriter, built
// as a module of its own (flackershow-video.so) so that only a run that asks
// for a video loads FFmpeg's libraries. VideoWriter opens the module and
// forwards every call; see media/video_writer.h for what each call does.
//
// The module exports one C function, video_encoder_entry, which makes an
// encoder for the interface version it is asked for, or returns null when it
// was built for another. Both sides come from one build of this tree.
#pragma once

#include <cstdint>
#include <string>

#include "media/video_format.h"
#include "services/display.h"

namespace flackershow {

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  virtual bool open(const std::string& path, int height, std::string& error) = 0;
  // Writes to the descriptor `fd` (kept open by the caller until finish or
  // abandon), the messages naming `path`: a staged file (a regular file of
  // its own) is written from its start, anything else (`in_place`: a pipe,
  // a device, a descriptor of the caller) as it stands, never reopened.
  virtual bool open_descriptor(int fd, bool in_place, const std::string& path, VideoFormat format,
                               int height, std::string& error) = 0;
  virtual bool add_frame(const Page& page, std::int64_t ticks, std::string& error) = 0;
  virtual bool finish(std::string& error) = 0;
  virtual void abandon() = 0;
  virtual bool is_open() const = 0;
  virtual std::int64_t frames() const = 0;
  virtual std::int64_t ticks() const = 0;
};

// Raised whenever VideoEncoder or what crosses it changes.
inline constexpr int video_encoder_version = 2;

// The module's file name, and its one exported function.
inline constexpr const char* video_module_name = "flackershow-video.so";
inline constexpr const char* video_encoder_entry = "flackershow_video_encoder";
using VideoEncoderEntry = VideoEncoder* (*)(int version);

}  // namespace flackershow
