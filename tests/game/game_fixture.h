// A fresh headless platform with the screen open, and small helpers for the
// game's records in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/game_records.h"
#include "shell/game.h"
#include "platform/internal/font_cp437.h"
#include "platform/internal/headless.h"
#include "platform/internal/script.h"
#include "platform/platform.h"
#include "shell/game.h"

namespace game_test {

constexpr std::uint16_t rgb565(std::uint32_t colour) {
    return static_cast<std::uint16_t>(((colour >> 8) & 0xF800u) | ((colour >> 5) & 0x07E0u) |
                                      ((colour >> 3) & 0x001Fu));
}

// The records as the game's own start-up fills them: its screen geometry, and
// its rules' constants (mode table, contact margin, ring radius) with the
// mode chosen.
inline ScreenInfo standard_screen() {
    ScreenInfo screen{};
    set_screen_geometry(screen);
    return screen;
}

inline GameSettings settings_for(std::uint8_t mode) {
    GameSettings settings{};
    RunState run{};
    set_rule_constants(settings, run);
    settings.mode = mode;
    return settings;
}

inline std::int32_t start_up_ring_radius() {
    GameSettings settings{};
    RunState run{};
    set_rule_constants(settings, run);
    return run.ring_radius;
}

// Script lines, e.g. "0 mouse 320 240 0".
inline void load_script(const std::string& text) {
    std::vector<platform::script::Event> events;
    platform::script::ScriptError error;
    ASSERT_TRUE(platform::script::parse_script(text, {game_screen_width, game_screen_height}, events, error))
        << "line " << error.line << ": " << error.reason;
    platform::headless::load_events(std::move(events));
}

inline void pointer_at(int x, int y, int buttons) {
    platform::script::Event event;
    event.kind = platform::script::EventKind::mouse;
    event.x = x;
    event.y = y;
    event.buttons = buttons;
    platform::headless::apply(event);
}

inline void pointer_away() {
    platform::script::Event event;
    event.kind = platform::script::EventKind::away;
    platform::headless::apply(event);
}

inline std::uint16_t pixel(int x, int y) { return platform::headless::screen_pixel(x, y); }

// The pixels of a rectangle as rows of characters: '.' for black, '#' for
// any other colour.
inline std::vector<std::string> picture(int left, int top, int width, int height) {
    std::vector<std::string> rows;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) {
            row += pixel(x, y) == 0 ? '.' : '#';
        }
        rows.push_back(row);
    }
    return rows;
}

// The pixels of `length` text cells from (row, column), row by row.
inline std::vector<std::uint16_t> text_cells(int row, int column, std::size_t length) {
    std::vector<std::uint16_t> cells;
    for (int y = (row - 1) * 8; y < row * 8; ++y) {
        for (int x = (column - 1) * 8; x < (column - 1 + static_cast<int>(length)) * 8; ++x) {
            cells.push_back(pixel(x, y));
        }
    }
    return cells;
}

// The same cells as they look with `text` printed in `colour` on black.
inline std::vector<std::uint16_t> cells_showing(std::string_view text, std::uint32_t colour) {
    std::vector<std::uint16_t> cells;
    for (int row = 0; row < 8; ++row) {
        for (const char character : text) {
            const std::uint8_t bits = platform::detail::font_cp437[static_cast<unsigned char>(character)][row];
            for (int column = 0; column < 8; ++column) {
                cells.push_back(((bits >> (7 - column)) & 1u) != 0 ? rgb565(colour) : 0);
            }
        }
    }
    return cells;
}

// A fresh, empty working directory for the length of a test, where the game
// reads and writes its record files.
class TemporaryWorkingDirectory {
public:
    TemporaryWorkingDirectory() : previous_(std::filesystem::current_path()) {
        std::string name = (std::filesystem::temp_directory_path() / "loopchase-test-XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr) {
            path_ = name;
            std::filesystem::current_path(path_);
        }
    }
    ~TemporaryWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

    bool made() const { return !path_.empty(); }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::open_screen(640, 480, 16, 1, true, 0);
    }
};

}  // namespace game_test
