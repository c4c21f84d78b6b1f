// What the program does with a key script, worked out without running it.
//
// The console hands keys on in script order into a queue of
// key_queue_capacity keys that drops the oldest when a key comes to it full,
// so the queue always holds a run of consecutive script keys. The title page
// takes keys one by one until it reads a Space (the others are dropped); the
// animation reads one key a frame and ends when it reads Esc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "hosts/headless/headless_host.h"

namespace flackershow {

// The console's queue as indices into the script: keys [first, end) are
// queued, keys from `end` on not yet handed on.
struct KeyQueue {
  std::size_t first = 0, end = 0;

  bool empty() const { return first == end; }
  // Hands on key `end`; returns the index of the key it pushed out, if any.
  std::optional<std::size_t> push();
  // The index of the key read, if one is queued.
  std::optional<std::size_t> pop();
};

// The title page under a script (sorted by tick, as the host types it).
struct TitlePlan {
  bool passes = false;        // it reads a Space
  std::uint64_t elapsed = 0;  // the ticks since the start when it does
  KeyQueue queue;             // what is queued then
  // When it never reads one: a Space that the queue pushed out, unread.
  std::optional<std::size_t> lost_space;
  // The last Esc that the queue pushed out on the title page.
  std::optional<std::size_t> lost_esc;
};
TitlePlan plan_title(std::span<const ScriptedKey> script);

// Whether the animation that follows `title` reads an Esc of the script.
struct EscPlan {
  enum class Fate { none_typed, read, taken_by_title, pushed_out };
  Fate fate = Fate::none_typed;
  // The Esc read or, when none is, the last one typed.
  std::optional<std::size_t> esc;
};
// Follows the animation as if every frame lasted one tick. The frame that
// ends a candle's life waits a second longer, so the real queue holds at least
// as many keys at every poll and loses at least the keys lost here: a `none`,
// `taken_by_title` or `pushed_out` answer is exact, a `read` may not be (a
// flood of keys while a candle goes out); the recorder watches for that.
EscPlan plan_esc(std::span<const ScriptedKey> script, const TitlePlan& title);

constexpr bool is_esc(const KeyPress& key) { return key.character == 27; }
constexpr bool is_space(const KeyPress& key) { return key.character == ' '; }

}  // namespace flackershow
