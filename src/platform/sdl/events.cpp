// The window's events: key strokes and the close box for the key-stroke
// register, presses for the core's press rule, the full-screen switch,
// exposures, and the pointer arriving where set_mouse sent it; and when the
// events are looked at.
#include "platform/internal/system_clock.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/window.h"

namespace platform::sdl {
namespace {

void handle_window_event(WindowState& w, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            core::register_key_stroke();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            w.refresh_all = true;
            break;
        default:
            break;
    }
}

void handle_key_down(WindowState& w, const SDL_KeyboardEvent& event) {
    if (event.repeat == 0) {
        note_pc_key_press(event.keysym);
    }
    if (is_full_screen_switch(event.keysym)) {
        if (event.repeat == 0) {
            w.wanted_full_screen = !w.wanted_full_screen;
        }
    } else if (registers_stroke(event.keysym)) {
        core::register_key_stroke();
    }
}

void handle_motion(WindowState& w, const SDL_MouseMotionEvent& event) {
    SentPointer& sent = w.sent_pointer;
    if (sent.on_its_way && event.x == sent.window_x && event.y == sent.window_y) {
        sent.on_its_way = false;
        core::pointer_arrived();
    }
}

void handle_button_down(const SDL_MouseButtonEvent& event) {
    switch (event.button) {
        case SDL_BUTTON_LEFT:
            core::button_pressed(1);
            break;
        case SDL_BUTTON_RIGHT:
            core::button_pressed(2);
            break;
        case SDL_BUTTON_MIDDLE:
            core::button_pressed(4);
            break;
        default:
            break;
    }
}

void handle_event(WindowState& w, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            core::register_key_stroke();
            break;
        case SDL_WINDOWEVENT:
            handle_window_event(w, event.window);
            break;
        case SDL_KEYDOWN:
            handle_key_down(w, event.key);
            break;
        case SDL_MOUSEMOTION:
            handle_motion(w, event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
            handle_button_down(event.button);
            break;
        default:
            break;
    }
}

}  // namespace

void pump_events(WindowState& w) {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle_event(w, event);
    }
    follow_full_screen_presses(w);
    w.last_pump = detail::monotonic_ns();
    w.events_known_at = w.last_pump;
}

namespace {

// Whether to pump after the connection was watched until `now`: something
// arrived on it, or SDL's own pump is due.
void pump_if_needed(WindowState& w, bool arrived, Nanoseconds now) {
    if (arrived || now - w.last_pump >= sdl_pump_period_ns) {
        pump_events(w);
    } else {
        w.events_known_at = now;
    }
}

}  // namespace

void catch_up_events(WindowState& w) {
    const Nanoseconds now = detail::monotonic_ns();
    if (now - w.events_known_at < events_fresh_ns) {
        return;
    }
    pump_if_needed(w, events_already_read(w.link) || await_display(w.link, now), now);
}

void sleep_for_events(WindowState& w, Nanoseconds wake) {
    const bool arrived = events_already_read(w.link) || await_display(w.link, wake);
    pump_if_needed(w, arrived, detail::monotonic_ns());
}

void await_repeated_reading(WindowState& w) {
    sleep_for_events(w, detail::monotonic_ns() + repeated_reading_sleep_ns);
}

}  // namespace platform::sdl
