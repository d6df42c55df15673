// The browser's names of the keys (KeyboardEvent.code) as PC scan codes.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <optional>
#include <string_view>

#include "platform/backend.h"

namespace platform::web {

// The key of a PC keyboard at the place of the key named by the browser, or
// nothing for a key a PC keyboard does not have (media keys, "Fn").
std::optional<core::PcKey> pc_key_of_code(std::string_view code);

}  // namespace platform::web
