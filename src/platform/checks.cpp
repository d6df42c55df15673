/*
 * Wraps a frame number and a state digest in a mark and passes it synchronously to the one
 * installed taker; with none installed, marks are dropped.
 */
#include "platform/internal/checks.h"

#include <utility>

#include "platform/platform.h"

namespace platform {
namespace {

checks::CheckTaker check_taker = nullptr;

void hand_over(script::MarkKind kind, std::int64_t frame, std::uint64_t digest) {
    if (check_taker != nullptr) {
        script::Mark mark;
        mark.kind = kind;
        mark.frame = frame;
        mark.digest = digest;
        check_taker(mark);
    }
}

}  // namespace

// Returns the taker it replaces, so a caller can put it back; null stops the handing over.
checks::CheckTaker checks::set_check_taker(CheckTaker taker) { return std::exchange(check_taker, taker); }

void check_state(std::int64_t frame_of_play, std::uint64_t digest) {
    // Only a check's digest is cut to the mask; check_end passes all 64 bits.
    hand_over(script::MarkKind::check, frame_of_play, digest & script::check_digest_mask);
}

void check_end(std::int64_t frames_of_play, std::uint64_t digest) {
    hand_over(script::MarkKind::end, frames_of_play, digest);
}

}  // namespace platform
