// One run: its set-up and the frame loop.
#pragma once

#include <cstdint>

#include "model/game_records.h"

void play_run(Player& player, RecordTable& records, ChaserArray& chasers, RunState& run,
              const ScreenInfo& screen, const GameSettings& settings);
// One frame in the fixed order of its steps, from the cursor marker's erase to
// the exit test; true when the run is to be left (Esc is down or the run has
// ended).
bool play_frame(Player& player, RecordTable& records, ChaserArray& chasers, RunState& run,
                const ScreenInfo& screen, const GameSettings& settings);

void set_up_run(Player& player, ChaserArray& chasers, const ScreenInfo& screen,
                const GameSettings& settings);
void place_chasers(ChaserArray& chasers, const ScreenInfo& screen, const GameSettings& settings);

// Two looks at a run, for traces and tests; the game itself installs neither
// (null: none).

// Told right after every frame's marker step, with the mouse reading of that
// step in the Player (the results screen may replace it later in the frame).
using MarkerStepObserver = void (*)(const Player& player);
void set_marker_step_observer(MarkerStepObserver observer);

// Told at the end of every frame of play_run, after its exit test.
struct FrameView {
    const Player& player;
    const ChaserArray& chasers;
    const RunState& run;
    const GameSettings& settings;
    std::int32_t frame;  // 1 for the first frame of the run
};
using FrameObserver = void (*)(const FrameView& frame);
void set_frame_observer(FrameObserver observer);
