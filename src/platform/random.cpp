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
    constexpr Generator() { seed(0); }

    constexpr void seed(std::uint32_t word0) {
        state_[0] = word0;
        for (std::size_t i = 1; i < n; ++i) {
            state_[i] = state_[i - 1] * 1664525u + 1013904223u;
        }
        index_ = n;
    }

    std::uint32_t next() {
        if (index_ >= n) {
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

    // The new word i from words i and i + 1 (the latter already new for the
    // last word) and the word m places on, counted round the state.
    static constexpr std::uint32_t twisted(std::uint32_t word, std::uint32_t next_word,
                                           std::uint32_t far_word) {
        const std::uint32_t y = (word & 0x80000000u) | (next_word & 0x7FFFFFFFu);
        return far_word ^ (y >> 1) ^ ((0u - (y & 1u)) & 0x9908B0DFu);
    }

    // Words in order 0 to n - 1, each replaced before the next is made, as
    // one loop round the state would; split where the indices wrap so that
    // no step needs a remainder.
    void twist() {
        std::size_t i = 0;
        for (; i < n - m; ++i) {
            state_[i] = twisted(state_[i], state_[i + 1], state_[i + m]);
        }
        for (; i < n - 1; ++i) {
            state_[i] = twisted(state_[i], state_[i + 1], state_[i + m - n]);
        }
        state_[n - 1] = twisted(state_[n - 1], state_[0], state_[m - 1]);
        index_ = 0;
    }

    std::array<std::uint32_t, n> state_{};
    std::size_t index_ = n;
};

struct RandomState {
    Generator generator;
    double previous = 0.0;
};

// Filled when the program is built, so a draw finds it ready without a
// check.
constinit RandomState random_state;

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
    random_state.generator.seed(seed_word(seed));
    random_state.previous = 0.0;
}

double random_number(float argument) {
    if (argument != 0.0f) {
        // Times 2^-32: the same as dividing by 2^32, exactly.
        random_state.previous = static_cast<double>(random_state.generator.next()) * 0x1p-32;
    }
    return random_state.previous;
}

}  // namespace platform
