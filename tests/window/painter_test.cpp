// The window's painter and its spans as rectangles, without a display: the
// changed pixels painted onto a surface of SDL's own, and the rectangles
// that are sent. After every
// paint the surface must show the screen exactly, and every changed pixel
// must lie in a rectangle sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sdl/painter.h"
#include "platform/sdl/span_rectangles.h"

namespace loopchase_test {
namespace {

using platform::sdl::Painter;
using platform::sdl::Span;

constexpr int width = 640;
constexpr int height = 480;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class WindowPainter : public ::testing::Test {
protected:
    void open(int surface_width, int surface_height) {
        screen.open = true;
        screen.width = width;
        screen.height = height;
        screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        platform::detail::size_changes(screen);
        surface.reset(SDL_CreateRGBSurfaceWithFormat(0, surface_width, surface_height, 32,
                                                     SDL_PIXELFORMAT_RGB888));
        ASSERT_NE(surface, nullptr);
        platform::sdl::lay_out(painter, surface.get(), screen);
        ASSERT_TRUE(platform::sdl::paint_rows(painter, screen, true));
        presented();
    }

    void set(int x, int y, std::uint16_t pixel) {
        // Marked even when the pixel stays as it was, as a pixel erased and
        // drawn back within one present is.
        screen.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
        platform::detail::mark_columns_changed(screen, y, x, x + 1);
    }

    void presented() { platform::detail::mark_no_row_changed(screen); }

    // Paints, gathers the rectangles, and checks that every changed pixel
    // lies in one of them and that the surface then shows the screen.
    void paint() {
        const std::vector<std::uint16_t> before(painter.shown.begin(), painter.shown.end());
        ASSERT_TRUE(platform::sdl::paint_rows(painter, screen, false));
        platform::sdl::merge_painted_rows(painter, rectangles, gathering);
        const int scale = surface->w / width;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * width + x;
                if (before[at] != screen.pixels[at]) {
                    EXPECT_TRUE(sent(x * scale, y * scale)) << "changed pixel " << x << ", " << y;
                }
            }
        }
        expect_surface_shows_screen();
        presented();
    }

    bool sent(int x, int y) const {
        for (const SDL_Rect& r : rectangles) {
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                return true;
            }
        }
        return false;
    }

    void expect_surface_shows_screen() const {
        const int scale = surface->w / width;
        int wrong = 0;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(
                                                                  surface->pixels) +
                                                              y * surface->pitch);
            for (int x = 0; x < surface->w; ++x) {
                const std::uint16_t pixel =
                    screen.pixels[static_cast<std::size_t>(y / scale) * width + x / scale];
                wrong += row[x] == painter.colour_of[pixel] ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "surface pixels not showing the screen";
    }

    platform::detail::Screen screen;
    SurfaceHandle surface;
    Painter painter;
    std::vector<SDL_Rect> rectangles;
    std::vector<platform::sdl::Gathered> gathering;
};

TEST_F(WindowPainter, TheFirstPaintShowsEveryRowInFull) {
    open(width, height);
    EXPECT_EQ(painter.painted.size(), static_cast<std::size_t>(height));
    ASSERT_EQ(painter.painted.size(), static_cast<std::size_t>(height));
    EXPECT_EQ(painter.painted[7].y, 7);
    EXPECT_EQ(painter.painted[7].from, 0);
    EXPECT_EQ(painter.painted[7].to, width);
    expect_surface_shows_screen();
}

// After an exposure, or with a surface made anew at the same place, the
// surface holds anything: everything is painted, whatever was shown.
TEST_F(WindowPainter, EveryRowIsPaintedAgainWhenAskedForEverything) {
    open(width, height);
    for (int x = 0; x < width; ++x) {
        set(x, 0, 0xFFFF);
        set(x, 479, 0x07E0);
    }
    paint();
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGB(surface->format, 200, 10, 10));
    ASSERT_TRUE(platform::sdl::paint_rows(painter, screen, true));
    EXPECT_EQ(painter.painted.size(), static_cast<std::size_t>(height));
    expect_surface_shows_screen();
}

TEST_F(WindowPainter, ARowWrittenAgainAsItWasIsNeitherPaintedNorSent) {
    open(width, height);
    set(100, 136, 0xFFFF);
    paint();
    // The title page prints the same text on every pass.
    set(100, 136, 0xFFFF);
    set(101, 137, 0);
    paint();
        EXPECT_TRUE(painter.painted.empty());
    EXPECT_TRUE(rectangles.empty());
}

