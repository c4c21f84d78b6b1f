// A fixed ring of key presses. When it is full, a new key drops the oldest, so
// the newest keys (Esc among them) always get in and the kept ones stay in the
// order typed. The console's key queue and the hosts' buffers are all one; the
// recorder's key plan keeps the same ring of script positions instead of
// presses, to know which key each poll reads.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "services/host.h"

namespace flackershow {

template <std::size_t Capacity, typename Key = KeyPress>
class KeyRing {
 public:
  static constexpr std::size_t capacity = Capacity;

  // Returns the key that gave way, if the ring was full.
  std::optional<Key> push(Key key) {
    std::optional<Key> dropped;
    if (count_ == Capacity) {  // full: the oldest key gives way
      dropped = keys_[head_];
      head_ = (head_ + 1) % Capacity;
      --count_;
    }
    keys_[(head_ + count_) % Capacity] = key;
    ++count_;
    return dropped;
  }

  std::optional<Key> pop() {
    if (count_ == 0) return std::nullopt;
    Key key = keys_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return key;
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::array<Key, Capacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace flackershow
