// The window's picture on X11, kept by the back end itself: a shared-memory
// image of the window's size that the presenter paints on, sent with one
// put a present, clipped to the rows' changed stretches. SDL's window
// surface sends one put per rectangle, and on Xvfb a few dozen of them
// cost the X server more than one put clipped to a few hundred stretches.
// Where there is no X11 or no MIT-SHM, or the X server refuses the shared
// memory, there is no such picture and SDL's window surface is used instead.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <SDL.h>

#include <memory>
#include <vector>

namespace platform::sdl {

struct XPicture;
struct XPictureDeleter {
    void operator()(XPicture* picture) const;
};
using XPictureHandle = std::unique_ptr<XPicture, XPictureDeleter>;

// A picture of width x height pixels for the window, with a surface over its
// pixels to paint on; null where there can be none.
XPictureHandle make_x_picture(SDL_Window* window, int width, int height);

SDL_Surface* x_picture_surface(const XPicture& picture);
bool x_picture_has_size(const XPicture& picture, int width, int height);

// Returns once the X server is done with the last put, so that the
// picture can be painted again: at once when its word has come already,
// as it has a present later; else after a round trip.
void wait_until_x_picture_free(XPicture& picture);

// The whole picture onto the window. The X server takes it in its own time:
// paint the picture again only after wait_until_x_picture_free.
void send_whole_x_picture(XPicture& picture);

// The picture's rows from the top of the first rectangle to the bottom of the
// last onto the window, clipped to the rectangles, which lie in rows top to
// bottom, each with rows of its own; taken by the X server in its own time,
// as above. Nothing for no rectangles.
void send_x_picture_rows(XPicture& picture, const std::vector<SDL_Rect>& rectangles);

}  // namespace platform::sdl
