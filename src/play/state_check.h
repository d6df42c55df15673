// The checks a recording carries: a digest of the game's state after every
// 250th frame of play and at the game's end, handed to the platform, which
// writes it into a recording or compares it with the one a replay holds.
#pragma once

#include <cstdint>

#include "model/game_records.h"

constexpr std::int64_t frames_between_checks = 250;

// The records a digest covers: the marker, the chasers, the run, the best
// scores and the settings.
struct StateView {
    const Player& player;
    const ChaserArray& chasers;
    const RunState& run;
    const RecordTable& records;
    const GameSettings& settings;
};

// A 64-bit FNV-1a hash of every field of the records, in declaration order,
// floats by their bits, the chasers up to the highest active one.
std::uint64_t state_digest(const StateView& state);

// Counts the frames of play from the game's start (start_game_checks sets
// the count to 0); after every 250th, hands the platform the digest.
void start_game_checks();
void check_frame(const StateView& state);
// The game's end: the frames of play and the digest.
void check_game_end(const StateView& state);
std::int64_t frames_of_play();
