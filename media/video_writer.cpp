#include "media/video_writer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "media/staged_file.h"
#include "media/video_encoder.h"

#ifndef FLACKERSHOW_VIDEO_MODULE_DIR
#error "FLACKERSHOW_VIDEO_MODULE_DIR names the module's folder relative to the executable's"
#endif

namespace flackershow {
namespace {

// The module's entry, found once for the whole process; the module stays
// loaded until the process ends.
struct Module {
  VideoEncoderEntry entry = nullptr;
  std::string error;  // why there is no entry
};

const Module& module() {
  static const Module loaded = [] {
    Module m;
    const std::string path = video_module_path();
    if (path.empty()) {
      m.error = std::string("the running program's own path is not known: ") + std::strerror(errno);
      return m;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      m.error = why ? why : path + " cannot be loaded";
      return m;
    }
    m.entry = reinterpret_cast<VideoEncoderEntry>(dlsym(handle, video_encoder_entry));
    if (!m.entry) m.error = path + " has no " + video_encoder_entry;
    return m;
  }();
  return loaded;
}

}  // namespace

std::string video_module_path() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    errno = failed.value();
    return {};
  }
  return (program.parent_path() / FLACKERSHOW_VIDEO_MODULE_DIR / video_module_name)
      .lexically_normal()
      .string();
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::load(const std::string& path, std::string& error) {
  if (encoder_) return true;
  const Module& m = module();
  if (m.entry) encoder_.reset(m.entry(video_encoder_version));
  if (encoder_) return true;
  error = "cannot write the video " + path + ": the video module cannot be loaded: " +
          (m.entry ? "it was built for another version of this program" : m.error);
  return false;
}

bool VideoWriter::open(const std::string& path, int height, std::string& error) {
  return load(path, error) && encoder_->open(path, height, error);
}

bool VideoWriter::open(const StagedFile& staged, VideoFormat format, int height,
                       std::string& error) {
  return load(staged.path(), error) &&
         encoder_->open_descriptor(staged.descriptor(), staged.in_place(), staged.path(), format,
                                   height, error);
}

bool VideoWriter::add_frame(const Page& page, std::int64_t ticks, std::string& error) {
  if (!encoder_) {
    error = "cannot write a video frame: no video is open";
    return false;
  }
  return encoder_->add_frame(page, ticks, error);
}

bool VideoWriter::finish(std::string& error) {
  if (!encoder_) {
    error = "cannot finish a video: no video is open";
    return false;
  }
  return encoder_->finish(error);
}

void VideoWriter::abandon() {
  if (encoder_) encoder_->abandon();
}

bool VideoWriter::is_open() const { return encoder_ && encoder_->is_open(); }
std::int64_t VideoWriter::frames() const { return encoder_ ? encoder_->frames() : 0; }
std::int64_t VideoWriter::ticks() const { return encoder_ ? encoder_->ticks() : 0; }

}  // namespace flackershow
