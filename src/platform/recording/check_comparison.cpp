/*
 * Compares a running game's marks with a recording's, one by one, and words the difference where
 * they part. The two routines behind take share next_, the index of the recorded mark still to be
 * met. An empty result means nothing differed, which is also the answer once the recorded marks
 * are used up.
 */
#include "platform/internal/check_comparison.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace platform::checks {
namespace {

using script::Mark;
using script::MarkKind;

// Pads with zeros to at least the given digits: 0x2f with 4 gives 002f.
std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*" PRIx64, digits, value);
    return text;
}

std::string frames(std::int64_t count) { return std::to_string(count) + " frames of play"; }

}  // namespace

std::optional<Difference> Comparison::take(const Mark& handed) {
    return handed.kind == MarkKind::end ? take_end(handed) : take_check(handed);
}

std::optional<Difference> Comparison::take_check(const Mark& check) {
    if (next_ >= marks_.size()) {
        return std::nullopt;
    }
    const Mark& recorded = marks_[next_];
    // With a mark recorded at frame 600, a check at 500 passes uncompared and leaves next_ alone,
    // while one at 700 has missed it and reports frame 600.
    if (recorded.frame < check.frame) {
        return recorded.kind == MarkKind::end
                   ? Difference{recorded.frame, "the recording's game ended there, this one goes on"}
                   : Difference{recorded.frame, "the recording has a check there, this game none"};
    }
    if (recorded.kind == MarkKind::check && recorded.frame == check.frame) {
        ++next_;
        if (recorded.digest != check.digest) {
            return Difference{check.frame,
                              "digest " + hex(check.digest, 4) + ", the recording's " + hex(recorded.digest, 4)};
        }
    }
    return std::nullopt;
}

std::optional<Difference> Comparison::take_end(const Mark& end) {
    if (next_ >= marks_.size()) {
        return std::nullopt;
    }
    const Mark recorded = marks_[next_++];
    // A recorded check still waiting is a difference even at the end's own frame.
    if (recorded.kind == MarkKind::check) {
        return Difference{recorded.frame,
                          "this game ended after " + frames(end.frame) + ", before the recording's check there"};
    }
    if (recorded.frame != end.frame) {
        return Difference{std::min(recorded.frame, end.frame),
                          "this game ended after " + frames(end.frame) + ", the recording's after " +
                              std::to_string(recorded.frame)};
    }
    if (recorded.digest != end.digest) {
        return Difference{end.frame,
                          "the end's digest " + hex(end.digest, 16) + ", the recording's " + hex(recorded.digest, 16)};
    }
    return std::nullopt;
}

}  // namespace platform::checks
