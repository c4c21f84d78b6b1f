// The flame, the wick and the wax drop, plotted in every flame frame on the
// hidden page; all follow the candle down as it burns.
#pragma once

#include "app/animation.h"
#include "services/machine.h"

namespace flackershow {

// The flame from flame_cells, each row shifted by row_sway, which advances
// once per row.
void draw_flame(Machine& machine, Animation& animation);
// The wick: five grey pixels over the flame's lower middle.
void draw_wick(Machine& machine, Animation& animation);
// The drop from drop_cells at drop_row, shown only between the candle's top
// and the holder; its rows from y 249 on stand one pixel further right.
void draw_drop(Machine& machine, Animation& animation);

}  // namespace flackershow
