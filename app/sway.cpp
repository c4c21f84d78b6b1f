/*
 * Moves an offset between 0 and 2, with a pause and a change of direction at both ends.
 */
#include "app/sway.h"

namespace flackershow {

void sway_advance(SwayState& sway) {
  sway.sway_offset = sway.sway_offset + sway.sway_step;
  if (sway.sway_offset != 0 && sway.sway_offset != 2) return;
  // Going up, the offset runs 1, 2, 2, 2, 2, 2, 1 while sway_hold runs 0, 1, 2, 3, 4, 0, 0.
  if (sway.sway_hold > 3) {
    sway.sway_step = -sway.sway_saved_step;
    sway.sway_hold = 0;
    return;
  }
  sway.sway_hold = sway.sway_hold + 1;
  if (sway.sway_hold == 1) {
    sway.sway_saved_step = sway.sway_step;
    sway.sway_step = 0;
  }
}

}  // namespace flackershow
