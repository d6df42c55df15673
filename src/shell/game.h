// The program entry: owns every record, starts the game up and alternates the
// title screen and runs until the player quits.
#pragma once

#include <cstdint>

#include "model/game_records.h"

// The size of the game's screen, which start_up opens; the programs that
// check a replay script before the game starts hold its mouse positions to
// it.
constexpr std::int32_t game_screen_width = 640;
constexpr std::int32_t game_screen_height = 480;

// The version of the game's rules that recordings carry. It goes up with
// every change that changes what a recording plays to (a golden trace, a
// record file, a picture): a recording of other rules is refused, never
// played wrongly.
constexpr int rules_version = 1;
// The exit status of a watch refused for a recording of other rules, the
// replay program's for the same recording.
constexpr int status_other_rules = 7;

// Plays the whole game; returns the process's exit status (always 0).
int run_game();

// Fills the records' constant parts, opens the screen, makes the three
// thumbnails and loads the records.
void start_up(ScreenInfo& screen, RecordTable& records, GameSettings& settings, RunState& run);

// The two halves of start_up that touch nothing outside the records: the
// screen geometry, and the rules' constants (ring radius, mode table, first
// mode, contact margin). Tests build their records with these.
void set_screen_geometry(ScreenInfo& screen);
void set_rule_constants(GameSettings& settings, RunState& run);

// The title screen and the runs, one after another, until the player quits,
// on records that start_up has filled.
void play_game(Player& player, ChaserArray& chasers, RecordTable& records, RunState& run,
               const ScreenInfo& screen, GameSettings& settings);

// Told every time the title screen has been left, for traces and tests (the
// game itself installs none).
using TitleLeftObserver = void (*)();
void set_title_left_observer(TitleLeftObserver observer);
