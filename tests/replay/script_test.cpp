// The replay script: one event a line, "<time in ms> <event> <arguments>".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/script.h"
#include "platform/screen_fixture.h"

namespace loopchase_test {
namespace {

// Feeds short script texts to parse_script and compares what comes out: the events in script
// order, the seed and best scores of the heading, or an error with its line and reason. One
// overload returns the events alone, the other also fills a ScriptHeading. Both take the screen
// size, which sets the limits for mouse positions. The last tests turn events, a seed and best
// scores into text and parse that text again, so writer and reader are held to one format. The
// cases share constants only; each test makes its own event list and error.
class PlatformReplayScript : public PlatformScreen {};

using platform::script::Event;
using platform::script::EventKind;
using platform::script::parse_script;

// The largest accepted position is one less than each dimension, so X ends at 639 and Y at 479
// here.
constexpr platform::script::ScreenSize screen{screen_width, screen_height};
using platform::script::ScriptError;

// Expected times are built from whole numbers, so they compare exactly: 12.5 ms is 12 * ms +
// 500'000. The type has to be 64 bits wide, since the one-day case alone comes to
// 86'400'000'000'000 ns.
constexpr std::int64_t ms = 1'000'000;  // nanoseconds

TEST_F(PlatformReplayScript, ReadsEveryEventKindWithCommentsAndBlankLines) {
    // Twelve lines, of which four (two comments, an empty line and one of blanks) give no event,
    // which leaves eight. The others vary the spacing: runs of blanks, a tab between words, a
    // carriage return before the new line. Two events at 12.5 are accepted, because only a time
    // that goes back is an error.
    const std::string_view script =
        "# a run: start, steer, scatter, quit\n"
        "\n"
        "   \t\n"
        "0 mouse 320 240 0\n"
        "  # indented comment\n"
        "12.5 mouse 0 479 7\r\n"
        "12.5   press\tesc\n"
        "20 release esc\n"
        "20.000001 away\n"
        "3000 close\n"
        "3000.25 shot  shots/after close.bmp  \n"
        "4000 mouse 639 0 1";  // no new line at the end
    std::vector<Event> events;
    ScriptError error;
    ASSERT_TRUE(parse_script(script, screen, events, error)) << "line " << error.line << ": "
                                                     << error.reason;
    // Stops the test on a wrong count, because the indexing below would otherwise run past the end
    // of the vector.
    ASSERT_EQ(events.size(), 8u);

    EXPECT_EQ(events[0].kind, EventKind::mouse);
    EXPECT_EQ(events[0].time_ns, 0);
    EXPECT_EQ(events[0].x, 320);
    EXPECT_EQ(events[0].y, 240);
    EXPECT_EQ(events[0].buttons, 0);

    EXPECT_EQ(events[1].kind, EventKind::mouse);
    EXPECT_EQ(events[1].time_ns, 12 * ms + 500'000);
    EXPECT_EQ(events[1].x, 0);
    EXPECT_EQ(events[1].y, 479);
    EXPECT_EQ(events[1].buttons, 7);

    // Shares its time with the mouse event before it; events of equal time keep the order of their
    // lines.
    EXPECT_EQ(events[2].kind, EventKind::press);
    EXPECT_EQ(events[2].time_ns, 12 * ms + 500'000);
    EXPECT_EQ(events[2].scan_code, 1);
    // Only the press of a key counts as a stroke; the release of the same key below carries the
    // same scan code with the flag off.
    EXPECT_TRUE(events[2].registers_stroke);

    EXPECT_EQ(events[3].kind, EventKind::release);
    EXPECT_EQ(events[3].time_ns, 20 * ms);
    EXPECT_EQ(events[3].scan_code, 1);
    EXPECT_FALSE(events[3].registers_stroke);

    EXPECT_EQ(events[4].kind, EventKind::away);
    // The sixth decimal of a millisecond is one nanosecond, the finest step that a time keeps.
    EXPECT_EQ(events[4].time_ns, 20 * ms + 1);

    EXPECT_EQ(events[5].kind, EventKind::close);
    EXPECT_EQ(events[5].time_ns, 3000 * ms);

    // A close does not end the reading: this event and the mouse event after it are still
    // returned.
    EXPECT_EQ(events[6].kind, EventKind::shot);
    EXPECT_EQ(events[6].time_ns, 3000 * ms + 250'000);
    // The file name is the rest of the line, not a single word: the space inside it stays, while
    // the blanks before and after it are dropped.
    EXPECT_EQ(events[6].file, "shots/after close.bmp");

    EXPECT_EQ(events[7].kind, EventKind::mouse);
    EXPECT_EQ(events[7].time_ns, 4000 * ms);
    EXPECT_EQ(events[7].x, 639);
}

TEST_F(PlatformReplayScript, EmptyOrCommentOnlyScriptHasNoEvents) {
    for (const std::string_view script : {"", "\n\n", "# nothing\n#\n", "   \n\t\r\n"}) {
        // The list starts with one event in it, so an empty result shows that the parser clears
        // what it was given and does not merely add nothing.
        std::vector<Event> events{Event{}};
        ScriptError error;
        EXPECT_TRUE(parse_script(script, screen, events, error)) << script;
        EXPECT_TRUE(events.empty()) << script;
    }
}

struct TimeCase {
    std::string_view word;
    std::int64_t ns;
};

// Fractions of a millisecond to whole nanoseconds, a remainder rounded up.
const TimeCase time_cases[] = {
    {"0", 0},
    {"7", 7 * ms},
    {"0.5", 500'000},
    {"12.345678", 12'345'678},
    {"1.000001", ms + 1},
    {"1.0000001", ms + 1},          // below a nanosecond: rounded up
    {"1.0000000", ms},
    {"2.9999999", 3 * ms},
    {"86400000", 86'400'000 * ms},  // a day
};

TEST_F(PlatformReplayScript, TimesAreMillisecondsWithFractions) {
    for (const TimeCase& c : time_cases) {
        // An away event takes no arguments, so the time is the only part of the line that differs
        // between the cases.
        const std::string script = std::string(c.word) + " away\n";
        std::vector<Event> events;
        ScriptError error;
        ASSERT_TRUE(parse_script(script, screen, events, error)) << c.word << ": " << error.reason;
        ASSERT_EQ(events.size(), 1u);
        // For example 2.9999999 ms is 2'999'999.9 ns and becomes 3'000'000, while the zeros of
        // 1.0000000 leave no remainder and add nothing.
        EXPECT_EQ(events[0].time_ns, c.ns) << c.word;
    }
}

TEST_F(PlatformReplayScript, KeyNamesGiveTheirPcScanCodes) {
    struct Key {
        std::string_view name;
        int scan_code;
    };
    // A code of 0 means that there is no such key. The last four entries expect it: names are
    // case-sensitive, the empty name matches nothing, the function keys end at f12, and "escape"
    // is no second name for "esc". The codes of f10 and f11 are 68 and 87, so the function keys
    // are not one unbroken run.
    for (const Key key : {Key{"esc", 1}, Key{"1", 2}, Key{"0", 11}, Key{"q", 16}, Key{"a", 30},
                          Key{"z", 44}, Key{"space", 57}, Key{"enter", 28}, Key{"f1", 59},
                          Key{"f10", 68}, Key{"f11", 87}, Key{"f12", 88}, Key{"up", 72},
                          Key{"left", 75}, Key{"right", 77}, Key{"down", 80}, Key{"shift", 42},
                          Key{"ctrl", 29}, Key{"alt", 56}, Key{"Esc", 0}, Key{"", 0},
                          Key{"f13", 0}, Key{"escape", 0}}) {
        EXPECT_EQ(platform::script::scan_code_of(key.name), key.scan_code) << key.name;
    }
}

// Modifier presses still arrive as events, four in all; only their stroke flag is off. The press
// of f2 shows that an ordinary key in the same script sets it.
TEST_F(PlatformReplayScript, ModifierPressesDoNotRegisterAStroke) {
    std::vector<Event> events;
    ScriptError error;
    ASSERT_TRUE(parse_script("0 press shift\n0 press ctrl\n0 press alt\n0 press f2\n", screen, events,
                             error));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_FALSE(events[0].registers_stroke);
    EXPECT_FALSE(events[1].registers_stroke);
    EXPECT_FALSE(events[2].registers_stroke);
    EXPECT_TRUE(events[3].registers_stroke);
}

struct MalformedCase {
    std::string_view script;
    // Counted from 1, with blank and comment lines included, so the number matches what an editor
    // shows.
    int line;
};

// Each script breaks one rule, often just past its limit. Times are compared with their fractions:
// 10.499999 after 10.5 goes back by a single nanosecond. A "#" starts a comment only at the head
// of a line, so after arguments it counts as extra words. The zero-byte case passes its length of
// 9 explicitly, because a view made from the plain literal would end at that byte.
const MalformedCase malformed_cases[] = {
    // unknown event
    {"10 jump\n", 1},
    {"10 Mouse 1 2 0\n", 1},
    {"0 mouse 1 2 0\n# fine so far\n\n10 click 1\n", 4},
    // bad key
    {"10 press banana\n", 1},
    {"0 away\n10 release ESC\n", 2},
    {"10 press f13\n", 1},
    // time going back
    {"10 mouse 1 2 0\n5 mouse 1 2 0\n", 2},
    {"10.5 away\n# comment\n10.499999 away\n", 3},
    // missing arguments
    {"10 mouse 1 2\n", 1},
    {"10 mouse\n", 1},
    {"10 press\n", 1},
    {"0 away\n10 release\n", 2},
    {"10 shot\n", 1},
    {"10 shot   \t\n", 1},
    {"10\n", 1},
    {"0 away\n  20  \n", 2},
    // extra arguments
    {"10 mouse 1 2 0 0\n", 1},
    {"10 away now\n", 1},
    {"10 close 1\n", 1},
    {"10 press a b\n", 1},
    {"10 release a # comment\n", 1},
    // mouse values out of range or not whole numbers
    {"10 mouse 640 0 0\n", 1},
    {"10 mouse 0 480 0\n", 1},
    {"10 mouse -1 0 0\n", 1},
    {"10 mouse 0 -1 0\n", 1},
    {"10 mouse 0 0 8\n", 1},
    {"10 mouse 0 0 -1\n", 1},
    {"10 mouse 1.5 0 0\n", 1},
    {"10 mouse 0x10 0 0\n", 1},
    {"10 mouse +5 0 0\n", 1},
    {"10 mouse 5 0 1b\n", 1},
    {"0 away\n1 away\n2 mouse 99999999999 0 0\n", 3},
    // garbage time
    {"abc away\n", 1},
    {"-5 away\n", 1},
    {"+5 away\n", 1},
    {"1.2.3 away\n", 1},
    {"1e3 away\n", 1},
    {"0x10 away\n", 1},
    {". away\n", 1},
    {"10ms away\n", 1},
    {"1,5 away\n", 1},
    {"99999999999999999999 away\n", 1},
    {"0 away\n\n\nnan away\n", 4},
    // a zero byte
    {std::string_view("10 aw\0ay\n", 9), 1},
    // seed lines
    {"# c\nseed\n", 2},
    {"seed 1 2\n", 1},
    {"seed one\n", 1},
    {"seed 0x1p3\n", 1},
    {"seed nan\n", 1},
    {"seed 1e999\n", 1},
    {"0 away\nseed 1\n", 2},
    {"seed 1\n\nseed 1\n", 3},
    // best lines: three int32, before every event, once
    {"best\n", 1},
    {"seed 1\nbest 1 2\n", 2},
    {"best 1 2 3 4\n", 1},
    {"best 1 2 3 # the scores\n", 1},
    {"best 1 two 3\n", 1},
    {"best 1 2 2147483648\n", 1},
    {"best -2147483649 0 0\n", 1},
    {"best +1 0 0\n", 1},
    {"best 1.5 0 0\n", 1},
    {"best 0x10 0 0\n", 1},
    {"best 1e2 0 0\n", 1},
    {"best 1 - 3\n", 1},
    {"Best 1 2 3\n", 1},
    {"0 away\nbest 1 2 3\n", 2},
    {"seed 1\n0 mouse 1 2 0\n# after the events\nbest 0 0 0\n", 4},
    {"best 1 2 3\nseed 4\n\nbest 1 2 3\n", 4},
};

TEST_F(PlatformReplayScript, MalformedLinesAreReportedWithTheirLineNumber) {
    for (const MalformedCase& c : malformed_cases) {
        SCOPED_TRACE(testing::Message() << "script:\n" << c.script);
        std::vector<Event> events;
        ScriptError error;
        EXPECT_FALSE(parse_script(c.script, screen, events, error));
        EXPECT_EQ(error.line, c.line);
        // Only the presence of a reason is checked here; the exact wording is compared just for
        // the mouse range, in the next test.
        EXPECT_FALSE(error.reason.empty());
    }
}

// The pointer's range is the screen the reader is given: a 320 x 200 screen
// takes X up to 319 and Y up to 199, and says so when a line goes beyond.
TEST_F(PlatformReplayScript, MousePositionsLieOnTheScreenTheReaderIsGiven) {
    // Differs from the other screen in both dimensions, so a limit fixed at 640 x 480 would fail
    // on either axis.
    constexpr platform::script::ScreenSize small{320, 200};
    std::vector<Event> events;
    ScriptError error;
    ASSERT_TRUE(parse_script("0 mouse 319 199 7\n", small, events, error)) << error.reason;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].x, 319);
    EXPECT_EQ(events[0].y, 199);
    // Each line goes one past the limit on one axis and stays at 0 on the other, so both checks
    // are shown to work alone.
    for (const std::string_view beyond : {"0 mouse 320 0 0\n", "0 mouse 0 200 0\n"}) {
        SCOPED_TRACE(beyond);
        EXPECT_FALSE(parse_script(beyond, small, events, error));
        EXPECT_EQ(error.reason, "mouse wants X in 0..319, Y in 0..199 and a button mask in 0..7");
    }
    // The same line is refused for the small screen and accepted for the large one: the limits
    // come from the argument of each call and nothing is carried over.
    EXPECT_FALSE(parse_script("0 mouse 639 479 0\n", small, events, error));
    EXPECT_TRUE(parse_script("0 mouse 639 479 0\n", screen, events, error));
    EXPECT_FALSE(parse_script("0 mouse 640 0 0\n", screen, events, error));
    EXPECT_EQ(error.reason, "mouse wants X in 0..639, Y in 0..479 and a button mask in 0..7");
}

TEST_F(PlatformReplayScript, SeedLineBeforeTheEventsGivesItsValue) {
    struct SeedCase {
        std::string_view script;
        double seed;
    };
    // The second script holds a seed line and no events, which is still a valid script.
    const SeedCase cases[] = {
        {"# made by hand\n\nseed 13\n0 away\n", 13.0},
        {"  seed\t-7 \r\n", -7.0},
        // A clock reading, 17 significant digits: the same float64 back.
        {"seed 1766390598.1234567\n", 1766390598.1234567},
        {"seed 1.7663905981234567e+09\n", 1.7663905981234567e+09},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<Event> events;
        platform::script::ScriptHeading heading;
        ScriptError error;
        ASSERT_TRUE(platform::script::parse_script(c.script, screen, events, heading, error)) << error.reason;
        ASSERT_TRUE(heading.seed.has_value());
        // Compared without a tolerance on purpose: a seed that is off in its last bit is a
        // different seed.
        EXPECT_EQ(*heading.seed, c.seed);
    }
    std::vector<Event> events;
    // The heading starts out filled, so the checks below show that a script without seed and best
    // lines empties both, and an earlier script's values cannot leak into the next.
    platform::script::ScriptHeading heading{5.0, platform::script::BestScores{1, 2, 3}, 7, "old"};
    ScriptError error;
    ASSERT_TRUE(platform::script::parse_script("0 away\n", screen, events, heading, error));
    EXPECT_FALSE(heading.seed.has_value());
    EXPECT_FALSE(heading.best.has_value());
}

// The best scores of ESCAPE, SURVIVAL and MAXRUN, any int32 each, in a line
// before the events, on either side of the seed line.
TEST_F(PlatformReplayScript, BestLineBeforeTheEventsGivesTheScores) {
    struct BestCase {
        std::string_view script;
        platform::script::BestScores best;
        std::size_t events;
    };
    // The second case takes both ends of the int32 range; its lowest value is written as a
    // subtraction because 2147483648 does not fit an int literal. "-0" reads as 0, and "012" as
    // decimal 12, not as octal 10.
    const BestCase cases[] = {
        {"seed 1\nbest 0 2 0\n0 away\n", {0, 2, 0}, 1},
        {"# a player's records\n\n  best\t-2147483648 2147483647  -0\r\n", {-2147483647 - 1, 2147483647, 0}, 0},
        {"best 7 012 3\nseed 5\n10 away\n20 close\n", {7, 12, 3}, 2},
    };
    for (const BestCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<Event> events;
        platform::script::ScriptHeading heading;
        ScriptError error;
        ASSERT_TRUE(platform::script::parse_script(c.script, screen, events, heading, error)) << error.reason;
        ASSERT_TRUE(heading.best.has_value());
        EXPECT_EQ(*heading.best, c.best);
        EXPECT_EQ(events.size(), c.events);
    }
}

// What the recorder writes reads back as the same events, seed and best
// scores.
TEST_F(PlatformReplayScript, WrittenLinesReadBackExactly) {
    // Doubles of this size lie about 0.00000024 apart, so this is the next one above the whole
    // number 1766390598. Written with fewer digits it would read back as that whole number.
    const double clock = 1766390598.0000002;  // its last digits matter
    std::vector<Event> written(6);
    written[0] = {0, EventKind::mouse, 320, 240, 0, 0, false, {}};
    // 10'000 ns is a hundredth of a millisecond, which the writer gives as "12.01" without
    // trailing zeros.
    written[1] = {12 * ms + 10'000, EventKind::mouse, 0, 479, 7, 0, false, {}};
    written[2] = {12 * ms + 10'000, EventKind::press, 0, 0, 0, platform::script::scan_code_of("esc"), true, {}};
    written[3] = {700 * ms + 1, EventKind::release, 0, 0, 0, platform::script::scan_code_of("f12"), false, {}};
    written[4] = {5000 * ms + 500'000, EventKind::away, 0, 0, 0, 0, false, {}};
    written[5] = {1'000'000'000 * ms, EventKind::close, 0, 0, 0, 0, false, {}};
    const platform::script::BestScores best{-1, 2147483647, 0};
    // The heading has to come first, since the parser refuses a seed or best line after an event.
    std::string text = platform::script::seed_line(clock) + platform::script::best_line(best);
    EXPECT_EQ(platform::script::best_line(best), "best -1 2147483647 0\n");
    for (const Event& event : written) {
        text += platform::script::event_line(event);
    }
    EXPECT_EQ(platform::script::event_line(written[1]), "12.01 mouse 0 479 7\n");
    EXPECT_EQ(platform::script::event_line(written[3]), "700.000001 release f12\n");
    std::vector<Event> events;
    platform::script::ScriptHeading heading;
    ScriptError error;
    ASSERT_TRUE(platform::script::parse_script(text, screen, events, heading, error)) << text << error.reason;
    // An empty optional never equals a plain value, so this also fails when no seed was read.
    EXPECT_EQ(heading.seed, clock);
    EXPECT_EQ(heading.best, best);
    ASSERT_EQ(events.size(), written.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].time_ns, written[i].time_ns) << i;
        EXPECT_EQ(events[i].kind, written[i].kind) << i;
        EXPECT_EQ(events[i].x, written[i].x) << i;
        EXPECT_EQ(events[i].y, written[i].y) << i;
        EXPECT_EQ(events[i].buttons, written[i].buttons) << i;
        EXPECT_EQ(events[i].scan_code, written[i].scan_code) << i;
        EXPECT_EQ(events[i].registers_stroke, written[i].registers_stroke) << i;
    }
    // A key the scripts have no name for is not written.
    EXPECT_EQ(platform::script::event_line({0, EventKind::press, 0, 0, 0, 0x54, false, {}}), "");
}

TEST_F(PlatformReplayScript, ErrorFromAnEarlierScriptIsClearedBySuccess) {
    std::vector<Event> events;
    ScriptError error;
    ASSERT_FALSE(parse_script("\n\n5 jump\n", screen, events, error));
    ASSERT_EQ(error.line, 3);
    ASSERT_TRUE(parse_script("5 away\n", screen, events, error));
    EXPECT_EQ(error.line, 0);
    EXPECT_TRUE(error.reason.empty());
}

}  // namespace
}  // namespace loopchase_test
