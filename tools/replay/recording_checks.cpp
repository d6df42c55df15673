#include "recording_checks.h"

#include <cinttypes>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/internal/checks.h"

namespace replay {
namespace {

using platform::script::Mark;
using platform::script::MarkKind;

struct Comparison {
    std::vector<Mark> marks;
    std::size_t next = 0;
    DifferenceHandler on_difference = nullptr;
};

Comparison comparison;

std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*" PRIx64, digits, value);
    return text;
}

// The game's check at a frame: the recording's check there, if it has one,
// must hold the same digest; a recording whose game ended before it
// differs at its end.
void take_check(const Mark& check) {
    Comparison& c = comparison;
    if (c.next < c.marks.size() && c.marks[c.next].kind == MarkKind::check && c.marks[c.next].frame < check.frame) {
        c.on_difference(c.marks[c.next].frame, "the recording has a check there that this game did not hand over");
    }
    if (c.next >= c.marks.size()) {
        return;
    }
    const Mark& recorded = c.marks[c.next];
    if (recorded.kind == MarkKind::end) {
        c.on_difference(recorded.frame, "the recording's game ended there, this one goes on");
    }
    if (recorded.frame == check.frame) {
        if (recorded.digest != check.digest) {
            c.on_difference(check.frame, "digest " + hex(check.digest, 4) + ", the recording's " +
                                             hex(recorded.digest, 4));
        }
        ++c.next;
    }
}

// The game's end: the recording's next mark must be its end, at the same
// frame, with the same digest.
void take_end(const Mark& end) {
    Comparison& c = comparison;
    if (c.next >= c.marks.size()) {
        return;  // nothing recorded to compare with (a script, or a cut recording)
    }
    const Mark& recorded = c.marks[c.next];
    if (recorded.kind == MarkKind::check) {
        c.on_difference(recorded.frame, "this game ended after " + std::to_string(end.frame) +
                                            " frames of play, before the recording's check there");
    }
    if (recorded.frame != end.frame) {
        c.on_difference(std::min(recorded.frame, end.frame),
                        "this game ended after " + std::to_string(end.frame) + " frames of play, the recording's after " +
                            std::to_string(recorded.frame));
    }
    if (recorded.digest != end.digest) {
        c.on_difference(end.frame, "the end's digest " + hex(end.digest, 16) + ", the recording's " +
                                       hex(recorded.digest, 16));
    }
    ++c.next;
}

void take(const Mark& mark) {
    if (mark.kind == MarkKind::end) {
        take_end(mark);
    } else {
        take_check(mark);
    }
}

}  // namespace

void compare_checks(std::vector<Mark> marks, DifferenceHandler on_difference) {
    comparison = {std::move(marks), 0, on_difference};
    platform::checks::set_check_taker(take);
}

bool has_checks() { return !comparison.marks.empty(); }

}  // namespace replay
