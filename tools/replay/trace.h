// The replay's trace: one line of text per frame of a run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/game_records.h"
#include "play/run_loop.h"

namespace replay {

// 64-bit FNV-1a over chasers 1 to 300: the little-endian bytes of x, then y.
std::uint64_t hash_chasers(const ChaserArray& chasers);

// The frame's line, fields separated by blanks: run, title visit, frame,
// virtual time in ms with three decimals, mode, mouse x, y and buttons,
// marker x and y (nine significant digits), chaser count, ring state, ring
// x and y, carried, banked, streak best, end code, quit flag and the chasers'
// hash as 16 hexadecimal digits. Written with one call.
void write_trace_line(std::FILE* file, int run, int visit, std::int64_t now_ns, const FrameView& frame);

}  // namespace replay
