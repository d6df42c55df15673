/*
 * Puts itself between the game and the check taker set before it, so that a mark reaches both that
 * taker and the comparison. The state is at file scope because take is handed over as a plain
 * function.
 */
#include "recording_checks.h"

#include <utility>

#include "platform/internal/check_comparison.h"
#include "platform/internal/checks.h"

namespace replay {
namespace {

platform::checks::Comparison comparison;
DifferenceHandler difference_handler = nullptr;
platform::checks::CheckTaker recorder_taker = nullptr;  // the recorder's, when the replay records

void take(const platform::script::Mark& mark) {
    // The recorder comes first: the difference handler does not return, and the mark would not
    // reach the recorder after it.
    if (recorder_taker != nullptr) {
        recorder_taker(mark);
    }
    if (const auto difference = comparison.take(mark)) {
        difference_handler(difference->frame, difference->why);
    }
}

}  // namespace

void compare_checks(std::vector<platform::script::Mark> marks, DifferenceHandler on_difference) {
    comparison = platform::checks::Comparison(std::move(marks));
    difference_handler = on_difference;
    // A recorder has to be set before this call, as its taker is the one returned here.
    recorder_taker = platform::checks::set_check_taker(take);
}

bool has_checks() { return !comparison.empty(); }

}  // namespace replay