// Whether a present would find nothing to send, asked before the sink is:
// the marked blocks are compared with what was painted, every one of them
// to its last column.
struct MarkedWrites {
    const char* what;
    std::vector<std::array<int, 3>> writes;  // x, y, pixel; the screen was all 0
    bool shows;
};

TEST_F(WindowPainter, MarkedBlocksShowTheScreenOnlyWhenEveryPixelIsAsPainted) {
    const MarkedWrites cases[] = {
        {"nothing marked", {}, true},
        {"a marker drawn and erased", {{320, 100, 0xFFFF}, {320, 100, 0}, {330, 101, 0}}, true},
        {"a block's last column", {{15, 0, 0xF800}}, false},
        {"the screen's last pixel", {{639, 479, 0xF800}}, false},
        {"the second of two marked blocks", {{0, 200, 0}, {16, 200, 0x07E0}}, false},
        {"the second of two marked rows", {{5, 70, 0}, {5, 71, 0x001F}}, false},
    };
    for (const MarkedWrites& c : cases) {
        SCOPED_TRACE(c.what);
        open(width, height);
        for (const auto& [x, y, pixel] : c.writes) {
            set(x, y, static_cast<std::uint16_t>(pixel));
        }
        EXPECT_EQ(platform::sdl::shows_marked_blocks(painter, screen), c.shows);
        ASSERT_TRUE(platform::sdl::paint_rows(painter, screen, false));
        EXPECT_TRUE(platform::sdl::shows_marked_blocks(painter, screen)) << "painted, still marked";
        presented();
    }
    platform::sdl::lay_out(painter, surface.get(), screen);
    EXPECT_FALSE(platform::sdl::shows_marked_blocks(painter, screen)) << "laid out anew, never painted";
}

TEST_F(WindowPainter, OnlyTheChangedStretchOfARowIsPainted) {
    open(width, height);
    set(10, 100, 0xF800);
    set(600, 100, 0x07E0);
    set(300, 101, 0x001F);
    paint();
    ASSERT_EQ(painter.painted.size(), 2u);
    EXPECT_EQ(painter.painted[0].y, 100);
    EXPECT_EQ(painter.painted[0].from, 10);
    EXPECT_EQ(painter.painted[0].to, 601);
    EXPECT_EQ(painter.painted[1].y, 101);
    EXPECT_EQ(painter.painted[1].from, 300);
    EXPECT_EQ(painter.painted[1].to, 301);
    // Together they cover 591 x 2 pixels, 590 more than the two alone: one
    // rectangle.
    ASSERT_EQ(rectangles.size(), 1u);
    const SDL_Rect& r = rectangles[0];
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 100);
    EXPECT_EQ(r.w, 591);
    EXPECT_EQ(r.h, 2);
}

TEST_F(WindowPainter, StretchesFarApartAreSentApart) {
    open(width, height);
    // Whole rows 300 rows apart: one rectangle would send 299 rows more.
    for (int x = 0; x < width; ++x) {
        set(x, 10, 0xFFFF);
        set(x, 310, 0xFFFF);
    }
    // Two pixels of one row go as the row's stretch between them; two
    // pixels two rows apart share a rectangle of 3 x 2.
    set(5, 400, 0xFFFF);
    set(634, 400, 0xFFFF);
    set(320, 450, 0xFFFF);
    set(321, 452, 0xFFFF);
    paint();
    ASSERT_EQ(rectangles.size(), 4u);
    std::vector<std::vector<int>> sent;
    for (const SDL_Rect& r : rectangles) {
        sent.push_back({r.x, r.y, r.w, r.h});
    }
    std::sort(sent.begin(), sent.end(),
              [](const std::vector<int>& a, const std::vector<int>& b) { return a[1] < b[1]; });
    const std::vector<std::vector<int>> expected = {
        {0, 10, 640, 1}, {0, 310, 640, 1}, {5, 400, 630, 1}, {320, 450, 2, 3}};
    EXPECT_EQ(sent, expected);
}

