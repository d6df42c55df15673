// The window's events: key strokes and the close box for the key-stroke
// register, presses for the core's press rule, the full-screen switch,
// exposures, and the pointer arriving where set_mouse sent it; and when the
// events are looked at.
#include "platform/internal/system_clock.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/events.h"

namespace platform::sdl {
namespace {

void handle_window_event(Display& display, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            core::register_key_stroke();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            display.damaged = true;
            break;
        default:
            break;
    }
}

void handle_key_down(Display& display, const SDL_KeyboardEvent& event) {
    if (event.repeat == 0) {
        note_pc_key_press(event.keysym);
    }
    if (is_full_screen_switch(event.keysym)) {
        if (event.repeat == 0) {
            display.full_screen.wanted = !display.full_screen.wanted;
        }
    } else if (registers_stroke(event.keysym)) {
        core::register_key_stroke();
    }
}

void handle_motion(SentPointer& sent, const SDL_MouseMotionEvent& event) {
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

void handle_event(EventWatch& watch, Display& display, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            core::register_key_stroke();
            break;
        case SDL_WINDOWEVENT:
            handle_window_event(display, event.window);
            break;
        case SDL_KEYDOWN:
            handle_key_down(display, event.key);
            break;
        case SDL_MOUSEMOTION:
            watch.pointer_moved = true;
            handle_motion(watch.sent_pointer, event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
            handle_button_down(event.button);
            break;
        default:
            break;
    }
}

}  // namespace

void pump_events(EventWatch& watch, Display& display) {
    SDL_PumpEvents();
    SDL_Event event;
    bool handled = false;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle_event(watch, display, event);
        handled = true;
    }
    follow_full_screen_presses(display);
    ++watch.pumps;
    watch.last_pump = detail::monotonic_ns();
    watch.known_at = watch.last_pump;
    if (handled) {
        watch.last_busy_pump = watch.last_pump;
    }
}

Nanoseconds next_housekeeping(const EventWatch& watch) {
    const bool busy = watch.last_pump - watch.last_busy_pump < sdl_pump_busy_ns;
    return watch.last_pump + (busy ? sdl_pump_period_ns : sdl_pump_quiet_period_ns);
}

namespace {

// Whether to pump after the connection was watched until `now`: something
// arrived on it, or SDL's own pump is due.
void pump_if_needed(EventWatch& watch, Display& display, bool arrived, Nanoseconds now) {
    if (arrived || now >= next_housekeeping(watch)) {
        pump_events(watch, display);
    } else {
        watch.known_at = now;
    }
}

}  // namespace

void catch_up_events(EventWatch& watch, Display& display) {
    const Nanoseconds now = detail::monotonic_ns();
    if (now - watch.known_at < events_fresh_ns) {
        return;
    }
    const DisplayLink& link = display.link;
    pump_if_needed(watch, display, events_already_read(link) || await_display(link, now), now);
}

Nanoseconds sleep_for_events(EventWatch& watch, Display& display, Nanoseconds wake) {
    const bool arrived = events_already_read(display.link) || await_display(display.link, wake);
    // A sleep that ran to its end tells the time without a clock read: it
    // is `wake` or a little later. (A pump reads the clock itself.)
    pump_if_needed(watch, display, arrived, wake);
    return watch.known_at;
}

void await_repeated_reading(EventWatch& watch, Display& display) {
    sleep_for_events(watch, display, detail::monotonic_ns() + repeated_reading_sleep_ns);
}

bool note_pointer_reading(EventWatch& watch) {
    const bool again = watch.pointer_read_since_wait;
    watch.pointer_read_since_wait = true;
    watch.polling = watch.polling || again;
    return again;
}

void note_wait(EventWatch& watch) {
    watch.pointer_read_since_wait = false;
    watch.polling = false;
}

}  // namespace platform::sdl
