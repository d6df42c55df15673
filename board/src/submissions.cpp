/*
 * Checks a submission step by step, answers a refusal with an HTTP status and a reason, and
 * otherwise queues it and wakes the verifiers.
 */
#include "submissions.h"

#include <chrono>

#include "recording_check.h"
#include "sha256.h"
#include "text.h"

namespace board {

Taken take_submission(Board& board, const std::string& name, const std::string& recording,
                      const std::string& address) {
    const std::optional<std::string> checked = check_name(name, board.options.max_name);
    if (!checked) {
        return {400, "", "a name of 1 to " + std::to_string(board.options.max_name) +
                             " characters, without control characters, please"};
    }
    if (recording.empty()) {
        return {400, "", "no recording was sent"};
    }
    // The size is checked before the recording is examined, which bounds that work.
    if (recording.size() > board.options.max_body) {
        return {413, "", "the recording is larger than the board takes"};
    }
    const RecordingFacts facts = examine_recording(recording, board.options.verifier.limits.max_play_ms);
    if (!facts.acceptable) {
        return {422, "", facts.reason};
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // The id depends on the recording alone, so the same bytes sent under another name meet the
    // existing row and get 200.
    const std::string id = sha256_hex(recording);
    const Outcome outcome = board.store.submit({id, *checked, address, recording, now});
    if (outcome == Outcome::unavailable) {
        return {503, "", "the database cannot be reached; try again in a moment"};
    }
    // Comes after the insert, so that a woken verifier can find the row.
    board.verifiers.wake();
    return {outcome == Outcome::done ? 202 : 200, id, ""};
}

}  // namespace board
