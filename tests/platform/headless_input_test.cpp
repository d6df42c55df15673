// The headless back end: virtual clock, waits, scripted events, mouse and keys.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/script.h"
#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

using platform::headless::now_ns;

// 64-bit, so products such as 1000 * ms, a billion, have room to grow: a 32-bit int would overflow
// from 2148 ms on.
constexpr std::int64_t ms = 1'000'000;  // nanoseconds

// ASSERT_TRUE needs a function returning void and leaves only that function. If the script does
// not parse, the failure is recorded with its line and reason, no events are loaded, and the
// calling test goes on.
void load(std::string_view script) {
    std::vector<platform::script::Event> events;
    platform::script::ScriptError error;
    ASSERT_TRUE(platform::script::parse_script(script, {screen_width, screen_height}, events, error))
        << "line " << error.line << ": " << error.reason;
    // Events already due at the present clock take effect inside this call, so a script line at
    // time 0 shows before any wait.
    platform::headless::load_events(std::move(events));
}

// True when a key stroke is registered: an interruptible wait of 100 ms then
// ends before any time passes (and consumes it).
bool stroke_registered() {
    const std::int64_t before = now_ns();
    // 100 ms is the shortest wait that looks at the register. With no stroke set, the call costs
    // those 100 ms and applies the events due in them. A stroke arriving at 30 ms would be taken
    // at the look at 50 ms, yet the answer would be false, since time has passed. Compare the
    // clock before calling this, not after.
    platform::wait_interruptible(100);
    return now_ns() == before;
}

// Takes one reading, which moves the clock on by 0.01 ms before the events due are applied, so two
// calls in a row can see different states. The wheel and confinement fields are not compared.
void expect_mouse(int x, int y, int buttons) {
    const platform::MouseReading reading = platform::read_mouse();
    EXPECT_EQ(reading.x, x);
    EXPECT_EQ(reading.y, y);
    EXPECT_EQ(reading.buttons, buttons);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PlatformHeadless : public PlatformScreen {};

TEST_F(PlatformHeadless, OnlyWaitsAndMouseReadingsAdvanceTheClock) {
    // The argument is the wall clock at virtual time 0. Its fraction .75 is exact in binary, so
    // the comparison below can ask for equality.
    platform::headless::reset(1766000000.75);
    // The reset closed the screen the fixture had opened, and the drawing calls below need one.
    ASSERT_TRUE(platform::open_screen(screen_width, screen_height, 16, 1, true, 0));
    EXPECT_EQ(now_ns(), 0);
    EXPECT_EQ(platform::clock_seconds(), 1766000000.75);

    // None of these take virtual time.
    platform::clear_screen();
    platform::set_colour(white, black, platform::keep_background);
    platform::draw_circle(100.0f, 100.0f, 50.0f, white, 0.0f, 0.0f, 6.2831859f, -1, 0);
    platform::print_text("NO TIME", true);
    platform::set_mouse(10, 10, 0, -1);
    (void)platform::is_key_down(platform::scan::esc);
    (void)platform::read_pixel(1.0f, 1.0f);
    platform::seed_random(3.0);
    (void)platform::random_number(1.0f);
    (void)platform::clock_seconds();
    // Waits of zero or negative length, of either kind, return without moving the clock.
    platform::wait_uninterruptible(0);
    platform::wait_uninterruptible(-20);
    platform::wait_interruptible(0);
    platform::wait_interruptible(-500);
    EXPECT_EQ(now_ns(), 0);

    platform::wait_uninterruptible(4);
    EXPECT_EQ(now_ns(), 4 * ms);
    (void)platform::read_mouse();
    EXPECT_EQ(now_ns(), 4 * ms + 10'000);  // 0.01 ms a reading
    // With the reading above these make 100 readings of 10'000 ns, together 1 ms on top of the 4
    // ms waited.
    for (int i = 0; i < 99; ++i) {
        (void)platform::read_mouse();
    }
    EXPECT_EQ(now_ns(), 5 * ms);  // 100 readings: 1 ms
    platform::wait_interruptible(20);
    EXPECT_EQ(now_ns(), 25 * ms);
    // Long enough to go in steps, here 50, 50 and 25 ms. The short last step must not be rounded
    // up: 25 + 125 = 150 ms.
    platform::wait_interruptible(125);
    EXPECT_EQ(now_ns(), 150 * ms);
    // Compared with a tolerance, because 0.150 has no exact binary form.
    EXPECT_DOUBLE_EQ(platform::clock_seconds(), 1766000000.75 + 0.150);
}

TEST_F(PlatformHeadless, ResetGoesBackToProgramStart) {
    // Both events are due at 0 and so have taken effect before the reset, which must undo a held
    // key, its registered stroke, the pointer's position and a button.
    load("0 press esc\n0 mouse 5 6 1\n");
    platform::wait_uninterruptible(30);
    platform::headless::reset(2.5);
    EXPECT_EQ(now_ns(), 0);
    EXPECT_EQ(platform::clock_seconds(), 2.5);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
    EXPECT_EQ(platform::headless::screen_width(), 0);
    EXPECT_FALSE(stroke_registered());
    // The stroke check above let 100 ms pass, so the clock is put back once more before the mouse
    // is looked at.
    platform::headless::reset(2.5);
    expect_mouse(0, 0, 0);
}

TEST_F(PlatformHeadless, EventsApplyWhenTheClockReachesTheirTime) {
    load("10 press esc\n"
         "20 release esc\n"
         "20.005 mouse 5 6 1\n"
         "30 mouse 7 8 0\n"
         "30 mouse 9 10 2\n");
    platform::wait_uninterruptible(9);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
    // The clock now stands at exactly 10 ms. An event applies when the clock reaches its time, not
    // only when it has passed it.
    platform::wait_uninterruptible(1);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), -1);
    platform::wait_uninterruptible(9);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), -1);
    platform::wait_uninterruptible(1);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
    expect_mouse(5, 6, 1);  // the reading moves the clock to 20.01 ms first
    // From 20.01 to 40.01 ms, past both mouse events of 30 ms. The one written later in the script
    // wins.
    platform::wait_uninterruptible(20);
    expect_mouse(9, 10, 2);  // both events of 30 ms applied, in order
}

