// The seam to the platform. A host shows what the machine shows, hands over
// typed keys, tells the time and waits; it never draws or decides what a key
// means. Every host implements these calls:
//   show_text / show_page  present the text screen or a graphics page
//   next_key               the next typed key, never blocking
//   ticks                  the tick count since local midnight
//   wait_tick / wait_key   sleep until the tick count moves or a key comes
//   restore                put back the start-up state (terminal, window)
// A run ends by throwing ProgramEnd: the console does it for end_program, and
// a host does it from next_key, wait_tick or wait_key when the run is ended
// from outside (window closed, a signal).
#pragma once

#include <cstdint>
#include <optional>

#include "services/display.h"

namespace flackershow {

inline constexpr double ticks_per_second = 18.20648193359375;
inline constexpr double seconds_per_tick = 0.05492549321979919;
inline constexpr std::uint32_t ticks_per_day = 1'573'040;

// One key press as the PC keyboard reports it: a character code (0 for keys
// that have none, 224 for the separate cursor keys) and a scan code.
struct KeyPress {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const KeyPress&) const = default;
};

// Unwinds to the executable's main, which puts the display back and exits
// with `status`.
struct ProgramEnd {
  int status = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Present the text screen or a page. The reference stays valid for the
  // whole run, so a host may present it again at any time while it waits
  // (expose, resize); its contents change only between host calls.
  virtual void show_text(const TextScreen& text) = 0;
  virtual void show_page(const Page& page) = 0;

  // The next key typed and not yet handed over, or none. Never blocks.
  virtual std::optional<KeyPress> next_key() = 0;

  // Ticks since local midnight, 0 to ticks_per_day - 1.
  virtual std::uint32_t ticks() = 0;

  // Sleep until ticks() differs from `seen` or a key is ready. May return
  // early; the caller checks and waits again.
  virtual void wait_tick(std::uint32_t seen) = 0;

  // Sleep until a key is ready. May return early; the caller checks again.
  virtual void wait_key() = 0;

  // Put back the start-up state of the display. Called once, at the end.
  virtual void restore() = 0;
};

}  // namespace flackershow
