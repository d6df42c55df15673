// The digest of the game's state that a recording's checks carry: every
// field of the records it covers changes it, nothing else does, and the
// checks come after every 250th frame of play and at the end.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "play/state_check.h"
#include "platform/internal/checks.h"

namespace {

struct Records {
    Player player{};
    ChaserArray chasers{};
    RunState run{};
    RecordTable records{};
    GameSettings settings{};
    StateView view() const { return {player, chasers, run, records, settings}; }
};

// FNV-1a of `count` zero bytes, worked out without the game's code: each
// byte only multiplies by the prime.
std::uint64_t fnv_of_zeros(int count) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < count; ++i) {
        hash *= 0x100000001B3ull;
    }
    return hash;
}

TEST(StateDigest, AllZeroRecordsHashTheirFieldsBytes) {
    // Player: 6 floats, 3 int32, 2 int8, 3 int32, 1 uint8 = 51 bytes; the
    // run: 4 + 3 + 1 + 12 = 20; the best scores 12; mode and cursor flag 2.
    // No active chaser.
    const Records zero;
    EXPECT_EQ(state_digest(zero.view()), fnv_of_zeros(51 + 20 + 12 + 2));
}

TEST(StateDigest, EveryCoveredFieldChangesIt) {
    using Change = std::function<void(Records&)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"marker x", [](Records& r) { r.player.x = 1.0f; }},
        {"marker prior y", [](Records& r) { r.player.prior_y = -0.0f; }},
        {"banked", [](Records& r) { r.player.banked = 1; }},
        {"streak best", [](Records& r) { r.player.streak_best = 1; }},
        {"contact flag", [](Records& r) { r.player.contact_flag = -1; }},
        {"mouse buttons", [](Records& r) { r.player.buttons = 2; }},
        {"button timer", [](Records& r) { r.player.button_timer = 1; }},
        {"last chaser's sway", [](Records& r) { r.chasers[3].sway = 0.5f; }},
        {"last chaser's colour", [](Records& r) { r.chasers[3].colour = 0xFFFFFFFFu; }},
        {"first chaser's y", [](Records& r) { r.chasers[1].y = 2.0f; }},
        {"ring state", [](Records& r) { r.run.ring_state = -1; }},
        {"survival ticks", [](Records& r) { r.run.survival_ticks = 1; }},
        {"ring radius", [](Records& r) { r.run.ring_radius = 8; }},
        {"chaser count", [](Records& r) { r.run.chaser_count = 2; }},
        {"MAXRUN best", [](Records& r) { r.records.best[2] = 1; }},
        {"mode", [](Records& r) { r.settings.mode = mode_maxrun; }},
        {"cursor", [](Records& r) { r.settings.cursor_on = -1; }},
    };
    Records base;
    base.run.chaser_count = 3;
    const std::uint64_t before = state_digest(base.view());
    for (const auto& [what, change] : changes) {
        Records changed = base;
        change(changed);
        EXPECT_NE(state_digest(changed.view()), before) << what;
    }
    // A chaser past the highest active one is not part of the game's state.
    Records beyond = base;
    beyond.chasers[4].x = 9.0f;
    EXPECT_EQ(state_digest(beyond.view()), before);
}

std::vector<platform::script::Mark> taken;
void take(const platform::script::Mark& mark) { taken.push_back(mark); }

TEST(StateChecks, EveryTwoHundredFiftiethFrameAndTheEndAreHandedOver) {
    taken.clear();
    platform::checks::set_check_taker(take);
    Records records;
    records.run.chaser_count = 1;
    start_game_checks();
    for (int frame = 1; frame <= 749; ++frame) {
        records.player.x = static_cast<float>(frame);
        check_frame(records.view());
    }
    check_game_end(records.view());
    platform::checks::set_check_taker(nullptr);

    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].kind, platform::script::MarkKind::check);
    EXPECT_EQ(taken[0].frame, 250);
    EXPECT_EQ(taken[1].frame, 500);
    EXPECT_LE(taken[1].digest, 0xFFFFu);
    EXPECT_EQ(taken[2].kind, platform::script::MarkKind::end);
    EXPECT_EQ(taken[2].frame, 749);
    EXPECT_EQ(taken[2].digest, state_digest(records.view()));
    EXPECT_EQ(frames_of_play(), 749);
    Records at_500 = records;
    at_500.player.x = 500.0f;
    EXPECT_EQ(taken[1].digest, state_digest(at_500.view()) & 0xFFFFu);
}

}  // namespace
