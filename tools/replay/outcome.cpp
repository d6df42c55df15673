/*
 * Prints the closing verdict line and turns away recordings made under other rules, which itself
 * ends in a verdict of one word.
 */
#include "outcome.h"

#include <cinttypes>
#include <cstdio>

#include "records/recorded_scores.h"
#include "play/state_check.h"
#include "shell/game.h"

namespace replay {

void print_verdict(const Options& options, const char* word, std::int64_t at) {
    if (!options.verdict) {
        return;
    }
    // A view compares the characters; comparing word itself would compare pointers.
    const std::string_view said = word;
    if (said == "malformed" || said == "rules") {
        std::printf("%s\n", word);
    } else {
        const records::BestScores best = records::read_best_scores();
        std::printf("%s frames=%" PRId64 " best=%" PRId32 ",%" PRId32 ",%" PRId32, word, frames_of_play(), best[0],
                    best[1], best[2]);
        // Frame 0 can be named too, so only a negative value, such as the default -1, leaves at=
        // out.
        if (at >= 0) {
            std::printf(" at=%" PRId64, at);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

bool plays_these_rules(const platform::script::ScriptHeading& heading, const Options& options) {
    // A heading that names no rules version is accepted.
    if (!heading.rules.has_value() || *heading.rules == rules_version) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: recorded by a game of rules version %d; this one plays rules version %d\n", program,
                 options.script_file.c_str(), *heading.rules, rules_version);
    print_verdict(options, "rules");
    return false;
}

}  // namespace replay
