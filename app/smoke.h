// The burn-out: a column of smoke rising from the burnt-down candle, then a
// second's pause and a new candle.
#pragma once

#include "app/animation.h"
#include "services/machine.h"

namespace flackershow {

// One smoke frame, in place of flame, wick and drop. When the column has
// risen off the screen, pauses a second and starts a new candle.
void smoke_step(Machine& machine, Animation& animation);

}  // namespace flackershow
