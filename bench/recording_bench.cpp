// Recording measured on a real display (run it under Xvfb with a 640 x 480
// screen, where the game's full screen is the whole display):
//
//   loopchase_recording_bench [FRAMES]
//
// The game's own frame (play_frame) on the window platform, 81 chasers, as
// window_bench's period, but with the pointer put somewhere new before every
// frame: the most a recording is ever asked to write, a mouse line a frame.
// Blocks of 500 frames alternate without and with recording (into a packed
// recording in the working directory), FRAMES of each (default 4000), so
// that both see the same machine. The sizes are those of one recording of
// FRAMES frames, header and checks included, the pointer moved every frame
// and then every fourth frame (about a 60 Hz mouse at the game's 4 ms
// frames).
//
//   figure period_mean_ms_moving         the frame period, recording off
//   figure period_mean_ms_recording      the frame period, recording on
//   figure period_p99_ms_moving, period_p99_ms_recording   their 99th
//                                         percentiles
//   figure recording_bytes_per_min_moving     bytes a minute of a packed
//                                              recording, a new reading
//                                              every frame
//   figure recording_bytes_per_min_60hz       the same, every fourth frame
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/clocks.h"
#include "bench/run_field.h"
#include "platform/platform.h"

namespace {

constexpr int block_frames = 500;

void figure(const char* name, double value, const char* unit) {
    std::printf("figure %s %.6g %s\n", name, value, unit);
    std::fflush(stdout);
}

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double value : values) {
        sum += value;
    }
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// The value below which the given share of the values lie (nearest rank).
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// A point of a circle of 100 pixels around the centre, a new one each step.
void move_pointer(int step) {
    const double angle = step * 0.05;
    SDL_WarpMouseGlobal(320 + static_cast<int>(std::lround(100.0 * std::cos(angle))),
                        240 + static_cast<int>(std::lround(100.0 * std::sin(angle))));
}

struct Block {
    std::vector<double> periods_ms;
    double seconds = 0.0;
};

// Frames with the pointer moved every `move_every` frames; the periods go
// to `block`.
void play_block(bench::RunField& field, int frames, int move_every, int& step, Block& block) {
    std::int64_t previous = bench::monotonic_ns();
    const std::int64_t started = previous;
    for (int i = 0; i < frames; ++i) {
        if (i % move_every == 0) {
            move_pointer(++step);
        }
        bench::play_kept_frame(field);
        const std::int64_t now = bench::monotonic_ns();
        block.periods_ms.push_back(static_cast<double>(now - previous) / 1e6);
        previous = now;
    }
    block.seconds += static_cast<double>(previous - started) / 1e9;
}

// Plays `frames` recorded frames in blocks, each into a file of its own,
// between blocks not recorded.
void alternate(bench::RunField& field, int frames, int move_every, int& step, Block& without, Block& with) {
    for (int done = 0; done < frames; done += block_frames) {
        play_block(field, block_frames, move_every, step, without);
        const std::string file = "recording_bench_" + std::to_string(done) + ".lcr";
        if (!platform::start_recording(file.c_str(), {})) {
            std::exit(1);
        }
        play_block(field, block_frames, move_every, step, with);
        platform::end_program();
        std::filesystem::remove(file);
    }
}

// Plays `frames` frames into one packed recording; its bytes a minute.
double recorded_bytes_per_minute(bench::RunField& field, int frames, int move_every, int& step) {
    const std::string file = "recording_bench.lcr";
    platform::label_recordings(1, "bench");
    if (!platform::start_recording(file.c_str(), {})) {
        std::exit(1);
    }
    Block block;
    play_block(field, frames, move_every, step, block);
    platform::end_program();
    const auto bytes = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
    return bytes / (block.seconds / 60.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(block_frames, std::atoi(argv[1])) : 4000;
    platform::open_screen(640, 480, 16, 1, true, 0);
    for (int i = 0; i < 20; ++i) {
        platform::wait_uninterruptible(10);
    }
    bench::RunField field;
    bench::start_run(field, 81);
    int step = 0;
    Block without;
    Block with;
    alternate(field, frames, 1, step, without, with);
    std::printf("frame period over %zu frames each, the pointer moved every frame: without recording %.4f ms,"
                " with %.4f ms\n",
                without.periods_ms.size(), mean(without.periods_ms), mean(with.periods_ms));
    figure("period_mean_ms_moving", mean(without.periods_ms), "ms");
    figure("period_mean_ms_recording", mean(with.periods_ms), "ms");
    figure("period_p99_ms_moving", percentile(without.periods_ms, 0.99), "ms");
    figure("period_p99_ms_recording", percentile(with.periods_ms, 0.99), "ms");
    figure("recording_bytes_per_min_moving", recorded_bytes_per_minute(field, frames, 1, step), "bytes/min");
    figure("recording_bytes_per_min_60hz", recorded_bytes_per_minute(field, frames, 4, step), "bytes/min");
    return 0;
}
