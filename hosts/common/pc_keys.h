// The PC keyboard as one table: for each key its {normal, shift, ctrl, alt}
// codes, each scan code * 256 + character code, 0 where the combination gives
// no key. Window, terminal and recorder translate through this table only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "services/host.h"

namespace flackershow {

enum class Modifier { none = 0, shift = 1, ctrl = 2, alt = 3 };

struct PcKey {
  std::string_view name;  // the unshifted character, or a lower-case key name
  std::array<std::uint16_t, 4> codes;
};

// Every key of the table, in scan-code order.
std::span<const PcKey> pc_keys();

// The key called `name` ("a", "7", ";", "space", "esc", "f1", "up", "pgdn",
// ...), if there is one.
const PcKey* find_pc_key(std::string_view name);

// The press of `key` with `modifier`, if that combination gives one.
std::optional<KeyPress> press(const PcKey& key, Modifier modifier = Modifier::none);

// A printable ASCII character (32-126) as typed on a US keyboard: the
// character and the scan code of the key that gives it.
std::optional<KeyPress> press_for_character(char character);

}  // namespace flackershow
