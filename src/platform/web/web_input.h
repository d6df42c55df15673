// What the browser back end's files share with each other.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

namespace platform::web {

// Starts following the page's mouse, pointer lock, key, focus and
// visibility events (once; later calls do nothing).
void listen_to_input();

}  // namespace platform::web
