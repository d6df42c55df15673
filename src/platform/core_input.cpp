// The input rules every back end shares: the mouse reading with set mouse's
// pending position, the key levels with the presses between two readings,
// and the key-stroke register.
#include <algorithm>
#include <array>
#include <limits>

#include "platform/backend.h"
#include "platform/internal/core.h"
#include "platform/internal/recording.h"

namespace platform {
namespace {

// How long a reading keeps returning the position set by set_mouse when the
// pointer's own report of the move does not arrive.
constexpr Nanoseconds warp_settle_ns = 250 * ns_per_ms;

constexpr int key_count = 256;
constexpr int button_count = 3;  // the bits 1, 2 and 4

// When a button or key was reported pressed and not read since; never, for
// none.
constexpr Nanoseconds never = std::numeric_limits<Nanoseconds>::min();

struct InputState {
    bool stroke_registered = false;
    core::PendingPointer pending;
    std::array<Nanoseconds, button_count> buttons_pressed_at = {never, never, never};
    std::array<Nanoseconds, key_count> keys_pressed_at = make_never_pressed();

    static std::array<Nanoseconds, key_count> make_never_pressed() {
        std::array<Nanoseconds, key_count> at{};
        at.fill(never);
        return at;
    }
};

InputState& input() {
    static InputState the_input;
    return the_input;
}

constexpr MouseReading no_reading{-1, -1, -1, -1, -1};

}  // namespace

namespace core {

bool registers_stroke(PcKey key) {
    if (key.extended) {
        // Of the keys with an E0 prefix, the cursor block and the keypad's
        // Enter and divide; not the right Ctrl and Alt, the system keys,
        // nor Print Screen.
        return (key.code >= 0x47 && key.code <= 0x53) || key.code == 0x1C || key.code == 0x35;
    }
    switch (key.code) {
        case 0x1D:  // Ctrl
        case 0x2A:  // left Shift
        case 0x36:  // right Shift
        case 0x38:  // Alt
        case 0x3A:  // Caps Lock
        case 0x45:  // Num Lock
        case 0x46:  // Scroll Lock
            return false;
        default:
            break;
    }
    // Esc up to the keypad's full stop, every key in between typing a
    // character or being a function key or a keypad key; then the key beside
    // the left Shift, F11 and F12.
    return (key.code >= 0x01 && key.code <= 0x53) || key.code == 0x56 || key.code == 0x57 ||
           key.code == 0x58;
}

void register_key_stroke() { input().stroke_registered = true; }

void button_pressed(int button) {
    const Nanoseconds now = backend::now_ns();
    for (int bit = 0; bit < button_count; ++bit) {
        if ((button & (1 << bit)) != 0) {
            input().buttons_pressed_at[static_cast<std::size_t>(bit)] = now;
        }
    }
}

void key_pressed(int scan_code) {
    if (scan_code >= 0 && scan_code < key_count) {
        input().keys_pressed_at[static_cast<std::size_t>(scan_code)] = backend::now_ns();
    }
}

bool press_still_counts(Nanoseconds pressed_at, Nanoseconds now) {
    return pressed_at != never && now - pressed_at <= press_kept_ns;
}

void forget_key_presses() { input().keys_pressed_at.fill(never); }

MouseReading with_presses(const MouseReading& reading, int pressed_buttons) {
    if (reading.buttons < 0) {
        return reading;
    }
    MouseReading pressed = reading;
    pressed.buttons |= pressed_buttons;
    return pressed;
}

bool take_key_stroke() {
    InputState& state = input();
    const bool registered = state.stroke_registered;
    state.stroke_registered = false;
    return registered;
}

namespace {

// The buttons pressed lately and not read since, as a mask; the reading
// takes them. The clock is read only when a press waits.
int take_button_presses() {
    std::array<Nanoseconds, button_count>& pressed_at = input().buttons_pressed_at;
    if (std::all_of(pressed_at.begin(), pressed_at.end(), [](Nanoseconds at) { return at == never; })) {
        return 0;
    }
    const Nanoseconds now = backend::now_ns();
    int pressed = 0;
    for (int bit = 0; bit < button_count; ++bit) {
        Nanoseconds& at = pressed_at[static_cast<std::size_t>(bit)];
        if (press_still_counts(at, now)) {
            pressed |= 1 << bit;
        }
        at = never;
    }
    return pressed;
}

bool take_key_press(int scan_code) {
    if (scan_code < 0 || scan_code >= key_count) {
        return false;
    }
    Nanoseconds& at = input().keys_pressed_at[static_cast<std::size_t>(scan_code)];
    if (at == never) {
        return false;
    }
    const bool pressed = press_still_counts(at, backend::now_ns());
    at = never;
    return pressed;
}

}  // namespace

void pointer_arrived() { input().pending.active = false; }

MouseReading mouse_reading(const backend::Pointer& pointer, const PendingPointer& pending) {
    if (!pointer.active || (!pending.active && !pointer.inside)) {
        return no_reading;
    }
    if (pending.active) {
        return {pending.x, pending.y, 0, pointer.buttons, 0};
    }
    if (!pointer.has_position) {
        return no_reading;
    }
    return {pointer.x, pointer.y, 0, pointer.buttons, 0};
}

void reset_input_and_waits() {
    input() = InputState{};
    forget_wait_deadline();
}

}  // namespace core

MouseReading read_mouse() {
    backend::service();
    core::PendingPointer& pending = input().pending;
    if (pending.active && backend::now_ns() > pending.until) {
        pending.active = false;
    }
    const MouseReading reading = core::mouse_reading(backend::read_pointer(), pending);
    const int pressed = core::take_button_presses();
    return recording::hooks().mouse_reading(core::with_presses(reading, pressed));
}

void set_mouse(int x, int y, int visibility, int confinement) {
    if (!recording::hooks().set_mouse(x, y)) {
        return;  // the script has the pointer
    }
    const backend::PointerMoveResult move = backend::move_pointer(x, y, visibility, confinement);
    core::PendingPointer& pending = input().pending;
    switch (move.outcome) {
        case backend::PointerMove::not_moved:
            break;
        case backend::PointerMove::already_there:
            pending.active = false;
            break;
        case backend::PointerMove::sent:
            pending = {true, move.x, move.y, backend::now_ns() + warp_settle_ns};
            break;
    }
}

std::int8_t is_key_down(int scan_code) {
    backend::service();
    const bool pressed = core::take_key_press(scan_code);
    const bool down = recording::hooks().key_down(scan_code, backend::key_held(scan_code) || pressed);
    return down ? std::int8_t{-1} : std::int8_t{0};
}

double clock_seconds() { return recording::hooks().clock_seconds(backend::clock_seconds()); }

}  // namespace platform
