// The pointer and the keys of the browser back end, kept up to date by the
// page's events (they arrive while the game waits) and read by the core.
//
// Pointer: once the player has clicked into the canvas the page takes the
// pointer lock; from then on the back end keeps its own position, moved by
// the lock's relative motion and clamped to the screen, so that set mouse
// can put it at the centre as the game expects. Without the lock (before
// the first click, or after the player pressed Esc to leave it) the reading
// is the absolute position over the canvas, and none outside it. With the
// page hidden or another window focused there is no reading either.
#include "platform/web/web_input.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/internal/screen.h"
#include "platform/web/web_keys.h"

namespace platform {
namespace {

constexpr const char* canvas = "#canvas";
constexpr int key_codes = 128;

struct InputState {
    bool focused = true;
    bool visible = true;
    bool over_canvas = false;
    bool locked = false;
    bool has_position = false;
    double x = 0.0;  // screen pixels, with the fraction the lock's motion leaves
    double y = 0.0;
    int buttons = 0;
    bool awaiting_move = false;  // set mouse sent a position the lock did not take
    bool held[key_codes][2] = {};
    // The pointer is a finger's (web_touch.cpp): the page may put it
    // anywhere, there being no system pointer to move.
    bool touch = false;
    int touch_buttons = 0;  // the touch controls held
    // The gamepad gives the position once moved or pressed, until the
    // mouse (or a finger) moves.
    bool pad_drives = false;
};

InputState& input() {
    static InputState the_input;
    return the_input;
}

EM_JS(void, web_show_pointer, (int shown), {
    const element = document.getElementById("canvas");
    if (element) element.style.cursor = shown ? "" : "none";
});

EM_JS(int, web_page_has_focus, (), { return document.hasFocus() ? 1 : 0; });
EM_JS(int, web_page_is_visible, (), { return document.visibilityState !== "hidden" ? 1 : 0; });

// Where the canvas lies in the page's viewport, in CSS pixels.
struct CanvasRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

EM_JS(void, web_canvas_rect, (double* rect), {
    const element = document.getElementById("canvas");
    const box = element ? element.getBoundingClientRect() : {left : 0, top : 0, width : 0, height : 0};
    HEAPF64.set([ box.left, box.top, box.width, box.height ], rect >> 3);
});

// Nothing while the canvas has no size on the page.
bool canvas_rect(CanvasRect& rect) {
    double values[4] = {};
    web_canvas_rect(values);
    rect = {values[0], values[1], values[2], values[3]};
    return rect.width > 0.0 && rect.height > 0.0;
}

double clamp_to(double position, int size) {
    return std::clamp(position, 0.0, static_cast<double>(size) - 1.0);
}

void forget_held_input(InputState& s) {
    std::memset(s.held, 0, sizeof s.held);
    s.buttons = 0;
    s.touch_buttons = 0;
}

// Mouse ---------------------------------------------------------------------

void follow_absolute(InputState& s, const EmscriptenMouseEvent& event, const CanvasRect& rect) {
    const detail::Screen& screen = detail::screen();
    const double x = event.clientX - rect.left;
    const double y = event.clientY - rect.top;
    s.over_canvas = x >= 0.0 && y >= 0.0 && x < rect.width && y < rect.height;
    if (!s.over_canvas) {
        return;
    }
    s.x = clamp_to(std::floor(x * screen.width / rect.width), screen.width);
    s.y = clamp_to(std::floor(y * screen.height / rect.height), screen.height);
    s.has_position = true;
}

// The lock's motion is in CSS pixels too: a move across the canvas crosses
// the screen, as without the lock.
void follow_lock(InputState& s, const EmscriptenMouseEvent& event, const CanvasRect& rect) {
    const detail::Screen& screen = detail::screen();
    s.x = clamp_to(s.x + event.movementX * screen.width / rect.width, screen.width);
    s.y = clamp_to(s.y + event.movementY * screen.height / rect.height, screen.height);
    s.has_position = true;
}

// The press rule's bit of a mousedown's button (0 left, 1 middle, 2 right).
int button_bit(int button) {
    switch (button) {
        case 0:
            return 1;
        case 1:
            return 4;
        case 2:
            return 2;
        default:
            return 0;
    }
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* event, void*) {
    InputState& s = input();
    s.buttons = event->buttons & 7;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        // A tap or a quick click comes up again before the game reads it.
        core::button_pressed(button_bit(event->button));
    }
    CanvasRect rect;
    if (!detail::screen().open || !canvas_rect(rect)) {
        return EM_FALSE;
    }
    s.touch = false;
    s.pad_drives = false;
    if (s.locked) {
        follow_lock(s, *event, rect);
    } else {
        follow_absolute(s, *event, rect);
    }
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && s.awaiting_move) {
        s.awaiting_move = false;
        core::pointer_arrived();  // the player moved it: the readings follow again
    }
    return EM_FALSE;
}

