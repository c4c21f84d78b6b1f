// A host without a display: an in-memory screen, a virtual clock and a
// scripted keyboard. The clock starts at a given tick of the day, wraps at
// midnight and moves only while the program waits: every wait_tick moves it
// one tick, and wait_key moves it on to the tick of the next scripted key.
// Drawing takes no virtual time.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "services/host.h"

namespace flackershow {

// A key typed when the clock has advanced `tick` ticks since the start
// (0: typed ahead, before the program's first poll).
struct ScriptedKey {
  std::uint64_t tick;
  KeyPress key;
};

// Thrown by wait_key when the program waits for a key and the script has none
// left: the run could never go on.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted()
      : std::runtime_error("the program waits for a key and no scripted key is left") {}
};

// The tick of the day at `seconds` after midnight: floor(seconds * rate),
// wrapped into one day.
std::uint32_t tick_of_day(double seconds);

class HeadlessHost final : public Host {
 public:
  // Keys of the same tick are typed in the order given.
  HeadlessHost(std::uint32_t start_tick, std::vector<ScriptedKey> script);

  void show_text(const TextScreen& text) override;
  void show_page(const Page& page) override;
  std::optional<KeyPress> next_key() override;
  std::uint32_t ticks() override;
  void wait_tick(std::uint32_t seen) override;
  void wait_key() override;
  void restore() override;

  // The tick of the day now, as ticks() says it.
  std::uint32_t tick() const {
    return static_cast<std::uint32_t>((start_tick_ + elapsed_) % ticks_per_day);
  }
  // Ticks the clock has moved since the start.
  std::uint64_t elapsed() const { return elapsed_; }
  // What the display shows now: exactly one of the two is set.
  const TextScreen* shown_text() const { return text_; }
  const Page* shown_page() const { return page_; }
  std::uint64_t presentations() const { return presentations_; }
  bool restored() const { return restored_; }
  std::size_t keys_left() const { return script_.size() - next_; }

 private:
  std::uint32_t start_tick_;
  std::uint64_t elapsed_ = 0;
  std::vector<ScriptedKey> script_;
  std::size_t next_ = 0;
  const TextScreen* text_ = nullptr;
  const Page* page_ = nullptr;
  std::uint64_t presentations_ = 0;
  bool restored_ = false;
};

}  // namespace flackershow