TEST_F(PlatformHeadless, EventsDueAtLoadingApplyAtOnce) {
    load("0 press 1\n0 mouse 100 200 4\n");
    EXPECT_EQ(now_ns(), 0);
    EXPECT_EQ(platform::is_key_down(platform::scan::digit_1), -1);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
    expect_mouse(100, 200, 4);
}

TEST_F(PlatformHeadless, LoadingEventsReplacesThosePending) {
    load("10 press esc\n");
    // The press of Esc at 10 ms is still waiting here and is dropped, not merged with the new
    // list.
    load("20 press 1\n");
    platform::wait_uninterruptible(30);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
    EXPECT_EQ(platform::is_key_down(platform::scan::digit_1), -1);
}

TEST_F(PlatformHeadless, MouseReadingIsDueWithinAReading) {
    // Readings fall at 0.01, 0.02 and 0.03 ms. The clock moves first and the events due are
    // applied next, so the first reading already sees the event at 0.01, and the one at 0.025
    // shows at the third.
    load("0.01 mouse 7 8 2\n0.025 mouse 9 9 1\n");
    expect_mouse(7, 8, 2);  // due at the clock of this very reading
    expect_mouse(7, 8, 2);  // 0.02 ms
    expect_mouse(9, 9, 1);  // 0.03 ms
}

TEST_F(PlatformHeadless, MouseStartsAtTheTopLeftWithNoButton) {
    const platform::MouseReading reading = platform::read_mouse();
    EXPECT_EQ(reading.x, 0);
    EXPECT_EQ(reading.y, 0);
    EXPECT_EQ(reading.buttons, 0);
}

