// The browser's gamepad (the Gamepad API), read at every reading of the
// pointer and of Esc: the left stick is the pointer's offset from the
// screen's centre (full tilt 240 pixels, past a dead zone of 0.12 of the
// stick's travel), A, B and X (buttons 0, 2 and 1 of the standard layout:
// 0, 1, 2) are the left, right and middle mouse buttons, Back/Select
// (button 8) is Esc.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/backend.h"
#include "platform/web/web_input.h"

namespace platform::web {
namespace {

constexpr double dead_zone = 0.12;
constexpr double reach = 240.0;
constexpr int esc_scan_code = 0x01;

// The first gamepad's levels: stick x and y, then A, B, X, Back as 0 or 1;
// 0 when there is none.
EM_JS(int, web_read_gamepad, (double* levels), {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
        if (!pad || !pad.connected) continue;
        const button = (i) => (pad.buttons[i] && pad.buttons[i].pressed) ? 1 : 0;
        HEAPF64.set([ pad.axes[0] || 0, pad.axes[1] || 0, button(0), button(1), button(2), button(8) ],
                    levels >> 3);
        return 1;
    }
    return 0;
});

double stick_offset(double axis) {
    const double distance = std::min(std::fabs(axis), 1.0);
    if (distance <= dead_zone) {
        return 0.0;
    }
    const double pixels = std::round((distance - dead_zone) * reach / (1.0 - dead_zone));
    return axis < 0.0 ? -pixels : pixels;
}

}  // namespace

PadReading read_gamepad(bool take) {
    static PadReading last;
    double levels[6] = {};
    PadReading now;
    if (web_read_gamepad(levels) != 0) {
        now.offset_x = static_cast<int>(stick_offset(levels[0]));
        now.offset_y = static_cast<int>(stick_offset(levels[1]));
        now.buttons = (levels[2] != 0.0 ? 1 : 0) + (levels[3] != 0.0 ? 2 : 0) + (levels[4] != 0.0 ? 4 : 0);
        now.back = levels[5] != 0.0;
    }
    for (const int bit : {1, 2, 4}) {
        if ((now.buttons & bit) != 0 && (last.buttons & bit) == 0) core::button_pressed(bit);
    }
    if (now.back && !last.back) {
        core::key_pressed(esc_scan_code);
        core::register_key_stroke();
    }
    const bool changed = now.offset_x != last.offset_x || now.offset_y != last.offset_y ||
                         now.buttons != last.buttons || now.back != last.back;
    const bool engaged = now.offset_x != 0 || now.offset_y != 0 || now.buttons != 0 || now.back;
    static bool took_over = false;
    took_over = took_over || (changed && engaged);
    last = now;
    now.took_over = took_over;
    took_over = took_over && !take;
    return now;
}

}  // namespace platform::web