EM_BOOL on_mouse_leave(int, const EmscriptenMouseEvent*, void*) {
    input().over_canvas = false;
    return EM_FALSE;
}

EM_BOOL on_pointer_lock(int, const EmscriptenPointerlockChangeEvent* event, void*) {
    InputState& s = input();
    s.locked = event->isActive != 0 && std::strcmp(event->id, "canvas") == 0;
    if (s.locked && !s.has_position) {
        const detail::Screen& screen = detail::screen();
        s.x = screen.width / 2;
        s.y = screen.height / 2;
        s.has_position = true;
    }
    return EM_FALSE;
}

// Keys ------------------------------------------------------------------------

// Alt+Enter switches the page to full screen (the page does it): no key
// stroke, as in the desktop window.
bool is_full_screen_switch(const EmscriptenKeyboardEvent& event, const core::PcKey& key) {
    return event.altKey != 0 && key.code == 0x1C;
}

// Keys held with Ctrl or the system key are the browser's shortcuts, and the
// function keys its own commands (reload, full screen, the developer tools):
// those keep their meaning on the page. Every other key the game may read is
// kept from scrolling or moving the focus.
bool keeps_from_page(const EmscriptenKeyboardEvent& event, const core::PcKey& key) {
    const bool function_key = !key.extended && ((key.code >= 0x3B && key.code <= 0x44) ||
                                                key.code == 0x57 || key.code == 0x58);
    return event.ctrlKey == 0 && event.metaKey == 0 && !function_key;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void*) {
    const std::optional<core::PcKey> key = web::pc_key_of_code(event->code);
    if (!key || key->code <= 0 || key->code >= key_codes) {
        return EM_FALSE;
    }
    InputState& s = input();
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    s.held[key->code][key->extended ? 1 : 0] = down;
    if (down && event->repeat == 0) {
        core::key_pressed(key->code);
    }
    if (down && !is_full_screen_switch(*event, *key) && core::registers_stroke(*key)) {
        core::register_key_stroke();
    }
    return keeps_from_page(*event, *key) ? EM_TRUE : EM_FALSE;
}

// Focus and visibility ---------------------------------------------------------

EM_BOOL on_focus(int type, const EmscriptenFocusEvent*, void*) {
    InputState& s = input();
    s.focused = type == EMSCRIPTEN_EVENT_FOCUS;
    if (!s.focused) {
        forget_held_input(s);  // the key and button releases go elsewhere
    }
    return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    InputState& s = input();
    s.visible = event->hidden == 0;
    if (!s.visible) {
        forget_held_input(s);
    }
    return EM_FALSE;
}

}  // namespace

