// The touch screen of the browser back end: a finger on the canvas is the
// pointer, and the touch controls beside it (web/touch.js puts them on the
// page) are the mouse buttons and Esc.
//
// The finger is the pointer where it touches, so that the pointer's offset
// from the centre steers as the mouse's does and every screen is answered
// where it is touched (the title page's zones, the results screen). A tap
// (a touch that neither lasts nor moves) is a click of the left button
// there, and the pointer stays there, for the controls to click there too;
// a finger lifted after a slide leaves the pointer at the centre, so that
// the marker stops. A control held is its mouse button held at the pointer;
// the Esc control is a tap of Esc, given as the finger lifts: a finger
// rests on a control far longer than a key is tapped, and an Esc still
// held when the credits, cut short by it, hand over to the run would end
// the program there.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include "platform/backend.h"
#include "platform/web/web_input.h"

namespace platform::web {
namespace {

// A touch at most this long and this far from where it began is a tap.
constexpr Nanoseconds tap_longest_ns = 300 * ns_per_ms;
constexpr double tap_farthest_css = 12.0;
constexpr long no_finger = -1;

struct Finger {
    long identifier = no_finger;
    Nanoseconds down_at = 0;
    double start_x = 0.0;
    double start_y = 0.0;
    bool moved = false;
};

Finger& finger() {
    static Finger the_finger;
    return the_finger;
}

void finger_down(Finger& f, const EmscriptenTouchPoint& touch) {
    f.identifier = touch.identifier;
    f.down_at = backend::now_ns();
    f.start_x = static_cast<double>(touch.clientX);
    f.start_y = static_cast<double>(touch.clientY);
    f.moved = false;
    touch_pointer_at(f.start_x, f.start_y);
}

void finger_moved(Finger& f, const EmscriptenTouchPoint& touch) {
    const double x = static_cast<double>(touch.clientX);
    const double y = static_cast<double>(touch.clientY);
    f.moved = f.moved || std::hypot(x - f.start_x, y - f.start_y) > tap_farthest_css;
    touch_pointer_at(x, y);
}

void finger_up(Finger& f) {
    f.identifier = no_finger;
    const bool tap = !f.moved && backend::now_ns() - f.down_at <= tap_longest_ns;
    if (tap) {
        core::button_pressed(1);
    } else {
        touch_pointer_to_centre();
    }
}

// The first finger on the canvas is the pointer; the others are ignored.
EM_BOOL on_canvas_touch(int type, const EmscriptenTouchEvent* event, void*) {
    Finger& f = finger();
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (touch.isChanged == 0) {
            continue;
        }
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART && f.identifier == no_finger) {
            finger_down(f, touch);
        } else if (touch.identifier == f.identifier) {
            if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                finger_moved(f, touch);
            } else if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
                finger_up(f);
            }
        }
    }
    return EM_TRUE;  // no page scroll or zoom, and no mouse events made of it
}

// The controls: a mouse button each (its bit), and Esc.
struct Control {
    const char* element;
    int button;    // 1 left, 2 right, 4 middle; 0 for a key
    int scan_code;
};

// Not const: the page's callbacks take each one's address as their data.
Control controls[] = {
    {"#touch-left", 1, 0},
    {"#touch-middle", 4, 0},
    {"#touch-right", 2, 0},
    {"#touch-esc", 0, 0x01},
};

int& controls_held() {
    static int the_held = 0;
    return the_held;
}

EM_BOOL on_control_touch(int type, const EmscriptenTouchEvent*, void* data) {
    const Control& control = *static_cast<const Control*>(data);
    const bool down = type == EMSCRIPTEN_EVENT_TOUCHSTART;
    if (control.button == 0) {
        if (type == EMSCRIPTEN_EVENT_TOUCHEND) {
            touch_key_tap(control.scan_code);
        }
        return EM_TRUE;
    }
    int& held = controls_held();
    held = down ? (held | control.button) : (held & ~control.button);
    if (down) {
        core::button_pressed(control.button);
    }
    touch_buttons(held);
    return EM_TRUE;
}

}  // namespace

void listen_to_touch() {
    constexpr const char* canvas = "#canvas";
    emscripten_set_touchstart_callback(canvas, nullptr, EM_FALSE, on_canvas_touch);
    emscripten_set_touchmove_callback(canvas, nullptr, EM_FALSE, on_canvas_touch);
    emscripten_set_touchend_callback(canvas, nullptr, EM_FALSE, on_canvas_touch);
    emscripten_set_touchcancel_callback(canvas, nullptr, EM_FALSE, on_canvas_touch);
    for (Control& control : controls) {
        void* data = &control;
        emscripten_set_touchstart_callback(control.element, data, EM_FALSE, on_control_touch);
        emscripten_set_touchend_callback(control.element, data, EM_FALSE, on_control_touch);
        emscripten_set_touchcancel_callback(control.element, data, EM_FALSE, on_control_touch);
    }
}

}  // namespace platform::web
