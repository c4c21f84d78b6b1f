/*
 * Carves one shared-memory mapping into equal, consecutive frame buffers and tracks which the
 * compositor still holds. The drawing code marks a buffer busy when it attaches it, and the
 * release event clears that mark, so free_buffer() can offer it again.
 */
#include "hosts/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace flackershow {

namespace {

void buffer_released(void* data, wl_buffer* /*buffer*/) {
  static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener buffer_listener{buffer_released};

}  // namespace

bool ShmBuffers::make(wl_shm* shm, Size size, Rect stale, const char* name) {
  drop();
  if (size.w <= 0 || size.h <= 0) return false;
  const std::size_t stride = static_cast<std::size_t>(size.w) * 4;
  const std::size_t one = stride * static_cast<std::size_t>(size.h);
  // At 1920 x 1080 a row takes 7680 bytes and a buffer 8294400, so two need 16588800 and the
  // second starts at byte 8294400.
  const std::size_t bytes = one * buffers_.size();
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return false;
  void* memory = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  memory_ = memory;
  bytes_ = bytes;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  // The mapping keeps the memory alive, and libwayland sends its own duplicate of the descriptor.
  close(fd);
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    ShmBuffer& buffer = buffers_[i];
    buffer.buffer =
        wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * one), size.w, size.h,
                                  static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    // The listener keeps this element's address, so the array must not move while its buffers
    // live.
    wl_buffer_add_listener(buffer.buffer, &buffer_listener, &buffer);
    buffer.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory) + i * one);
    buffer.stale = stale;
  }
  wl_shm_pool_destroy(pool);
  size_ = size;
  return true;
}

// Resetting every field lets a repeated call, such as the destructor's, find nothing left to free.
void ShmBuffers::drop() {
  for (ShmBuffer& buffer : buffers_) {
    if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
    buffer = ShmBuffer{};
  }
  if (memory_) munmap(memory_, bytes_);
  memory_ = nullptr;
  bytes_ = 0;
  size_ = {};
}

ShmBuffer* ShmBuffers::free_buffer() {
  const auto free =
      std::find_if(buffers_.begin(), buffers_.end(), [](const ShmBuffer& b) { return !b.busy; });
  return free == buffers_.end() ? nullptr : &*free;
}

}  // namespace flackershow