namespace web {

void touch_pointer_at(double client_x, double client_y) {
    InputState& s = input();
    CanvasRect rect;
    if (!detail::screen().open || !canvas_rect(rect)) {
        return;
    }
    // A finger that slides off the canvas keeps the pointer at its edge.
    const detail::Screen& screen = detail::screen();
    s.x = clamp_to(std::floor((client_x - rect.left) * screen.width / rect.width), screen.width);
    s.y = clamp_to(std::floor((client_y - rect.top) * screen.height / rect.height), screen.height);
    s.has_position = true;
    s.over_canvas = true;
    s.touch = true;
    s.pad_drives = false;
    if (s.awaiting_move) {
        s.awaiting_move = false;
        core::pointer_arrived();
    }
}

void touch_pointer_to_centre() {
    InputState& s = input();
    const detail::Screen& screen = detail::screen();
    if (!s.touch || !screen.open) {
        return;
    }
    s.x = screen.width / 2;
    s.y = screen.height / 2;
}

void touch_buttons(int held) { input().touch_buttons = held & 7; }

void touch_key_tap(int scan_code) {
    core::key_pressed(scan_code);
    if (core::registers_stroke({scan_code, false})) {
        core::register_key_stroke();
    }
}

void listen_to_input() {
    static bool listening = false;
    if (listening) {
        return;
    }
    listening = true;
    InputState& s = input();
    s.focused = web_page_has_focus() != 0;
    s.visible = web_page_is_visible() != 0;
    const char* page = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_mousedown_callback(page, nullptr, EM_FALSE, on_mouse);
    emscripten_set_mouseup_callback(page, nullptr, EM_FALSE, on_mouse);
    emscripten_set_mousemove_callback(page, nullptr, EM_FALSE, on_mouse);
    emscripten_set_mouseleave_callback(canvas, nullptr, EM_FALSE, on_mouse_leave);
    emscripten_set_pointerlockchange_callback(page, nullptr, EM_FALSE, on_pointer_lock);
    emscripten_set_keydown_callback(window, nullptr, EM_FALSE, on_key);
    emscripten_set_keyup_callback(window, nullptr, EM_FALSE, on_key);
    emscripten_set_focus_callback(window, nullptr, EM_FALSE, on_focus);
    emscripten_set_blur_callback(window, nullptr, EM_FALSE, on_focus);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility);
    listen_to_touch();
}

}  // namespace web

namespace backend {

Pointer read_pointer() {
    InputState& s = input();
    const web::PadReading pad = web::read_gamepad(true);
    s.pad_drives = s.pad_drives || pad.took_over;
    Pointer pointer;
    pointer.active = s.focused && s.visible;
    pointer.inside = s.locked || s.over_canvas || s.pad_drives;
    pointer.has_position = s.has_position || s.pad_drives;
    pointer.x = static_cast<int>(s.x);
    pointer.y = static_cast<int>(s.y);
    pointer.buttons = s.buttons | s.touch_buttons | pad.buttons;
    if (s.pad_drives) {
        const detail::Screen& screen = detail::screen();
        pointer.x = std::clamp(screen.width / 2 + pad.offset_x, 0, screen.width - 1);
        pointer.y = std::clamp(screen.height / 2 + pad.offset_y, 0, screen.height - 1);
    }
    return pointer;
}

// The confinement stays as it is: the lock is the player's to give (with a
// click) and to take back (with Esc).
PointerMoveResult move_pointer(int x, int y, int visibility, int) {
    web_show_pointer(visibility != 0 ? 1 : 0);
    InputState& s = input();
    const detail::Screen& screen = detail::screen();
    if (!screen.open || !s.focused || !s.visible) {
        return {};
    }
    const int to_x = std::clamp(x, 0, screen.width - 1);
    const int to_y = std::clamp(y, 0, screen.height - 1);
    if (s.locked || s.touch) {
        s.x = to_x;
        s.y = to_y;
        s.has_position = true;
        return {PointerMove::already_there, to_x, to_y};
    }
    // The page cannot move the system pointer: the readings give the
    // position set until the player moves it.
    s.awaiting_move = true;
    return {PointerMove::sent, to_x, to_y};
}

bool key_held(int scan_code) {
    if (scan_code <= 0 || scan_code >= key_codes) {
        return false;
    }
    const InputState& s = input();
    const bool pad_esc = scan_code == 0x01 && web::read_gamepad(false).back;
    return pad_esc || s.held[scan_code][0] || s.held[scan_code][1];
}

}  // namespace backend
}  // namespace platform
