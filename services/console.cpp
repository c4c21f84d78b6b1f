/*
 * Writes characters into the shared text cells, queues key presses and measures time in host
 * ticks. Text goes through put_character, which calls end_line past column 80, which scrolls on
 * the last row. In text mode these steps only set shown_dirty; the waiting calls present the
 * screen before they sleep. Keys go from the host through pump_keys into queue_, where poll_key
 * takes them.
 */
#include "services/console.h"

#include <cmath>

#include "services/errors.h"
#include "services/machine.h"
#include "services/numeric.h"

namespace flackershow {

Console::Console(MachineState& state) : m_(state) {}

void Console::start_program() {
  m_.count();
  m_.mode = Mode::text;
  m_.cursor_visible = false;
  m_.shown_dirty = true;
}

void Console::locate(int row, int column) {
  m_.count();
  if (row < 1 || row > text_rows || column < 1 || column > text_columns) {
    m_.fail(ErrorCode::argument_out_of_range);
  }
  m_.cursor_row = row;
  m_.cursor_column = column;
}

void Console::tab_to(int column) {
  m_.count();
  // A column outside 1 to 256 counts as 1, the others wrap: 81 gives target 1, 256 gives 255 % 80
  // + 1 = 16.
  const int k = column >= 1 && column <= 256 ? column - 1 : 0;
  const int target = k % text_columns + 1;
  if (target < m_.cursor_column) end_line();
  while (m_.cursor_column < target) put_character(' ');
}

void Console::print_line(std::string_view text) {
  m_.count();
  if (text.size() > text_space) m_.fail(ErrorCode::out_of_text_space);
  const auto room = static_cast<std::size_t>(text_columns - m_.cursor_column + 1);
  // At column 71 there is room for 10, so a text of 11 starts on a fresh row. One longer than 80
  // has to split anyway and starts where the cursor is.
  if (text.size() > room && text.size() <= static_cast<std::size_t>(text_columns)) end_line();
  for (char c : text) put_character(static_cast<std::uint8_t>(c));
  // A text whose last character lands in column 80 has already wrapped, so this leaves an empty
  // row below it.
  end_line();
}

void Console::put_character(std::uint8_t character) {
  m_.text[(m_.cursor_row - 1) * text_columns + (m_.cursor_column - 1)] =
      TextCell{character, text_attribute};
  if (m_.mode == Mode::text) m_.shown_dirty = true;
  if (++m_.cursor_column > text_columns) end_line();
}

void Console::end_line() {
  m_.cursor_column = 1;
  if (m_.cursor_row < text_rows) {
    ++m_.cursor_row;
  } else {
    scroll();
  }
}

void Console::scroll() {
  std::copy(m_.text.begin() + text_columns, m_.text.end(), m_.text.begin());
  std::fill(m_.text.end() - text_columns, m_.text.end(), TextCell{});
  if (m_.mode == Mode::text) m_.shown_dirty = true;
}

KeyText key_text(KeyPress key) {
  // 224 with scan code 0 is an ordinary character and gives one byte.
  if (key.character == 0 || (key.character == 224 && key.scan != 0)) {
    return KeyText{2, {0, key.scan}};
  }
  return KeyText{1, {key.character, 0}};
}

void Console::pump_keys() {
  while (std::optional<KeyPress> key = m_.host.next_key()) queue_.push(*key);
}

KeyText Console::poll_key() {
  m_.count();
  pump_keys();
  std::optional<KeyPress> next = queue_.pop();
  if (!next) return {};
  return key_text(*next);
}

void Console::wait_for_key() {
  m_.count();
  m_.present_if_dirty();
  pump_keys();
  while (queue_.empty()) {
    m_.host.wait_key();
    pump_keys();
  }
}

double Console::clock_seconds() {
  m_.count();
  return m_.host.ticks() * seconds_per_tick;
}

void Console::pause_seconds(double seconds) {
  m_.count();
  // The negated test catches NaN as well.
  if (!(seconds >= 0 && seconds <= 86400)) m_.fail(ErrorCode::argument_out_of_range);
  const auto n = static_cast<std::uint32_t>(std::nearbyint(seconds * ticks_per_second));
  if (n == 0) return;
  m_.present_if_dirty();
  // Counts the ticks passed at each change of the tick count, across midnight
  // too: with the headless clock every wait moves exactly one.
  std::uint32_t seen = m_.host.ticks();
  std::uint64_t passed = 0;
  while (passed < n) {
    m_.host.wait_tick(seen);
    pump_keys();
    const std::uint32_t now = m_.host.ticks();
    // Adding a day first keeps the unsigned difference from wrapping: seen 1573039 and now 0 give
    // 1. An early return of wait_tick adds 0.
    passed += (now + ticks_per_day - seen) % ticks_per_day;
    seen = now;
  }
}

void Console::leave_graphics() {
  if (m_.mode == Mode::graphics) {
    // Setting the start-up mode again blanks the screen.
    m_.mode = Mode::text;
    m_.text.fill(TextCell{});
    m_.cursor_row = 1;
    m_.cursor_column = 1;
  }
  m_.cursor_visible = true;
  m_.present();
}

void Console::end_program() {
  m_.count();
  leave_graphics();
  throw ProgramEnd{0};
}

std::string Console::report(const RunError& error) {
  leave_graphics();
  // After graphics the cursor was put at row 1, so the report lands on row 2.
  end_line();
  std::string line = error_report(error);
  for (char c : line) put_character(static_cast<std::uint8_t>(c));
  m_.present();
  return line;
}

}  // namespace flackershow
