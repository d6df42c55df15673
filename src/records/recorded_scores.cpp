/*
 * Reads the best scores out of the record file, puts a recording's scores into a newly made one,
 * and words the warning for when that did not work out. Putting them relies on RecordFile's
 * creation of new files only: a file that already has content is compared and never written.
 */
#include "records/recorded_scores.h"

#include <cinttypes>
#include <cstdio>

#include "records/record_file.h"

namespace records {
namespace {

BestScores scores_in(const RecordFile& file) {
    BestScores best{};
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        const StoredScore stored = file.read_score(mode);
        // A score that could not be read becomes 0 and cannot be told from a stored 0.
        best[mode] = stored.known ? stored.value : 0;
    }
    return best;
}

bool write_scores(const RecordFile& file, const BestScores& best) {
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        // A 0 needs no write, since bytes beyond the end read as zero: {0, 500, 0} writes only the
        // four bytes at offset 384.
        if (best[mode] != 0 && !file.write_score(mode, best[mode])) {
            return false;
        }
    }
    return true;
}

}  // namespace

BestScores read_best_scores() {
    const RecordFile file(RecordFile::Opening::for_reading);
    return file.is_open() ? scores_in(file) : BestScores{};
}

PutScores put_recorded_best_scores(const BestScores& best) {
    const RecordFile made(RecordFile::Opening::only_new);
    if (!made.is_open()) {
        // True when creation failed although the name was not taken; with the name taken, the
        // existing file is compared instead.
        if (made.holds_no_file()) {
            return PutScores::not_made;
        }
        return read_best_scores() == best ? PutScores::already_held : PutScores::kept_other;
    }
    made.lock();
    // The size is looked at only after locking, because another game may have saved between the
    // creation and the lock.
    if (made.size() != 0) {
        return scores_in(made) == best ? PutScores::already_held : PutScores::kept_other;
    }
    return write_scores(made, best) ? PutScores::written : PutScores::not_given;
}

std::string note_on_recorded_scores(PutScores outcome, const BestScores& best) {
    const char* what = nullptr;
    switch (outcome) {
        case PutScores::written:
        case PutScores::already_held:
            return {};
        case PutScores::kept_other:
            what = "is kept as it is: it holds other scores than";
            break;
        case PutScores::not_made:
            what = "could not be made with";
            break;
        case PutScores::not_given:
            what = "could not be given";
            break;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s %s the recorded game's best scores (%" PRId32 " %" PRId32 " %" PRId32
                  "); the game may play differently from the recorded one",
                  record_file_name, what, best[0], best[1], best[2]);
    return line;
}

}  // namespace records
