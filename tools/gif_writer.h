// Pages as one animated GIF that loops forever. The first frame is the whole
// page; every later one only the rectangle that changed, with the unchanged
// pixels inside it transparent over the frame before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/video.h"

struct GifFileType;

namespace flackershow {

class GifWriter {
 public:
  GifWriter();
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  bool open(const std::string& path, std::string& error);
  // Adds a frame shown for `delay` centiseconds.
  bool add_frame(const Page& page, int delay, std::string& error);
  // Writes the trailer and closes the file.
  bool finish(std::string& error);

 private:
  bool fail(std::string& error);

  GifFileType* gif_ = nullptr;
  std::string path_;
  std::unique_ptr<Page> previous_;
  std::vector<std::uint8_t> row_;
  bool first_ = true;
};

}  // namespace flackershow
