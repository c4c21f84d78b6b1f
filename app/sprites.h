// The flame and wax-drop sprites, drawn once in the top left corner of page 0
// and read back pixel by pixel into flame_cells and drop_cells, and into
// flame_colours and drop_colours.
#pragma once

#include "app/animation.h"
#include "services/machine.h"

namespace flackershow {

// Leaves page 0 black but for the drop sprite in (0, 0)-(4, 6), ink 4.
void build_sprite_tables(Machine& machine, Animation& animation);

}  // namespace flackershow
