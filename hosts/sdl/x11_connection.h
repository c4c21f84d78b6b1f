// A window whose display connection breaks: killed from outside (xkill), or
// the X server gone. Xlib's default then prints several lines and exits; this
// prints one line naming what happened and ends the process with status 1.
// There is no screen left to put back then.
#pragma once

namespace flackershow {

// From now on, for every X connection of the process (SDL's among them).
void watch_x11_connection();
// Xlib's default again.
void unwatch_x11_connection();

}  // namespace flackershow