TEST_F(PlatformHeadless, AwayGivesMinusOneInAllFieldsUntilTheNextMove) {
    load("0 mouse 30 40 1\n5 away\n10 mouse 50 60 2\n");
    expect_mouse(30, 40, 1);
    // The reading above left the clock at 0.01 ms, so this wait ends at 5.01, after the pointer
    // has left. Two more readings and the next wait of 5 ms lead to 10.03, after it has come back.
    platform::wait_uninterruptible(5);
    const platform::MouseReading away = platform::read_mouse();
    EXPECT_EQ(away.x, -1);
    EXPECT_EQ(away.y, -1);
    EXPECT_EQ(away.wheel, -1);
    EXPECT_EQ(away.buttons, -1);
    EXPECT_EQ(away.confinement, -1);

    platform::set_mouse(320, 240, 0, -1);  // ignored while away
    expect_mouse(-1, -1, -1);
    platform::wait_uninterruptible(5);
    expect_mouse(50, 60, 2);
}

// A position asked for and the one read back: x is brought into 0..639 and y into 0..479, each on
// its own, so (-5, 500) gives (0, 479).
struct SetMouseCase {
    int x;
    int y;
    int shown_x;
    int shown_y;
};

const SetMouseCase set_mouse_cases[] = {
    {320, 240, 320, 240}, {0, 0, 0, 0},         {639, 479, 639, 479}, {-5, 500, 0, 479},
    {700, -1, 639, 0},    {640, 480, 639, 479}, {-2147483647 - 1, 2147483647, 0, 479},
};

TEST_F(PlatformHeadless, SetMouseIsClampedToTheWindowAndReadBackAtOnce) {
    // Button 1 is held from the start, so that a set_mouse that cleared the buttons would show.
    load("0 mouse 10 10 1\n");
    for (const SetMouseCase& c : set_mouse_cases) {
        SCOPED_TRACE(testing::Message() << "set_mouse(" << c.x << ", " << c.y << ")");
        platform::set_mouse(c.x, c.y, 0, -1);
        expect_mouse(c.shown_x, c.shown_y, 1);  // the buttons stay as they were
    }
}

TEST_F(PlatformHeadless, KeysAreLevelsWhileHeld) {
    // Asking for a key takes no time, so the checks below fall exactly on 0, 1, 2 and 3 ms, the
    // times of the four events.
    load("0 press esc\n1 press 1\n2 release esc\n3 release 1\n");
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), -1);
    EXPECT_EQ(platform::is_key_down(platform::scan::digit_1), 0);
    platform::wait_uninterruptible(1);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), -1);
    EXPECT_EQ(platform::is_key_down(platform::scan::digit_1), -1);
    platform::wait_uninterruptible(1);
    EXPECT_EQ(platform::is_key_down(platform::scan::esc), 0);
    EXPECT_EQ(platform::is_key_down(platform::scan::digit_1), -1);
    platform::wait_uninterruptible(1);
    EXPECT_EQ(platform::is_key_down(platform::scan::digit_1), 0);
    // Codes of keys not held and codes outside the key range both read as 0, so callers need not
    // check the range first.
    for (const int scan_code : {0, -1, 127, 128, 255, 100000}) {
        EXPECT_EQ(platform::is_key_down(scan_code), 0) << scan_code;
    }
}

struct StrokeCase {
    std::string_view script;
    bool registers;
};

// Every key that types a character, the cursor and function keys and the
// close box register a stroke; shift, ctrl, alt, releases and the mouse do
// not.
const StrokeCase stroke_cases[] = {
    {"0 press a\n", true},         {"0 press z\n", true},        {"0 press esc\n", true},
    {"0 press 1\n", true},         {"0 press 0\n", true},        {"0 press space\n", true},
    {"0 press enter\n", true},     {"0 press backspace\n", true}, {"0 press tab\n", true},
    {"0 press f1\n", true},        {"0 press f10\n", true},      {"0 press f12\n", true},
    {"0 press up\n", true},        {"0 press down\n", true},     {"0 press left\n", true},
    {"0 press right\n", true},     {"0 close\n", true},          {"0 press shift\n", false},
    {"0 press ctrl\n", false},     {"0 press alt\n", false},     {"0 release a\n", false},
    {"0 mouse 5 5 7\n", false},    {"0 away\n", false},
};