TEST_F(WindowPainter, AtTwiceTheSizeAScreenPixelIsABlock) {
    open(2 * width, 2 * height);
    set(5, 7, 0xF800);
    paint();
    ASSERT_EQ(rectangles.size(), 1u);
    const SDL_Rect& r = rectangles[0];
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 14);
    EXPECT_EQ(r.w, 2);
    EXPECT_EQ(r.h, 2);
}

struct ClipCase {
    int surface_width;
    int surface_height;
    std::vector<std::vector<int>> changed;    // {x, y} screen pixels
    std::vector<std::vector<int>> expected;   // {x, y, w, h} window rectangles
};

// One clip rectangle to each changed row's stretch, over the window pixels
// that show it, worked out from the placement: at 1200 x 700 the largest
// whole scale that fits is 1, the picture 640 x 480 from (280, 110); at
// 320 x 240 (half the size) screen row 7 shows in no picture row.
const ClipCase clip_cases[] = {
    {640, 480, {{600, 7}, {5, 7}, {3, 8}}, {{5, 7, 596, 1}, {3, 8, 1, 1}}},
    {1280, 960, {{5, 7}}, {{10, 14, 2, 2}}},
    {1920, 1080, {{5, 7}, {639, 479}}, {{330, 74, 2, 2}, {1598, 1018, 2, 2}}},
    {1200, 700, {{5, 7}, {6, 8}}, {{285, 117, 1, 1}, {286, 118, 1, 1}}},
    {320, 240, {{5, 7}, {6, 8}}, {{3, 4, 1, 1}}},
};

TEST_F(WindowPainter, EachChangedStretchIsClippedToTheWindowPixelsShowingIt) {
    for (const ClipCase& c : clip_cases) {
        SCOPED_TRACE(testing::Message() << c.surface_width << " x " << c.surface_height);
        painter = Painter{};
        open(c.surface_width, c.surface_height);
        for (const std::vector<int>& at : c.changed) {
            set(at[0], at[1], 0xFFFF);
        }
        ASSERT_TRUE(platform::sdl::paint_rows(painter, screen, false));
        platform::sdl::list_painted_rows(painter, rectangles);
        std::vector<std::vector<int>> listed;
        for (const SDL_Rect& r : rectangles) {
            listed.push_back({r.x, r.y, r.w, r.h});
        }
        EXPECT_EQ(listed, c.expected);
        presented();
    }
}

// The X server takes the clip list as bands of rows top to bottom, one
// rectangle each: rows never shared, never out of order, at any scale.
TEST_F(WindowPainter, ClipRectanglesLieInRowsOfTheirOwnTopToBottom) {
    std::uint32_t state = 777;
    const auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    for (const auto& [surface_width, surface_height] : {std::pair{1200, 700}, std::pair{500, 333}}) {
        painter = Painter{};
        open(surface_width, surface_height);
        for (int pixel = 0; pixel < 400; ++pixel) {
            set(next(width), next(height), static_cast<std::uint16_t>(1 + next(0xFFFE)));
        }
        ASSERT_TRUE(platform::sdl::paint_rows(painter, screen, false));
        platform::sdl::list_painted_rows(painter, rectangles);
        ASSERT_FALSE(rectangles.empty());
        for (std::size_t i = 1; i < rectangles.size(); ++i) {
            const SDL_Rect& above = rectangles[i - 1];
            EXPECT_LE(above.y + above.h, rectangles[i].y) << "rectangle " << i;
        }
        presented();
    }
}

// A swarm of single pixels moving about, erased and drawn as a run does,
// over many presents: the surface keeps showing the screen.
TEST_F(WindowPainter, ASwarmOfMovingPixelsIsShownExactly) {
    open(width, height);
    std::uint32_t state = 12345;
    const auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    std::vector<std::pair<int, int>> swarm(300);
    for (auto& [x, y] : swarm) {
        x = next(width);
        y = next(height);
    }
    for (int present = 0; present < 30; ++present) {
        for (int frame = 0; frame < 3; ++frame) {
            for (auto& [x, y] : swarm) {
                set(x, y, 0);
                x = std::clamp(x + next(5) - 2, 0, width - 1);
                y = std::clamp(y + next(5) - 2, 0, height - 1);
                set(x, y, static_cast<std::uint16_t>(0x8000 + next(0x7FFF)));
            }
        }
        paint();
    }
}

}  // namespace
}  // namespace loopchase_test
