// The recorded game's best scores, read from and put into the record file
// with the platform's own file calls.
#include "platform/internal/best_scores.h"

#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr const char* record_file_name = "high.dat";
constexpr std::int64_t score_offset[] = {0, 384, 896};
static_assert(std::size(score_offset) == std::tuple_size_v<BestScores>);

// Reading fewer bytes than four leaves the rest at zero.
BestScores scores_in(const File& file) {
    BestScores best{};
    for (std::size_t mode = 0; mode < best.size(); ++mode) {
        std::array<std::uint8_t, 4> bytes{};
        if (read_file_at(file, score_offset[mode], bytes) >= 0) {
            best[mode] = int32_from_little_endian(bytes);
        }
    }
    return best;
}

bool write_scores(const File& file, const BestScores& best) {
    for (std::size_t mode = 0; mode < best.size(); ++mode) {
        if (best[mode] != 0 && !write_file_at(file, score_offset[mode], little_endian_of_int32(best[mode]))) {
            return false;
        }
    }
    return sync_file(file);
}

// One line: the game may not play as the recorded one did.
void say_may_differ(const char* program, const char* what, const BestScores& best) {
    std::fprintf(stderr,
                 "%s: %s %s the recorded game's best scores (%" PRId32 " %" PRId32 " %" PRId32
                 "); the game may play differently from the recorded one\n",
                 program, record_file_name, what, best[0], best[1], best[2]);
}

}  // namespace

BestScores read_best_scores() {
    FileOutcome outcome = FileOutcome::failed;
    const File file = open_file(record_file_name, FileMode::read_only, outcome);
    return file.is_open() ? scores_in(file) : BestScores{};
}

void put_best_scores(const std::optional<BestScores>& best, const char* program) {
    if (!best.has_value()) {
        return;
    }
    FileOutcome outcome = FileOutcome::failed;
    const File made = create_file(record_file_name, outcome);
    if (made.is_open()) {
        if (!write_scores(made, *best)) {
            say_may_differ(program, "could not be given", *best);
        }
        return;
    }
    if (outcome != FileOutcome::taken) {
        say_may_differ(program, "could not be made with", *best);
    } else if (read_best_scores() != *best) {
        say_may_differ(program, "is kept as it is: it holds other scores than", *best);
    }
}

}  // namespace platform
