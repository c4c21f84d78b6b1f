// libFuzzer target: any byte stream, cut into reads at any times, decodes
// without a crash into codes of the PC key table only, and the queue and the
// Esc timeout stay within their bounds.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "hosts/common/pc_keys.h"
#include "hosts/terminal/terminal_keys.h"

namespace {

const std::set<std::uint16_t>& table_codes() {
  static const std::set<std::uint16_t> codes = [] {
    std::set<std::uint16_t> s;
    for (const flackershow::PcKey& key : flackershow::pc_keys()) {
      for (std::uint16_t code : key.codes) {
        if (code) s.insert(code);
      }
    }
    return s;
  }();
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  flackershow::KeyDecoder decoder;
  std::int64_t now = 0;
  // Each read: a control byte (length in the low 4 bits, a pause in the high
  // ones), then that many bytes of input.
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t control = data[i++];
    const std::size_t length = std::min<std::size_t>(1 + (control & 15), size - i);
    now += (control >> 4) * 5;
    decoder.feed(std::span(data + i, length), now);
    i += length;
    if (control & 0x80) decoder.expire(now + 100);
    std::size_t taken = 0;
    while (std::optional<flackershow::KeyPress> key = decoder.take()) {
      if (!table_codes().count(static_cast<std::uint16_t>(key->scan << 8 | key->character))) {
        std::abort();
      }
      if (++taken > flackershow::KeyDecoder::queue_capacity) std::abort();
    }
    if (auto due = decoder.deadline();
        due && *due > now + 100 + flackershow::KeyDecoder::escape_timeout_ms) {
      std::abort();
    }
  }
  return 0;
}
