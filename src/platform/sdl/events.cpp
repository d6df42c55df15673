// The window's events: key strokes and the close box for the key-stroke
// register, the full-screen switch, exposures, and the pointer arriving
// where set_mouse sent it.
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
    if (is_full_screen_switch(event.keysym)) {
        if (event.repeat == 0) {
            switch_full_screen(w);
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
}

}  // namespace platform::sdl
