// SHA-256 (FIPS 180-4), for the golden digests of pages, traces and files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace flackershow::testing {

class Sha256 {
 public:
  Sha256();
  void add(const void* data, std::size_t size);
  void add(std::string_view text) { add(text.data(), text.size()); }
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string hex();

 private:
  void block(const std::uint8_t* data);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of `size` bytes at `data`.
std::string sha256(const void* data, std::size_t size);
inline std::string sha256(std::string_view text) { return sha256(text.data(), text.size()); }

}  // namespace flackershow::testing
