// The frames of a run allocate no memory.
#include <atomic>
#include <cstdlib>
#include <new>

#include "game_fixture.h"
#include "play/run_loop.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Keeps the swarm away so that the run goes on.
void keep_the_swarm_away(ChaserArray& chasers) {
    for (Chaser& chaser : chasers) {
        chaser.x = chaser.last_x = 5.0f;
        chaser.y = chaser.last_y = 5.0f;
    }
}

class FrameAllocations : public game_test::HeadlessTest {};

TEST_F(FrameAllocations, NoneOverTwoThousandFramesOfEveryStep) {
    // The pointer wanders with the left button pressed and released (the
    // scatter), the right button (the creep) and the cursor marker on;
    // SURVIVAL grows the swarm and places a new ring after each one taken.
    std::string script;
    for (int i = 0; i < 2000; ++i) {
        const int x = 200 + (i * 37) % 240;
        const int y = 150 + (i * 53) % 180;
        const int buttons = i % 7 == 0 ? 1 : (i % 11 == 0 ? 2 : 0);
        script += std::to_string(i * 4) + " mouse " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(buttons) + "\n";
    }
    game_test::load_script(script);

    Player player{};
    RecordTable records{};
    ChaserArray chasers{};
    RunState run{};
    run.ring_radius = game_test::start_up_ring_radius();
    run.chaser_count = 200;
    GameSettings settings = game_test::settings_for(mode_survival);
    settings.cursor_on = -1;
    const ScreenInfo screen = game_test::standard_screen();
    set_up_run(player, chasers, screen, settings);
    long allocations_at_frame_2 = 0;
    bool left = false;
    for (int frame = 1; frame <= 2000 && !left; ++frame) {
        left = play_frame(player, records, chasers, run, screen, settings);
        keep_the_swarm_away(chasers);
        if (frame == 2) {
            allocations_at_frame_2 = allocations.load();
        }
    }
    const long allocations_at_last_frame = allocations.load();

    EXPECT_FALSE(left);
    EXPECT_EQ(run.end_code, 0);
    EXPECT_GT(run.chaser_count, 200);
    EXPECT_EQ(allocations_at_last_frame - allocations_at_frame_2, 0);
}

}  // namespace
