// What the browser back end's files share with each other.
#pragma once

namespace platform::web {

// Starts following the page's mouse, pointer lock, key, focus and
// visibility events (once; later calls do nothing).
void listen_to_input();

}  // namespace platform::web
