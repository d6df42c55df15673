// Every record of the game. The program entry owns one of each for the life
// of the process, fills them with zero bytes, and hands them to the screens
// and to the steps of a run. Fields are in declaration order with the widths
// the game relies on; positions and motion quantities are float32.
//
// Truth flags are int8: -1 true, 0 false; a flag is true only when it is -1.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

using ImageBuffer = platform::ImageBuffer;

constexpr std::int8_t flag_true = -1;
constexpr std::int8_t flag_false = 0;

// Screen geometry, filled once by start-up.
struct ScreenInfo {
    std::int32_t width;
    std::int32_t height;
    std::int32_t centre_x;  // also the arena centre
    std::int32_t centre_y;
};

constexpr int mode_count = 3;
constexpr std::uint8_t mode_escape = 0;
constexpr std::uint8_t mode_survival = 1;
constexpr std::uint8_t mode_maxrun = 2;

// The best score of each mode and the picture of the screen when it was set.
struct RecordTable {
    ImageBuffer thumbnail[mode_count];  // 160 x 120, the screen's pixel format
    std::int32_t best[mode_count];      // rings banked
};

struct ModeEntry {
    char name[33];  // at most 32 characters, zero-filled to the 33rd byte
    std::uint8_t start_chasers;
};

struct GameSettings {
    std::uint8_t mode;
    float contact_margin;     // added to 1.0 for the contact distance
    std::int8_t cursor_on;    // flag: the run loop draws the cursor marker
    ModeEntry modes[mode_count];
};

// Ring states.
constexpr std::int8_t ring_none = 0;       // the next ring step places one
constexpr std::int8_t ring_present = -1;
constexpr std::int8_t ring_collected_escape = -2;  // no further ring this run

// Run results.
constexpr std::int8_t end_none = 0;         // also: the run was left with Esc
constexpr std::int8_t end_next_run = -1;    // results screen left with the left button
constexpr std::int8_t end_title = -2;       // results screen left with the right button

struct RunState {
    std::int32_t chaser_count;  // highest active chaser, 1..300
    std::int8_t end_code;
    std::int8_t ring_state;
    std::int8_t quit_flag;         // flag: Esc seen on the results screen
    std::uint8_t survival_ticks;   // 0..250 between frames
    std::int32_t ring_x;
    std::int32_t ring_y;
    std::int32_t ring_radius;
};

// Mouse buttons as the game reads them.
constexpr std::int32_t button_left = 1;
constexpr std::int32_t button_right = 2;
constexpr std::int32_t button_middle = 4;
constexpr std::int32_t no_reading = -1;

struct Player {
    float x;
    float y;
    float last_x;   // position at the start of this frame (drawn in the previous one)
    float last_y;
    float prior_x;  // position one frame before last_x
    float prior_y;
    std::int32_t banked;       // the score: rings banked by the current streak of escapes
    std::int32_t carried;      // rings collected in this run
    std::int32_t streak_best;  // highest banked since the title screen was left
    std::int8_t scatter_flag;  // flag: scatter the chasers in this frame
    std::int8_t contact_flag;  // flag: contact in the previous frame
    std::int32_t mouse_x;
    std::int32_t mouse_y;
    std::int32_t buttons;      // 1 left, 2 right, 4 middle, added; -1 no reading
    std::uint8_t button_timer;
};

struct Chaser {
    float sway;         // phase of the approach swing
    float sway_min;
    float sway_max;
    float sway_offset;  // this frame's approach term
    float jitter_seed;  // argument of the pursuit's random draws
    float speed;        // step factor, 0.2 <= speed < 1.0
    std::int8_t sway_dir;  // +1 or -1
    float x;
    float y;
    float last_x;       // position drawn in the previous frame
    float last_y;
    std::uint32_t colour;
};

// Entries 1..300; entry 0 is never used.
constexpr std::int32_t max_chasers = 300;
using ChaserArray = std::array<Chaser, max_chasers + 1>;
