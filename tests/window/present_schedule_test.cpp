// The window's present schedule without a display: when a frame loop's
// waits present, worked out by hand from the rules (a present due 10 ms
// after the last one was due, or 5 ms after the last one was made when that
// is later; one after a pointer move once 5 ms have passed; inside a wait
// only when the wait goes on 5 ms or more after the due moment; overdue
// after 20 ms).
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/present_schedule.h"

namespace loopchase_test {
namespace {

using platform::Nanoseconds;
using platform::sdl::due_at_start;
using platform::sdl::EventWatch;
using platform::sdl::note_present;
using platform::sdl::present_inside;
using platform::sdl::Presents;

constexpr Nanoseconds us = 1000;
constexpr Nanoseconds ms = 1000 * us;

// A present made at `at`, taking 200 us.
void present_at(Presents& presents, Nanoseconds at) { note_present(presents, at, at + 200 * us); }

// The wait starts, in ms after the first present, that present in a frame
// loop of 4 ms frames whose waits start 100 us into the frame; `moved`
// says which frames read a pointer move.
std::vector<double> presenting_waits(int frames, const std::vector<bool>& moved = {}) {
    Presents presents;
    presents.cost = 200 * us;
    EventWatch watch;
    present_at(presents, 0);
    std::vector<double> presented;
    for (int frame = 1; frame <= frames; ++frame) {
        const Nanoseconds start = frame * 4 * ms + 100 * us;
        watch.pointer_moved = watch.pointer_moved || (frame < static_cast<int>(moved.size()) && moved[frame]);
        if (due_at_start(presents, watch, start, (frame + 1) * 4 * ms)) {
            present_at(presents, start);
            watch.pointer_moved = false;
            presented.push_back(static_cast<double>(start) / ms);
        }
    }
    return presented;
}

TEST(WindowPresentSchedule, AFrameLoopPresentsAtItsWaitsEightAndTwelveMsApart) {
    // The first present at 0 makes the next due at 10 ms: the wait at 12.1
    // presents, the next due at 20 (not 17.1), then 30 (32.1), 40 (40.1).
    const std::vector<double> expected = {12.1, 20.1, 32.1, 40.1, 52.1, 60.1};
    EXPECT_EQ(presenting_waits(15), expected);
}

TEST(WindowPresentSchedule, AFrameThatReadAPointerMoveIsShownOnceFiveMsHavePassed) {
    // A move read by frame 1 (4.1 ms after the present): too soon; it is
    // shown at frame 2 (8.1), before the due 10 ms. The next present is due
    // 10 ms after 10 ms, at 20: frame 5 (20.1). A move at frame 6 is shown
    // at frame 7 (7.8 ms after the last present ended, though not due until 30).
    std::vector<bool> moved(10, false);
    moved[1] = true;
    moved[6] = true;
    const std::vector<double> expected = {8.1, 20.1, 28.1, 40.1};
    EXPECT_EQ(presenting_waits(10, moved), expected);
}

TEST(WindowPresentSchedule, OnlyAWaitGoingOnAfterTheDueMomentPresentsInsideIt) {
    Presents presents;
    presents.cost = 200 * us;
    EventWatch watch;
    present_at(presents, 0);  // the next due at 10 ms
    struct Case {
        Nanoseconds now;
        Nanoseconds deadline;
        Nanoseconds inside;  // what present_inside says
    };
    const Case cases[] = {
        {3 * ms, 23 * ms, 10 * ms},   // a title page's 20 ms wait: at the due moment
        {3 * ms, 15 * ms, 10 * ms},   // 5 ms left after the due moment: still inside
        {7 * ms, 11 * ms, 11 * ms},   // a frame's wait: left to the next wait's start
        {9 * ms, 14 * ms, 14 * ms},   // 4 ms after the due moment: likewise
        {12 * ms, 30 * ms, 12 * ms},  // due already: now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wait from " << c.now << " to " << c.deadline);
        EXPECT_EQ(present_inside(presents, c.now, c.deadline), c.inside);
        EXPECT_FALSE(due_at_start(presents, watch, c.now, c.deadline) && c.now < 10 * ms);
    }
    // A wait past the overdue moment (20.2 ms after the last present ended)
    // presents then even where the present would not fit.
    presents.cost = 50 * ms;
    EXPECT_EQ(present_inside(presents, 15 * ms, 30 * ms), 20 * ms + 200 * us);
}

TEST(WindowPresentSchedule, AWaitTooShortToHoldAPresentSendsItOnceTenMsHavePassed) {
    Presents presents;
    EventWatch watch;
    present_at(presents, 0);  // ends at 0.2 ms; the next due at 10 ms
    presents.cost = 3 * ms;   // longer than the 1 ms waits below
    EXPECT_FALSE(due_at_start(presents, watch, 10 * ms, 11 * ms));        // due, but 9.8 ms since
    EXPECT_TRUE(due_at_start(presents, watch, 10 * ms + 200 * us, 11 * ms));  // 10 ms since
    presents.cost = 200 * us;
    EXPECT_TRUE(due_at_start(presents, watch, 10 * ms, 11 * ms));  // it fits: due at once
    EXPECT_FALSE(due_at_start(presents, watch, 10 * ms - 1, 30 * ms));
    // Overdue 20 ms after the last present, whatever the rest says.
    presents.cost = 50 * ms;
    EXPECT_TRUE(due_at_start(presents, watch, 20 * ms + 200 * us, 21 * ms));
}

}  // namespace
}  // namespace loopchase_test
