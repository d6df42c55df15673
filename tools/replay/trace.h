// The replay's trace: one line of text per frame of a run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/game_records.h"
#include "play/run_loop.h"

namespace replay {

// 64-bit FNV-1a over chasers 1 to 300: the little-endian bytes of x, then y.
std::uint64_t hash_chasers(const ChaserArray& chasers);

// What the trace keeps between frames: its file, the run and title-visit
// counters, and the mouse reading of the current frame's marker step.
struct TraceWriter {
    std::FILE* file = nullptr;
    int run = 0;
    int visit = 0;
    std::int32_t mouse_x = 0;
    std::int32_t mouse_y = 0;
    std::int32_t buttons = 0;
};

// The frame's line, fields separated by blanks: run, title visit, frame,
// virtual time in ms with three decimals, mode, mouse x, y and buttons,
// marker x and y (nine significant digits), chaser count, ring state, ring
// x and y, carried, banked, streak best, end code, quit flag and the chasers'
// hash as 16 hexadecimal digits. Written with one call.
void write_trace_line(const TraceWriter& trace, std::int64_t now_ns, const FrameView& frame);

}  // namespace replay
