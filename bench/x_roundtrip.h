// One round trip to the X server as a present makes it at the least: a
// one-row XShmPutImage into the game's window and an XSync, timed from
// before the put to after the sync.
#pragma once

#include <vector>

namespace bench {

// Microseconds of `count` such round trips, on a connection of its own, into
// the window the back end opened; empty when there is no such window or the
// server has no MIT-SHM.
std::vector<double> x_roundtrip_microseconds(int count);

}  // namespace bench
