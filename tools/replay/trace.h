// The replay's trace: one line of text per frame of a run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "model/game_records.h"
#include "play/run_loop.h"

namespace replay {

// What the trace keeps between frames: the run and title-visit counters,
// and the mouse reading of the current frame's marker step.
struct TraceCounters {
    int run = 0;
    int visit = 0;
    std::int32_t mouse_x = 0;
    std::int32_t mouse_y = 0;
    std::int32_t buttons = 0;
};

// Everything a frame's line shows, copied out of the game, so that the line
// can be made while the game plays on.
struct TraceFrame {
    TraceCounters counters;
    std::int64_t now_ns = 0;
    std::int32_t frame = 0;
    std::uint8_t mode = 0;
    Player player{};
    RunState run{};
    std::array<float, 2 * max_chasers> chaser_xy{};  // chasers 1 to 300: x, then y
};

void copy_frame(const TraceCounters& counters, std::int64_t now_ns, const FrameView& view, TraceFrame& frame);

// 64-bit FNV-1a over chasers 1 to 300: the little-endian bytes of x, then y.
std::uint64_t hash_chasers(const std::array<float, 2 * max_chasers>& chaser_xy);

// The frame's line, fields separated by blanks: run, title visit, frame,
// virtual time in ms with three decimals, mode, mouse x, y and buttons,
// marker x and y (nine significant digits), chaser count, ring state, ring
// x and y, carried, banked, streak best, end code, quit flag and the chasers'
// hash as 16 hexadecimal digits. Written with one call.
void write_trace_line(const TraceFrame& frame, std::FILE* file);

}  // namespace replay
