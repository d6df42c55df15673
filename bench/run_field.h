// A run of the game kept going for as long as a benchmark wants: ESCAPE mode
// with its 81 chasers, the marker left at the centre, and every 64 frames
// the swarm, the marker and the run put back to where they were after the
// run's first frame, so that no chaser ever reaches the marker (which would
// end the run on a results screen that waits for a click).
#pragma once

#include <cstdint>

#include "model/game_records.h"
#include "platform/platform.h"
#include "play/run_loop.h"

namespace bench {

constexpr int frames_between_restores = 64;

struct RunField {
    Player player{};
    RecordTable records{};
    ChaserArray chasers{};
    RunState run{};
    ScreenInfo screen{640, 480, 320, 240};
    GameSettings settings{};

    Player player_at_start{};
    ChaserArray chasers_at_start{};
    RunState run_at_start{};
    int frames_since_restore = 0;
};

// Sets the run up on the open screen with the pointer at the centre and
// plays its first frame (which places the ring).
inline void start_run(RunField& field, int chaser_count) {
    platform::seed_random(1.0);
    field.run.ring_radius = 7;
    field.run.chaser_count = chaser_count;
    field.settings.mode = mode_escape;
    field.settings.contact_margin = 0.9f;
    field.player.mouse_x = field.screen.centre_x;
    field.player.mouse_y = field.screen.centre_y;
    platform::set_mouse(field.screen.centre_x, field.screen.centre_y, 0, -1);
    set_up_run(field.player, field.chasers, field.screen, field.settings);
    play_frame(field.player, field.records, field.chasers, field.run, field.screen, field.settings);
    field.player_at_start = field.player;
    field.chasers_at_start = field.chasers;
    field.run_at_start = field.run;
}

// Plays one frame of the run (its 4 ms wait included); false when the frame's
// mouse reading was the platform's "no reading".
inline bool play_kept_frame(RunField& field) {
    if (++field.frames_since_restore == frames_between_restores) {
        field.frames_since_restore = 0;
        field.player = field.player_at_start;
        field.chasers = field.chasers_at_start;
        field.run = field.run_at_start;
    }
    play_frame(field.player, field.records, field.chasers, field.run, field.screen, field.settings);
    return field.player.buttons != no_reading;
}

}  // namespace bench
