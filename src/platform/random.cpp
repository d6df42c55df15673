// The platform's uniform generator: MT19937 with its state filled by a linear
// congruential step from the seed.
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/platform.h"

namespace platform {
namespace {

class Generator {
public:
    void seed(std::uint32_t word0) {
        state_[0] = word0;
        for (std::size_t i = 1; i < state_.size(); ++i) {
            state_[i] = state_[i - 1] * 1664525u + 1013904223u;
        }
        index_ = state_.size();
    }

    std::uint32_t next() {
        if (index_ >= state_.size()) {
            twist();
        }
        std::uint32_t y = state_[index_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }

private:
    static constexpr std::size_t n = 624;
    static constexpr std::size_t m = 397;

    void twist() {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % n] & 0x7FFFFFFFu);
            state_[i] = state_[(i + m) % n] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
        }
        index_ = 0;
    }

    std::array<std::uint32_t, n> state_{};
    std::size_t index_ = n;
};

struct RandomState {
    Generator generator;
    double previous = 0.0;
    RandomState() { generator.seed(0); }
};

RandomState& random_state() {
    static RandomState state;
    return state;
}

// The seed truncated toward zero and taken modulo 2^32; NaN and values beyond
// the range of a 64-bit integer give 0.
std::uint32_t seed_word(double seed) {
    const double truncated = std::trunc(seed);
    if (!(truncated > -9.2e18 && truncated < 9.2e18)) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(truncated));
}

}  // namespace

void seed_random(double seed) {
    RandomState& state = random_state();
    state.generator.seed(seed_word(seed));
    state.previous = 0.0;
}

double random_number(float argument) {
    RandomState& state = random_state();
    if (argument != 0.0f) {
        state.previous = static_cast<double>(state.generator.next()) / 4294967296.0;
    }
    return state.previous;
}

}  // namespace platform
