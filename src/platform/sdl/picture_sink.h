// Where a present's picture goes: a canvas for the painter, and the painted
// spans sent to the window. Two sinks: on X11 with MIT-SHM the back end's
// own shared-memory picture of the window, sent with one put clipped to the
// spans (x11_shm_sink.cpp); elsewhere, or when the X server refuses the
// shared memory, SDL's window surface, sent in a few rectangles
// (surface_sink.cpp). On Xvfb a few dozen rectangles through SDL cost the X
// server more than one put clipped to a few hundred spans.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/internal/screen.h"
#include "platform/sdl/painter.h"

namespace platform::sdl {

// What a present through a sink came to.
enum class SinkOutcome : std::uint8_t {
    sent,       // painted and sent
    no_canvas,  // nothing to paint on just now (no size, no surface, not lockable)
    refused,    // this sink can serve the window no more; another must
};

struct SinkResult {
    SinkOutcome outcome = SinkOutcome::no_canvas;
    int rectangles = 0;         // sent, or the one put is clipped to; 1 for the whole window
    bool whole_window = false;  // everything was painted and sent
};

class PictureSink {
public:
    PictureSink() = default;
    PictureSink(const PictureSink&) = delete;
    PictureSink& operator=(const PictureSink&) = delete;
    virtual ~PictureSink() = default;

    // Hands the painter a canvas free to be painted, lets it paint the
    // screen's changes (everything when `everything`, or when the canvas
    // is new to it) and sends what it painted. The canvas may be painted
    // again at once.
    virtual SinkResult present(Painter& painter, const detail::Screen& screen, bool everything) = 0;
};

using PictureSinkHandle = std::unique_ptr<PictureSink>;

// The shared-memory picture of the window, of the window's size just now;
// null without X11, MIT-SHM or an X server that takes the memory.
PictureSinkHandle make_x11_shm_sink(SDL_Window* window);

// SDL's window surface; null when the window has none.
PictureSinkHandle make_surface_sink(SDL_Window* window);

}  // namespace platform::sdl
