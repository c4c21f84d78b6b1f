// libFuzzer target for the one reader of the terminal's bytes. The first
// byte picks the test:
// - even: any byte stream, cut into reads at any times, decodes without a
//   crash into codes of the PC key table only, and the queue and the waits
//   stay within their bounds;
// - odd: the replies terminals give to the start's queries, in any order and
//   any number, each ended as some terminal ends it, then the DA1 reply, cut
//   into reads at any places with gaps shorter than the reply wait, at any
//   time after the queries: no key ever comes out, and DA1 is seen.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "hosts/common/pc_keys.h"
#include "hosts/terminal/terminal_input.h"

namespace {

using flackershow::TerminalInput;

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

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void any_bytes(const std::uint8_t* data, std::size_t size) {
  TerminalInput input;
  if (size && (data[0] & 2)) input.expect_replies();
  std::int64_t now = 0;
  // Each read: a control byte (length in the low 4 bits, a pause in the high
  // ones), then that many bytes of input.
  std::size_t i = 1;
  while (i < size) {
    const std::uint8_t control = data[i++];
    const std::size_t length = std::min<std::size_t>(1 + (control & 15), size - i);
    now += (control >> 4) * 5;
    input.feed(std::span(data + i, length), now);
    i += length;
    if (control & 0x80) input.expire(now + 100);
    std::size_t taken = 0;
    while (std::optional<flackershow::KeyPress> key = input.take()) {
      if (!table_codes().count(static_cast<std::uint16_t>(key->scan << 8 | key->character))) {
        std::abort();
      }
      if (++taken > flackershow::KeyDecoder::queue_capacity) std::abort();
    }
    if (auto due = input.deadline(); due && *due > now + 100 + TerminalInput::reply_wait_ms) {
      std::abort();
    }
  }
}

// Bodies of the replies, and the ways terminals end strings.
constexpr std::array<std::string_view, 9> strings = {
    "]4;6;rgb:cdcd/0000/cdcd", "]4;6;rgb:ff/0/ff",     "_Gi=31;OK", "_Gi=31;ENOTSUPPORTED:",
    "P1$r0;8;30;48:2::1:2:3m", "P1$r0;8;30;48;5;123m", "P0$r",      "P1$r0m",
    "]11;rgb:0000/0000/0000",
};
constexpr std::array<std::string_view, 4> endings = {"\x1b\\", "\x07", "\x1b", "\x9c"};
constexpr std::array<std::string_view, 5> sequences = {
    "\x1b[?2026;2$y", "\x1b[?2026;0$y", "\x1b[4;700;1000t", "\x1b[8;25;80t", "\x1b[>41;380;0c",
};
constexpr std::array<std::string_view, 3> da1 = {"\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28c",
                                                 "\x1b[?1;2c", "\x1b[?62;c"};

void replies(const std::uint8_t* data, std::size_t size) {
  std::string bytes;
  std::size_t i = 1;
  // Up to 12 replies, each picked by one byte.
  for (int n = 0; i < size && n < 12 && data[i] != 0xFF; ++n, ++i) {
    const std::uint8_t pick = data[i];
    if (pick & 0x80) {
      bytes += sequences[(pick & 0x7F) % sequences.size()];
    } else {
      bytes += '\x1b';
      bytes += strings[(pick >> 2) % strings.size()];
      bytes += endings[pick & 3];
    }
  }
  if (i < size) ++i;
  bytes += da1[bytes.size() % da1.size()];
  // Then the reads: a cut (a length) and a gap each.
  TerminalInput input;
  input.expect_replies();
  std::int64_t now = i < size ? data[i++] * 10 : 0;  // up to 2.5 s after the queries
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = bytes.size() - at;
    int gap = 0;
    if (i + 1 < size) {
      length = std::min<std::size_t>(length, 1 + data[i] % 32);
      gap = data[i + 1] % TerminalInput::reply_wait_ms;
      i += 2;
    }
    for (std::int64_t end = now + gap; now < end; now = std::min(end, now + 20)) input.expire(now);
    input.feed(bytes_of(std::string_view(bytes).substr(at, length)), now);
    at += length;
  }
  input.expire(now + 10000);
  if (input.has_key() || !input.replies().done()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    replies(data, size);
  } else {
    any_bytes(data, size);
  }
  return 0;
}
