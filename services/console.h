// The text screen, the keyboard and the clock, and the start and end of a run.
//
// Text screen: 80 x 25 cells in attribute 7, the cursor hidden while the
// program runs. Keys: a queue of `key_queue_capacity` presses; when it is
// full, a new key drops the oldest, so the newest keys (Esc among them) always
// get through and the kept keys stay in the order typed. Clock: whole ticks
// since local midnight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/host.h"
#include "services/key_ring.h"

namespace flackershow {

struct MachineState;
struct RunError;

inline constexpr std::size_t key_queue_capacity = 32;
// The longest text the program can hold; a longer one is error 14.
inline constexpr std::size_t text_space = 32767;

// What poll_key returns: 0, 1 or 2 bytes.
struct KeyText {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 2> bytes{};

  bool empty() const { return length == 0; }
  bool is(std::uint8_t character) const { return length == 1 && bytes[0] == character; }
  bool operator==(const KeyText&) const = default;
};

// What poll_key returns for `key`: its character, or 0 and the scan code for
// a key without one and for the separate cursor keys (224).
KeyText key_text(KeyPress key);

class Console {
 public:
  explicit Console(MachineState& state);

  // Takes over the text screen, hides the cursor.
  void start_program();
  // Row 1-25, column 1-80, else error 5.
  void locate(int row, int column);
  // Moves to column n (wrapped into 1-80) by writing spaces, ending the line
  // first when the target is left of the cursor.
  void tab_to(int column);
  // Writes the text at the cursor, never splitting a text of at most 80 bytes,
  // and ends the line; from row 25 the screen scrolls.
  void print_line(std::string_view text);
  // The next queued key, or the empty text. Never waits.
  KeyText poll_key();
  // Sleeps until a key is queued, without taking it: the idle wait of a loop
  // that does nothing but poll.
  void wait_for_key();
  // Seconds since midnight: whole ticks times 0.05492549321979919.
  double clock_seconds();
  // Waits n = round(s * 18.2064...) tick changes; s outside 0-86400 is
  // error 5. Keys typed meanwhile stay queued.
  void pause_seconds(double seconds);
  // Puts the start-up text screen back, blank, and ends the run with status 0.
  [[noreturn]] void end_program();
  // After a run-time error: the start-up text screen back, the report on the
  // next row. Returns the report line.
  std::string report(const RunError& error);

  std::size_t queued_keys() const { return queue_.size(); }

 private:
  void pump_keys();
  void put_character(std::uint8_t character);
  void end_line();
  void scroll();
  void leave_graphics();

  MachineState& m_;
  KeyRing<key_queue_capacity> queue_;
};

}  // namespace flackershow
