// The input a replay script gives, held as the headless back end holds it.
#include <algorithm>

#include "platform/internal/recording.h"

namespace platform {
namespace {

constexpr int game_screen_width = 640;
constexpr int game_screen_height = 480;

// Only codes 1 to 127 are held, so apply_event never indexes key_down with 0, a negative number or
// 128 and up.
bool is_held_key(int scan_code) { return scan_code > 0 && scan_code < 128; }

}  // namespace

void apply_event(ScriptedInput& input, const headless::Event& event) {
    using headless::EventKind;
    switch (event.kind) {
        case EventKind::mouse:
            input.away = false;
            input.x = event.x;
            input.y = event.y;
            input.buttons = event.buttons;
            break;
        case EventKind::away:
            // Position and buttons keep their old values; scripted_reading hides them until the
            // next mouse event clears the flag.
            input.away = true;
            break;
        case EventKind::press:
        case EventKind::release:
            if (is_held_key(event.scan_code)) {
                input.key_down[static_cast<std::size_t>(event.scan_code)] = event.kind == EventKind::press;
            }
            // Separate from the held state: a code outside the held range can still give a stroke,
            // and a release does not clear one.
            if (event.registers_stroke) {
                input.stroke = true;
            }
            break;
        case EventKind::close:
            input.stroke = true;
            break;
        case EventKind::shot:
            break;
    }
}

MouseReading scripted_reading(const ScriptedInput& input) {
    if (input.away) {
        return {-1, -1, -1, -1, -1};
    }
    return {input.x, input.y, 0, input.buttons, 0};
}

void move_scripted_pointer(ScriptedInput& input, int x, int y) {
    if (input.away) {
        return;
    }
    // Kept to 0..639 and 0..479: a move to x = 700 lands on 639.
    input.x = std::clamp(x, 0, game_screen_width - 1);
    input.y = std::clamp(y, 0, game_screen_height - 1);
}

}  // namespace platform
