// The static scene: the candle's top with its wick stub and the holder under
// the candle, drawn once on page 0 and saved as top_block and base_block.
#pragma once

#include "app/animation.h"
#include "services/machine.h"

namespace flackershow {

// Where the blocks were saved from.
inline constexpr int top_block_x = 303, top_block_y = 67;
inline constexpr int base_block_x = 185, base_block_y = 250;

// Leaves the scene on page 0 and the ink 14.
void draw_scene(Machine& machine, Animation& animation);

}  // namespace flackershow