TEST_F(PlatformHeadless, KeyStrokeRegister) {
    for (const StrokeCase& c : stroke_cases) {
        SCOPED_TRACE(c.script);
        // Puts the clock back to 0 and releases the keys the case before left held. It closes the
        // screen too, hence the reopening.
        platform::headless::reset();
        ASSERT_TRUE(platform::open_screen(screen_width, screen_height, 16, 1, true, 0));
        load(c.script);
        EXPECT_EQ(stroke_registered(), c.registers);
    }
}

TEST_F(PlatformHeadless, ModifierKeysAreStillHeld) {
    load("0 press shift\n0 press ctrl\n0 press alt\n");
    // scan_code_of turns a key name of the script language into the code is_key_down takes, so the
    // test needs no scan codes of its own.
    EXPECT_EQ(platform::is_key_down(platform::script::scan_code_of("shift")), -1);
    EXPECT_EQ(platform::is_key_down(platform::script::scan_code_of("ctrl")), -1);
    EXPECT_EQ(platform::is_key_down(platform::script::scan_code_of("alt")), -1);
}

// Each case starts at clock 0, so ends_at_ns is also how long the wait took.
struct WaitCase {
    std::string_view script;
    int wait_ms;
    std::int64_t ends_at_ns;
    bool stroke_left;  // the register still set after the wait
};

// The interruptible wait of 100 ms or more looks at the register at its start
// and before every step of 50 ms; below 100 ms it is a plain wait.
const WaitCase wait_cases[] = {
    {"", 1000, 1000 * ms, false},
    {"", 125, 125 * ms, false},
    {"0 press a\n", 1000, 0, false},             // registered before: no time passes
    {"0 press a\n", 100, 0, false},
    {"0 close\n", 250, 0, false},
    {"120 press a\n", 1000, 150 * ms, false},    // seen before the step from 150 ms
    {"100 press a\n", 1000, 100 * ms, false},    // due as the second step ends
    {"100.000001 press a\n", 1000, 150 * ms, false},
    {"300 close\n", 1000, 300 * ms, false},
    {"999 press f5\n", 1000, 1000 * ms, true},   // during the last step: left set
    {"110 press a\n", 120, 120 * ms, true},      // steps of 50, 50 and 20
    {"0 press a\n", 99, 99 * ms, true},          // plain wait leaves the register
    {"50 press a\n", 99, 99 * ms, true},
    {"0 press shift\n0 mouse 3 3 7\n0 release shift\n", 1000, 1000 * ms, false},
};

TEST_F(PlatformHeadless, InterruptibleWait) {
    for (const WaitCase& c : wait_cases) {
        SCOPED_TRACE(testing::Message() << "wait " << c.wait_ms << " with:\n" << c.script);
        platform::headless::reset();
        ASSERT_TRUE(platform::open_screen(screen_width, screen_height, 16, 1, true, 0));
        load(c.script);
        // For "120 press a" the looks at 0, 50 and 100 ms find nothing, and the one at 150 ends
        // the wait. For "999 press f5" the last look is at 950 ms, so the wait runs its full
        // length and the stroke stays registered.
        platform::wait_interruptible(c.wait_ms);
        EXPECT_EQ(now_ns(), c.ends_at_ns);
        // Must come after the clock check, since it takes up to 100 ms itself and consumes the
        // stroke.
        EXPECT_EQ(stroke_registered(), c.stroke_left);
    }
}

TEST_F(PlatformHeadless, StrokeStaysRegisteredUntilAnInterruptibleWaitConsumesIt) {
    // The release at 1 ms does not take the stroke back. Neither the long plain wait, nor the two
    // interruptible ones below 100 ms, nor a mouse reading uses it up.
    load("0 press a\n1 release a\n");
    platform::wait_uninterruptible(500);
    platform::wait_interruptible(50);
    platform::wait_interruptible(99);
    (void)platform::read_mouse();
    EXPECT_TRUE(stroke_registered());
    EXPECT_FALSE(stroke_registered());
}

