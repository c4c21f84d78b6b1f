// Two frame buffers in one shared-memory pool (a memfd), for a Wayland
// surface that draws on the CPU: each handed to the compositor by attaching
// it, and used again only once the compositor has released it.
#pragma once

#include <wayland-client.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "picture/page_diff.h"

namespace flackershow {

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;  // size.w a row, 0xXXRRGGBB
  bool busy = false;                // the compositor has it and has not released it yet
  Rect stale;                       // where it lags behind what is shown (the owner's measure)
};

class ShmBuffers {
 public:
  ShmBuffers() = default;
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;
  ~ShmBuffers() { drop(); }

  // Two buffers of `size` from `shm`, each with `stale` as its lag; false,
  // with none, where the memory cannot be had. The old ones go first.
  bool make(wl_shm* shm, Size size, Rect stale, const char* name);
  void drop();
  // A buffer the compositor does not hold, or none.
  ShmBuffer* free_buffer();

  Size size() const { return size_; }
  std::array<ShmBuffer, 2>& buffers() { return buffers_; }

 private:
  Size size_;
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
  std::array<ShmBuffer, 2> buffers_{};
};

}  // namespace flackershow
