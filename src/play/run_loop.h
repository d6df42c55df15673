// One run: its set-up and the frame loop.
#pragma once

#include <cstdint>

#include "model/game_records.h"

void play_run(Player& player, RecordTable& records, ChaserArray& chasers, RunState& run,
              const ScreenInfo& screen, const GameSettings& settings);
// One frame in the fixed order of its steps, from the cursor marker's erase to
// the exit test.
struct FrameOutcome {
    bool leave;  // Esc is down or the run has ended
    std::int32_t mouse_x;  // the reading of the frame's marker step
    std::int32_t mouse_y;
    std::int32_t buttons;
};
FrameOutcome play_frame(Player& player, RecordTable& records, ChaserArray& chasers, RunState& run,
                        const ScreenInfo& screen, const GameSettings& settings);

void set_up_run(Player& player, ChaserArray& chasers, const ScreenInfo& screen,
                const GameSettings& settings);
void place_chasers(ChaserArray& chasers, const ScreenInfo& screen, const GameSettings& settings);

// A look at the records at the end of every frame, after its exit test, for
// traces and tests. The mouse fields are the reading of the frame's marker
// step, which the results screen may since have replaced in the Player.
struct FrameView {
    const Player& player;
    const ChaserArray& chasers;
    const RunState& run;
    const GameSettings& settings;
    std::int32_t frame;  // 1 for the first frame of the run
    std::int32_t mouse_x;
    std::int32_t mouse_y;
    std::int32_t buttons;
};
using FrameObserver = void (*)(const FrameView& frame);

// Installs the observer (null: none, as in the game itself).
void set_frame_observer(FrameObserver observer);
