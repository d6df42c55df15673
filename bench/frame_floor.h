// The floor of a frame of a run: tight code of its own, sharing nothing with
// the game or its platform, doing per chaser what no frame can skip: two
// draws of a plain MT19937, one atan2, one cos and one sin on doubles, and
// two 16-bit stores into a 640 x 480 buffer. The chasers are independent:
// no value of one chaser's trig goes into the next one's, so that the calls
// may overlap as far as the processor lets them, as the game's could.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

// MT19937 as published (Matsumoto and Nishimura), with its own seeding,
// twisted in two loops and a last word.
class PlainTwister {
public:
    explicit PlainTwister(std::uint32_t seed) {
        state_[0] = seed;
        for (std::uint32_t i = 1; i < n; ++i) {
            state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
        }
    }

    std::uint32_t next() {
        if (index_ == n) {
            twist();
        }
        std::uint32_t y = state_[index_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }

private:
    static constexpr std::uint32_t n = 624;
    static constexpr std::uint32_t m = 397;

    static std::uint32_t mixed(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
        const std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
        return far ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
    }

    void twist() {
        std::uint32_t i = 0;
        for (; i < n - m; ++i) {
            state_[i] = mixed(state_[i], state_[i + 1], state_[i + m]);
        }
        for (; i < n - 1; ++i) {
            state_[i] = mixed(state_[i], state_[i + 1], state_[i + m - n]);
        }
        state_[n - 1] = mixed(state_[n - 1], state_[0], state_[m - 1]);
        index_ = 0;
    }

    std::array<std::uint32_t, n> state_{};
    std::uint32_t index_ = n;
};

struct Floor {
    PlainTwister twister{1};
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(640 * 480);
};

inline void floor_frame(Floor& floor, int chasers) {
    for (int i = 0; i < chasers; ++i) {
        const double rx = floor.twister.next() / 4294967296.0;
        const double ry = floor.twister.next() / 4294967296.0;
        const double heading = std::atan2(ry - 0.5, rx - 0.5);
        const double c = std::cos(heading);
        const double s = std::sin(heading);
        // Two pixels on the screen, wherever the heading points.
        const auto x = static_cast<std::size_t>(320.0 + 200.0 * c);
        const auto y = static_cast<std::size_t>(240.0 + 200.0 * s);
        floor.pixels[y * 640 + x] = 0;
        floor.pixels[(479 - y) * 640 + (639 - x)] = static_cast<std::uint16_t>(i);
    }
}

}  // namespace bench
