// The sway motion: an offset of 0, 1 or 2 pixels that swings back and forth,
// holding at each end for five advances.
#pragma once

#include "app/animation.h"

namespace flackershow {

void sway_advance(SwayState& sway);

}  // namespace flackershow
