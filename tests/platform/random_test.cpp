// The uniform generator: MT19937 with the game's seeding, Random(0) repeating.
//
// The expected outputs are read from random_expected.inc, which
// tests/random_reference.py wrote (an MT19937 written out from its published
// definition, checked there against Python's own): single draws at chosen
// positions, and the sum of a long run of draws. The test does not run the
// script; rerun it by hand after changing the seeds or positions it lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

class PlatformRandom : public PlatformScreen {};

struct ExpectedDraw {
    double seed;
    int position;  // counted from 0
    std::uint32_t output;
};

struct ExpectedSum {
    double seed;
    int count;
    std::uint64_t sum;  // of the 32-bit outputs, modulo 2^64
};

#include "platform/random_expected.inc"

constexpr double two_to_32 = 4294967296.0;

TEST_F(PlatformRandom, DrawsMatchTheReferenceTwisterForEverySeed) {
    const std::set<double> seeds = [] {
        std::set<double> all;
        for (const ExpectedDraw& draw : expected_draws) {
            all.insert(draw.seed);
        }
        return all;
    }();
    ASSERT_GE(seeds.size(), 2u);
    for (const double seed : seeds) {
        platform::seed_random(seed);
        int drawn = 0;
        for (const ExpectedDraw& draw : expected_draws) {
            if (draw.seed != seed) {
                continue;
            }
            double value = 0.0;
            while (drawn <= draw.position) {
                value = platform::random_number(1.0f);
                ++drawn;
            }
            EXPECT_EQ(value, static_cast<double>(draw.output) / two_to_32)
                << "seed " << seed << ", draw " << draw.position;
        }
    }
}

TEST_F(PlatformRandom, LongRunsMatchTheReferenceTwister) {
    for (const ExpectedSum& expected : expected_sums) {
        platform::seed_random(expected.seed);
        std::uint64_t sum = 0;
        for (int i = 0; i < expected.count; ++i) {
            const double value = platform::random_number(1.0f);
            const double scaled = value * two_to_32;  // exact: a 32-bit integer
            ASSERT_GE(value, 0.0);
            ASSERT_LT(value, 1.0);
            ASSERT_EQ(scaled, static_cast<double>(static_cast<std::uint32_t>(scaled)))
                << "draw " << i << " is not a 32-bit output / 2^32";
            sum += static_cast<std::uint32_t>(scaled);
        }
        EXPECT_EQ(sum, expected.sum) << "seed " << expected.seed;
    }
}

TEST_F(PlatformRandom, SeedIsTruncatedToAnInteger) {
    // 1766000000.75 and 1766000000.0 (and .999) give the same sequence; the
    // reference table holds 1766000000.75.
    for (const double seed : {1766000000.0, 1766000000.999}) {
        platform::seed_random(seed);
        for (const ExpectedDraw& draw : expected_draws) {
            if (draw.seed == 1766000000.75 && draw.position == 0) {
                EXPECT_EQ(platform::random_number(1.0f), draw.output / two_to_32) << seed;
            }
        }
    }
}

TEST_F(PlatformRandom, ZeroArgumentRepeatsThePreviousNumber) {
    platform::seed_random(1766000000.75);
    EXPECT_EQ(platform::random_number(0.0f), 0.0);  // nothing drawn yet
    EXPECT_EQ(platform::random_number(-0.0f), 0.0);

    const double first = platform::random_number(1.0f);
    EXPECT_EQ(platform::random_number(0.0f), first);
    EXPECT_EQ(platform::random_number(0.0f), first);

    // Any nonzero argument draws, whatever its sign or size; the repeats in
    // between did not advance the generator.
    const double second = platform::random_number(-3.5f);
    const double third = platform::random_number(1.0e-30f);
    platform::seed_random(1766000000.75);
    EXPECT_EQ(platform::random_number(1.0f), first);
    EXPECT_EQ(platform::random_number(1.0f), second);
    EXPECT_EQ(platform::random_number(1.0f), third);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
}

}  // namespace
}  // namespace loopchase_test
