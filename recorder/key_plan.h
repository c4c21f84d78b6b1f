// What the program does with a key script, worked out without running it.
//
// The console hands keys on in script order into its drop-oldest KeyRing; the
// plan keeps the same ring, of the keys' places in the script, so the queue
// it follows is the console's own. The title page and the frame loop read the
// keys as the console's poll gives them, through the animation's own rules:
// the title page drops keys until ends_title_page, the animation reads one
// key a frame and ends on ends_animation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "hosts/headless/headless_host.h"
#include "services/console.h"
#include "services/key_ring.h"

namespace flackershow {

// The console's queue over a script, as places in it. Keys [first(),
// handed()) are queued; those before first() were read or pushed out.
class ScriptQueue {
 public:
  bool empty() const { return ring_.empty(); }
  std::size_t first() const { return first_; }
  std::size_t handed() const { return handed_; }
  // Hands on key handed(); returns the place of the key it pushed out, if any.
  std::optional<std::size_t> hand_on();
  // The place of the key a poll reads, if one is queued.
  std::optional<std::size_t> poll();

 private:
  KeyRing<key_queue_capacity, std::size_t> ring_;
  std::size_t first_ = 0, handed_ = 0;
};

// Whether a key of the script, as the console's poll returns it, ends the
// title page or the animation.
bool ends_title_page(const ScriptedKey& key);
bool ends_animation(const ScriptedKey& key);

// The title page under a script (sorted by tick, as the host types it).
struct TitlePlan {
  bool passes = false;        // it reads a Space
  std::uint64_t elapsed = 0;  // the ticks since the start when it does
  ScriptQueue queue;          // what is queued then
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

}  // namespace flackershow
