// Nanoseconds per frame of a run on the headless platform (every step of the
// frame, drawing included), at 1, 81 and 300 active chasers, and the floor:
// per active chaser one atan2, one cos and one sin on doubles, two draws of
// the generator and two pixel writes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "model/game_records.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "play/run_loop.h"

namespace {

constexpr int frames_between_restores = 64;  // chasers never reach the marker in that time

struct Field {
    Player player{};
    RecordTable records{};
    ChaserArray chasers{};
    ChaserArray chasers_at_start{};
    RunState run{};
    ScreenInfo screen{640, 480, 320, 240};
    GameSettings settings{};
};

void prepare(Field& field, int chasers) {
    platform::headless::reset(1.0);
    platform::open_screen(640, 480, 16, 1, true, 0);
    platform::seed_random(1.0);
    field.run.ring_radius = 7;
    field.run.chaser_count = chasers;
    field.settings.mode = mode_escape;
    field.settings.contact_margin = 0.9f;
    field.player.mouse_x = 320;
    field.player.mouse_y = 240;
    platform::headless::Event pointer;
    pointer.kind = platform::headless::EventKind::mouse;
    pointer.x = 320;
    pointer.y = 240;
    platform::headless::apply(pointer);
    set_up_run(field.player, field.chasers, field.screen, field.settings);
    field.chasers_at_start = field.chasers;
}

void BM_Frame(benchmark::State& state) {
    Field field;
    prepare(field, static_cast<int>(state.range(0)));
    int frames = 0;
    for (auto _ : state) {
        const FrameOutcome outcome =
            play_frame(field.player, field.records, field.chasers, field.run, field.screen, field.settings);
        benchmark::DoNotOptimize(outcome);
        if (++frames == frames_between_restores) {
            frames = 0;
            field.chasers = field.chasers_at_start;
            field.player.contact_flag = 0;
        }
    }
    state.SetLabel("chasers " + std::to_string(state.range(0)));
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(81)->Arg(300);

void BM_Floor(benchmark::State& state) {
    platform::headless::reset(1.0);
    platform::open_screen(640, 480, 16, 1, true, 0);
    platform::seed_random(1.0);
    const int chasers = static_cast<int>(state.range(0));
    double angle = 0.25;
    for (auto _ : state) {
        for (int i = 0; i < chasers; ++i) {
            const double rx = platform::random_number(1.0f);
            const double ry = platform::random_number(1.0f);
            const double heading = std::atan2(ry - 0.5 + angle, rx - 0.5);
            const double c = std::cos(heading);
            const double s = std::sin(heading);
            platform::set_pixel(static_cast<float>(100.0 + 50.0 * c), static_cast<float>(100.0 + 50.0 * s),
                                0xFF000000u);
            platform::set_pixel(static_cast<float>(200.0 + 50.0 * s), static_cast<float>(200.0 + 50.0 * c),
                                0xFFCD96CDu);
            angle = s * 1e-3;
        }
        benchmark::DoNotOptimize(angle);
    }
    state.SetLabel("chasers " + std::to_string(chasers));
}
BENCHMARK(BM_Floor)->Arg(1)->Arg(81)->Arg(300);

}  // namespace
