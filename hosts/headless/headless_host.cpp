/*
 * Simulates a display, clock and keyboard in memory. Waiting advances elapsed_, which both sets
 * the tick of the day and decides which scripted keys are due.
 */
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cmath>

namespace flackershow {

std::uint32_t tick_of_day(double seconds) {
  return static_cast<std::uint32_t>(std::floor(seconds * ticks_per_second)) % ticks_per_day;
}

HeadlessHost::HeadlessHost(std::uint32_t start_tick, std::vector<ScriptedKey> script)
    : start_tick_(start_tick % ticks_per_day), script_(std::move(script)) {
  // next_key() and wait_key() look only at the next entry, so the script must be in tick order.
  std::stable_sort(script_.begin(), script_.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.tick < b.tick; });
}

void HeadlessHost::show_text(const TextScreen& text) {
  // Only the address is kept, so the screen must outlive its use through shown_text().
  text_ = &text;
  page_ = nullptr;
  ++presentations_;
}

void HeadlessHost::show_page(const Page& page) {
  page_ = &page;
  text_ = nullptr;
  ++presentations_;
}

std::optional<KeyPress> HeadlessHost::next_key() {
  if (next_ < script_.size() && script_[next_].tick <= elapsed_) return script_[next_++].key;
  return std::nullopt;
}

std::uint32_t HeadlessHost::ticks() { return tick(); }

void HeadlessHost::wait_tick(std::uint32_t) { ++elapsed_; }

void HeadlessHost::wait_key() {
  if (next_ >= script_.size()) throw ScriptExhausted();
  // The maximum keeps the clock from going back: at 50 elapsed ticks, a key due at 30 leaves it at
  // 50.
  elapsed_ = std::max(elapsed_, script_[next_].tick);
}

void HeadlessHost::restore() { restored_ = true; }

}  // namespace flackershow
