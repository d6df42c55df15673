// The rules the platform core applies for every back end: which key presses
// are key strokes, where a wait's deadline lies, and what a mouse reading
// gives while set mouse's position is pending.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/internal/core.h"

namespace loopchase_test {
namespace {

using platform::Nanoseconds;
using platform::backend::Pointer;
using platform::backend::WaitPacing;
using platform::core::PcKey;
using platform::core::PendingPointer;
using platform::core::WaitDeadline;

struct StrokeCase {
    const char* name;
    PcKey key;
    bool registers;
};

TEST(PlatformCoreRules, KeyStrokesOnPcScanCodes) {
    const StrokeCase cases[] = {
        {"Esc", {0x01, false}, true},         {"digit 1", {0x02, false}, true},
        {"Backspace", {0x0E, false}, true},   {"Tab", {0x0F, false}, true},
        {"Q", {0x10, false}, true},           {"Enter", {0x1C, false}, true},
        {"A", {0x1E, false}, true},           {"back quote", {0x29, false}, true},
        {"backslash", {0x2B, false}, true},   {"slash", {0x35, false}, true},
        {"keypad *", {0x37, false}, true},    {"space", {0x39, false}, true},
        {"F1", {0x3B, false}, true},          {"F10", {0x44, false}, true},
        {"keypad 7", {0x47, false}, true},    {"keypad -", {0x4A, false}, true},
        {"keypad +", {0x4E, false}, true},    {"keypad .", {0x53, false}, true},
        {"key beside left Shift", {0x56, false}, true},
        {"F11", {0x57, false}, true},         {"F12", {0x58, false}, true},
        {"keypad Enter", {0x1C, true}, true}, {"keypad /", {0x35, true}, true},
        {"Home", {0x47, true}, true},         {"cursor up", {0x48, true}, true},
        {"cursor left", {0x4B, true}, true},  {"cursor right", {0x4D, true}, true},
        {"cursor down", {0x50, true}, true},  {"Insert", {0x52, true}, true},
        {"Delete", {0x53, true}, true},
        {"left Ctrl", {0x1D, false}, false},  {"right Ctrl", {0x1D, true}, false},
        {"left Shift", {0x2A, false}, false}, {"right Shift", {0x36, false}, false},
        {"left Alt", {0x38, false}, false},   {"right Alt", {0x38, true}, false},
        {"Caps Lock", {0x3A, false}, false},  {"Num Lock", {0x45, false}, false},
        {"Scroll Lock", {0x46, false}, false},
        {"Print Screen", {0x37, true}, false},
        {"left Windows", {0x5B, true}, false}, {"right Windows", {0x5C, true}, false},
        {"menu", {0x5D, true}, false},        {"no key", {0x00, false}, false},
    };
    for (const StrokeCase& c : cases) {
        EXPECT_EQ(platform::core::registers_stroke(c.key), c.registers) << c.name;
    }
}

constexpr Nanoseconds ms = 1'000'000;

struct DeadlineCase {
    const char* name;
    WaitDeadline previous;
    Nanoseconds now;
    Nanoseconds length;
    WaitPacing pacing;
    Nanoseconds deadline;
};

TEST(PlatformCoreRules, WaitDeadlines) {
    constexpr WaitPacing kept = WaitPacing::from_previous_deadline;
    constexpr WaitPacing from_now = WaitPacing::from_now;
    const DeadlineCase cases[] = {
        // A frame of 4 ms whose drawing took 1.5 ms still ends 4 ms after the last.
        {"previous still ahead", {true, 100 * ms}, 101 * ms + ms / 2, 4 * ms, kept, 104 * ms},
        {"first wait", {false, 0}, 7 * ms, 4 * ms, kept, 11 * ms},
        // Drawing took longer than the wait: counted from now.
        {"previous deadline passed", {true, 100 * ms}, 105 * ms, 4 * ms, kept, 109 * ms},
        {"ahead by nothing", {true, 100 * ms}, 104 * ms, 4 * ms, kept, 108 * ms},
        // A virtual clock: every wait is as long as it says.
        {"virtual clock", {true, 100 * ms}, 100 * ms + 30'000, 4 * ms, from_now,
         104 * ms + 30'000},
    };
    for (const DeadlineCase& c : cases) {
        EXPECT_EQ(platform::core::next_wait_deadline(c.previous, c.now, c.length, c.pacing),
                  c.deadline)
            << c.name;
    }
}

struct ReadingCase {
    const char* name;
    Pointer pointer;
    PendingPointer pending;
    platform::MouseReading reading;
};

TEST(PlatformCoreRules, MouseReadingWithAPendingPosition) {
    const PendingPointer none{};
    const PendingPointer set{true, 320, 240, 0};
    const platform::MouseReading nothing{-1, -1, -1, -1, -1};
    const ReadingCase cases[] = {
        {"pointer over the window", {true, true, true, 10, 20, 3}, none, {10, 20, 0, 3, 0}},
        {"pointer outside", {true, false, true, 10, 20, 0}, none, nothing},
        {"no focus", {false, true, true, 10, 20, 0}, none, nothing},
        {"no picture", {true, true, false, 0, 0, 0}, none, nothing},
        // The set position until the pointer gets there, with the real buttons,
        // even while the pointer is still outside.
        {"pending, pointer elsewhere", {true, true, true, 10, 20, 1}, set, {320, 240, 0, 1, 0}},
        {"pending, pointer outside", {true, false, false, 0, 0, 2}, set, {320, 240, 0, 2, 0}},
        {"pending, no focus", {false, false, false, 0, 0, 0}, set, nothing},
    };
    for (const ReadingCase& c : cases) {
        const platform::MouseReading r = platform::core::mouse_reading(c.pointer, c.pending);
        EXPECT_EQ(r.x, c.reading.x) << c.name;
        EXPECT_EQ(r.y, c.reading.y) << c.name;
        EXPECT_EQ(r.wheel, c.reading.wheel) << c.name;
        EXPECT_EQ(r.buttons, c.reading.buttons) << c.name;
        EXPECT_EQ(r.confinement, c.reading.confinement) << c.name;
    }
}

}  // namespace
}  // namespace loopchase_test
