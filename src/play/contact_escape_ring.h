// What happens to the marker in a frame: caught, out of the arena, or on the
// ring.
#pragma once

#include <cstdint>

#include "model/game_records.h"

// The arena around the screen centre: its outline is drawn at this radius,
// and a marker farther than this from the centre has escaped.
constexpr float arena_radius = 240.0f;

// -1 when one of the chasers that can capture touches the marker, else 0.
std::int8_t test_contact(float x, float y, const ChaserArray& chasers, const RunState& run,
                         const GameSettings& settings);
// -1 when the marker is outside the arena, else 0.
std::int8_t test_escape(float x, float y, std::int32_t centre_x, std::int32_t centre_y);
void update_ring(Player& player, RunState& run, const ScreenInfo& screen,
                 const GameSettings& settings);
