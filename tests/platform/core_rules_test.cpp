// The rules the platform core applies for every back end: which key presses
// are key strokes, where a wait's deadline lies, what a mouse reading gives
// while set mouse's position is pending, and presses shorter than the time
// between two readings (with the headless back end giving the levels).
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/internal/core.h"
#include "platform/screen_fixture.h"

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

using platform::script::Event;
using platform::script::EventKind;

void hold_buttons(int buttons) {
    Event event;
    event.kind = EventKind::mouse;
    event.x = 100;
    event.y = 50;
    event.buttons = buttons;
    platform::headless::apply(event);
}

void set_key(EventKind kind, int scan_code) {
    Event event;
    event.kind = kind;
    event.scan_code = scan_code;
    platform::headless::apply(event);
}

struct PressCase {
    const char* name;
    int held;           // the buttons' level throughout
    int pressed;        // reported pressed before the first reading
    int first_reading;  // the buttons of the first and second readings
    int second_reading;
};

using PlatformPressRule = PlatformScreen;

TEST_F(PlatformPressRule, AButtonPressedSinceTheLastReadingReadsHeldOnce) {
    const PressCase cases[] = {
        {"left, already up again", 0, 1, 1, 0},
        {"right, already up again", 0, 2, 2, 0},
        {"middle, already up again", 0, 4, 4, 0},
        {"left and right, both up again", 0, 1 + 2, 3, 0},
        {"left while the right is held", 2, 1, 3, 2},
        {"left, still held: a long press reads as before", 1, 1, 1, 1},
        {"no press", 2, 0, 2, 2},
    };
    for (const PressCase& c : cases) {
        platform::headless::reset();
        hold_buttons(c.held);
        for (int bit : {1, 2, 4}) {
            if ((c.pressed & bit) != 0) {
                platform::core::button_pressed(bit);
            }
        }
        EXPECT_EQ(platform::read_mouse().buttons, c.first_reading) << c.name;
        EXPECT_EQ(platform::read_mouse().buttons, c.second_reading) << c.name;
    }
}

TEST_F(PlatformPressRule, APressBetweenReadingsWithoutAPositionIsNotShown) {
    Event away;
    away.kind = EventKind::away;
    platform::headless::apply(away);
    platform::core::button_pressed(1);
    EXPECT_EQ(platform::read_mouse().buttons, -1);
    // The press went with that reading: back in the window, the level.
    hold_buttons(0);
    EXPECT_EQ(platform::read_mouse().buttons, 0);
}

TEST_F(PlatformPressRule, AKeyPressedSinceItsLastReadingReadsHeldOnce) {
    const int esc = platform::scan::esc;
    const int digit_1 = platform::scan::digit_1;
    platform::core::key_pressed(esc);
    // Reading another key takes nothing away from Esc's press.
    EXPECT_EQ(platform::is_key_down(digit_1), 0);
    EXPECT_EQ(platform::is_key_down(esc), -1);
    EXPECT_EQ(platform::is_key_down(esc), 0);

    // Pressed and still held: held at every reading until released.
    set_key(EventKind::press, digit_1);
    platform::core::key_pressed(digit_1);
    EXPECT_EQ(platform::is_key_down(digit_1), -1);
    EXPECT_EQ(platform::is_key_down(digit_1), -1);
    set_key(EventKind::release, digit_1);
    EXPECT_EQ(platform::is_key_down(digit_1), 0);

}

// How long after a press its reading comes, and whether it reads as held.
struct PressAgeCase {
    const char* name;
    int wait_ms;
    bool seen;
};

// A press is kept for the reading of a polling loop that would miss it
// otherwise (a pass of the title page is 20 ms), not for a reading that
// comes seconds later: a "1" tapped during a run must not toggle the cursor
// at the next title visit.
TEST_F(PlatformPressRule, APressIsKeptForOnePassOfAPollingLoop) {
    const PressAgeCase cases[] = {
        {"at once", 0, true},
        {"after a pass of the title page", 20, true},
        {"after two passes", 40, false},
        {"a run later (9 s)", 9000, false},
    };
    const int digit_1 = platform::scan::digit_1;
    for (const PressAgeCase& c : cases) {
        platform::headless::reset();
        hold_buttons(0);
        platform::core::key_pressed(digit_1);
        platform::core::button_pressed(1);
        platform::wait_uninterruptible(c.wait_ms);
        EXPECT_EQ(platform::is_key_down(digit_1), c.seen ? -1 : 0) << c.name;
        EXPECT_EQ(platform::read_mouse().buttons, c.seen ? 1 : 0) << c.name;
    }
}

// Esc tapped during the credits ends their wait with its key stroke; its
// press must not end the program again at the first frame of the run.
TEST_F(PlatformPressRule, AKeyStrokeTakenByAWaitTakesItsPressAlong) {
    const int esc = platform::scan::esc;
    hold_buttons(0);
    platform::core::key_pressed(esc);
    platform::core::register_key_stroke();
    platform::core::button_pressed(2);  // a button is no key stroke
    const std::int64_t before = platform::headless::now_ns();
    platform::wait_interruptible(5500);
    EXPECT_EQ(platform::headless::now_ns(), before) << "the stroke ends the wait at once";
    EXPECT_EQ(platform::is_key_down(esc), 0);
    EXPECT_EQ(platform::read_mouse().buttons, 2);

    // A wait that takes no stroke leaves a press alone, and a press after
    // the stroke was taken counts.
    platform::core::key_pressed(esc);
    platform::wait_interruptible(100);
    platform::core::key_pressed(platform::scan::digit_1);
    EXPECT_EQ(platform::is_key_down(platform::scan::digit_1), -1);
    platform::core::key_pressed(esc);
    EXPECT_EQ(platform::is_key_down(esc), -1);
}

TEST_F(PlatformPressRule, PressesOfNoKeyAndResetAreHarmless) {
    for (const int scan_code : {-1, 256, 100000}) {
        platform::core::key_pressed(scan_code);
        EXPECT_EQ(platform::is_key_down(scan_code), 0) << scan_code;
    }
    platform::core::key_pressed(255);
    EXPECT_EQ(platform::is_key_down(255), -1);
    platform::core::button_pressed(1);
    platform::core::key_pressed(platform::scan::esc);
    platform::headless::reset();
    EXPECT_EQ(platform::read_mouse().buttons, 0);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
}

}  // namespace
}  // namespace loopchase_test
