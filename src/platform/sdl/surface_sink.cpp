// The sink of SDL's window surface: painted in place, sent in a few
// rectangles (or whole), SDL waiting for the display as it sends.
#include <vector>

#include "platform/sdl/picture_sink.h"
#include "platform/sdl/span_rectangles.h"

namespace platform::sdl {
namespace {

class SurfaceSink final : public PictureSink {
public:
    explicit SurfaceSink(SDL_Window* window) : window_(window) {}

    SinkResult present(Painter& painter, const detail::Screen& screen, bool everything) override {
        if (!paint_canvas(painter, SDL_GetWindowSurface(window_), screen, everything)) {
            return {};
        }
        if (everything) {
            SDL_UpdateWindowSurface(window_);
            return {SinkOutcome::sent, 1, true};
        }
        merge_painted_rows(painter, rectangles_, gathering_);
        if (!rectangles_.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, rectangles_.data(),
                                         static_cast<int>(rectangles_.size()));
        }
        return {SinkOutcome::sent, static_cast<int>(rectangles_.size()), false};
    }

private:
    SDL_Window* window_;
    std::vector<SDL_Rect> rectangles_;
    std::vector<Gathered> gathering_;
};

}  // namespace

PictureSinkHandle make_surface_sink(SDL_Window* window) {
    if (SDL_GetWindowSurface(window) == nullptr) {
        return nullptr;
    }
    return std::make_unique<SurfaceSink>(window);
}

}  // namespace platform::sdl