// A file that cannot be opened gives an empty vector, which the tests below use as the sign that
// nothing was written.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The screenshot of a replay: the frame buffer as a 24-bit bottom-up BMP, each
// pixel widened as blue (b5 << 3) | (b5 >> 2), green (g6 << 2) | (g6 >> 3),
// red (r5 << 3) | (r5 >> 2).
TEST_F(PlatformHeadless, ShotEventWritesTheScreenWhenItsTimeComes) {
    // The spaces in the name are deliberate: a shot event must take the rest of its line as the
    // file name.
    const std::string file = testing::TempDir() + "loopchase headless shot.bmp";
    // A file left by an earlier run would fail the check that nothing is there at 4 ms.
    std::remove(file.c_str());
    platform::set_pixel(3.0f, 2.0f, red);
    platform::set_pixel(639.0f, 479.0f, 0xFF123456u);  // 5-6-5: 2, 13, 10
    load("5 shot " + file + "\n");
    platform::wait_uninterruptible(4);
    EXPECT_TRUE(read_file(file).empty());
    platform::wait_uninterruptible(1);

    const std::vector<unsigned char> bytes = read_file(file);
    // 1920 bytes is a multiple of 4, so the rows of the BMP need no padding.
    constexpr std::size_t row_bytes = 640 * 3;
    // 54 is the 14-byte file header plus the 40-byte info header; there is no palette at 24 bits.
    ASSERT_EQ(bytes.size(), 54 + row_bytes * 480);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The bottom row is stored first: (639, 479) starts at 54 + 0 + 1917 = 1971, and (3, 2) at 54
    // + 477 * 1920 + 9 = 915903.
    const auto at = [&](int x, int y) { return 54 + (479 - y) * row_bytes + x * 3u; };
    EXPECT_EQ(bytes[at(3, 2)], 0);        // blue
    EXPECT_EQ(bytes[at(3, 2) + 1], 0);    // green
    EXPECT_EQ(bytes[at(3, 2) + 2], 255);  // red
    // Blue 10 widens to 80 | 2 = 82, green 13 to 52 | 1 = 53 and red 2 to 16 | 0 = 16.
    EXPECT_EQ(bytes[at(639, 479)], 82);
    EXPECT_EQ(bytes[at(639, 479) + 1], 53);
    EXPECT_EQ(bytes[at(639, 479) + 2], 16);
    EXPECT_EQ(bytes[at(4, 2) + 2], 0);
    std::remove(file.c_str());
}

TEST(PlatformHeadlessScreenshot, NothingIsWrittenBeforeTheScreenIsOpen) {
    // This test has no fixture to open a screen, and the reset closes one that an earlier test may
    // have left open.
    platform::headless::reset();
    const std::string file = testing::TempDir() + "loopchase no screen.bmp";
    std::remove(file.c_str());
    EXPECT_FALSE(platform::headless::write_screenshot(file.c_str()));
    EXPECT_TRUE(read_file(file).empty());
}

// Before the screen is open there is no screen to put the pointer on, as
// for a window back end without a display: the pointer stays where it was.
TEST(PlatformHeadlessMouse, SetMouseBeforeTheScreenIsOpenLeavesThePointer) {
    platform::headless::reset();
    load("0 mouse 10 20 0\n");
    // One target beyond the window's edges and, below, one well inside it: without a screen
    // neither is clamped or taken.
    platform::set_mouse(1000, -5, 0, -1);
    expect_mouse(10, 20, 0);
    platform::set_mouse(5, 6, 0, -1);
    expect_mouse(10, 20, 0);
}

// The handler captures nothing, so it counts in a variable outside the test, which the test sets
// to 0 first.
int limit_calls = 0;
void count_limit_call() { ++limit_calls; }

TEST_F(PlatformHeadless, LimitHandlerIsCalledOnceWhenTheClockFirstPassesTheLimit) {
    limit_calls = 0;
    // The wait ends at exactly 5 ms, which does not count as passing. The mouse reading then moves
    // the clock to 5.01 and brings the one call; the 100 ms after it bring no second.
    platform::headless::set_limit(5 * ms, count_limit_call);
    platform::wait_uninterruptible(5);
    EXPECT_EQ(limit_calls, 0);  // at the limit, not past it
    (void)platform::read_mouse();
    EXPECT_EQ(limit_calls, 1);
    platform::wait_uninterruptible(100);
    EXPECT_EQ(limit_calls, 1);
}

}  // namespace
}  // namespace loopchase_test
