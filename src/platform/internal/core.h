// What the platform core's own files share with each other, beside the
// contract of backend.h.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

namespace platform::core {

// True, clearing the register, when a key stroke was registered.
bool take_key_stroke();

// No wait has ended yet.
void forget_wait_deadline();

}  // namespace platform::core
