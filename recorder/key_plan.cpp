/*
 * Plays a key script against a simulated clock and key queue to foretell whether the title page
 * ends and what becomes of the Esc. plan_title() runs first, and plan_esc() carries on from the
 * clock and queue it leaves. The queue holds places, that is indices into the script, rather than
 * keys.
 */
#include "recorder/key_plan.h"

#include <algorithm>

#include "app/driver.h"
#include "app/frame.h"

namespace flackershow {

std::optional<std::size_t> ScriptQueue::hand_on() {
  const auto dropped = ring_.push(handed_++);
  // Places enter in script order, so the one after the last to leave, whether dropped here or read
  // in poll(), is the earliest that can still be waiting.
  if (dropped) first_ = *dropped + 1;
  return dropped;
}

std::optional<std::size_t> ScriptQueue::poll() {
  const auto read = ring_.pop();
  if (read) first_ = *read + 1;
  return read;
}

bool ends_title_page(const ScriptedKey& key) { return ends_title_page(key_text(key.key)); }
bool ends_animation(const ScriptedKey& key) { return ends_animation(key_text(key.key)); }

namespace {

// The console and the headless host between them, for the keys only.
class KeySim {
 public:
  explicit KeySim(std::span<const ScriptedKey> script) : script_(script) {}

  // Hands on every key typed by now; `lost` is called with each key pushed out.
  template <typename Lost>
  void pump(Lost&& lost) {
    // Stops at the first key not yet due, so a later entry with a smaller tick waits behind it.
    while (queue.handed() < script_.size() && script_[queue.handed()].tick <= elapsed) {
      if (auto out = queue.hand_on()) lost(*out);
    }
  }
  bool script_done() const { return queue.handed() == script_.size(); }
  // Valid only while script_done() is false.
  std::uint64_t next_tick() const { return script_[queue.handed()].tick; }
  const ScriptedKey& key(std::size_t place) const { return script_[place]; }

  ScriptQueue queue;
  std::uint64_t elapsed = 0;

 private:
  std::span<const ScriptedKey> script_;
};

}  // namespace

// Reads queued keys without moving the clock, which jumps to the next typed key only once the
// queue is empty.
TitlePlan plan_title(std::span<const ScriptedKey> script) {
  KeySim sim(script);
  TitlePlan plan;
  auto lost = [&](std::size_t place) {
    if (ends_title_page(sim.key(place))) plan.lost_space = place;
    if (ends_animation(sim.key(place))) plan.lost_esc = place;
  };
  for (;;) {
    sim.pump(lost);
    if (auto read = sim.queue.poll()) {
      if (ends_title_page(sim.key(*read))) break;
      continue;
    }
    // Waits for a key: the clock moves on to the next one typed.
    while (sim.queue.empty()) {
      // With no key queued or still to come, nothing can end the page.
      if (sim.script_done()) return plan;
      sim.elapsed = std::max(sim.elapsed, sim.next_tick());
      sim.pump(lost);
    }
  }
  plan.passes = true;
  // An earlier Space that was pushed out no longer matters once another has ended the page; a lost
  // Esc is kept for plan_esc().
  plan.lost_space.reset();
  plan.elapsed = sim.elapsed;
  plan.queue = sim.queue;
  return plan;
}

EscPlan plan_esc(std::span<const ScriptedKey> script, const TitlePlan& title) {
  EscPlan plan;
  for (std::size_t i = script.size(); i-- > 0;) {
    if (ends_animation(script[i])) {
      plan.esc = i;
      break;
    }
  }
  if (!plan.esc) return plan;
  // The last Esc left the queue during the title page. lost_esc holds the last one pushed out
  // there, so equality tells that from being read.
  if (*plan.esc < title.queue.first()) {
    plan.fate =
        title.lost_esc == plan.esc ? EscPlan::Fate::pushed_out : EscPlan::Fate::taken_by_title;
    return plan;
  }
  KeySim sim(script);
  sim.queue = title.queue;
  sim.elapsed = title.elapsed;
  auto lost = [](std::size_t) {};
  for (;;) {
    if (sim.queue.empty()) {
      // Every Esc handed on has been read or lost: wait for the next key.
      if (sim.script_done()) break;
      sim.elapsed = std::max(sim.elapsed + 1, sim.next_tick());
    } else {
      // One key at most is read per tick here, so keys typed faster pile up and can push others
      // out.
      ++sim.elapsed;
    }
    sim.pump(lost);
    if (auto read = sim.queue.poll(); read && ends_animation(sim.key(*read))) {
      plan.fate = EscPlan::Fate::read;
      // The first Esc read ends the animation, so it may replace the later one found above.
      plan.esc = *read;
      return plan;
    }
  }
  plan.fate = EscPlan::Fate::pushed_out;
  return plan;
}

}  // namespace flackershow
