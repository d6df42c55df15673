// The program's entry in the browser. The page starts the game with
// "--record FILE", recording every game into a file in memory that it then
// offers as a link and a download; or with "--watch FILE", watching a
// recording that a link or a dropped file brought; and with "--import
// FOLDER" when the player chose records to bring in: the game takes them
// from there as it loads its records, read by its own loaders.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "records/record_import.h"
#include "records/recorded_scores.h"
#include "shell/game.h"

#ifndef LOOPCHASE_VERSION
#define LOOPCHASE_VERSION "unknown"
#endif

namespace {

// The watch set up as on the desktop: its records in a temporary directory
// of its own, holding the recorded game's best scores. 0, else the status
// to end with when the recording cannot be watched (one line says why).
int start_watch(const char* file_name) {
    const platform::WatchStart start = platform::start_watching(file_name, game_screen_width, game_screen_height);
    if (start != platform::WatchStart::watching) {
        return start == platform::WatchStart::other_rules ? status_other_rules : 2;
    }
    if (!platform::enter_temporary_directory()) {
        return 2;
    }
    const auto best = platform::watched_best_scores();
    if (best.has_value()) {
        const std::string note = records::note_on_recorded_scores(records::put_recorded_best_scores(*best), *best);
        if (!note.empty()) {
            std::fprintf(stderr, "loopchase: %s\n", note.c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::label_recordings(rules_version, LOOPCHASE_VERSION);
    const char* record_file = nullptr;
    bool importing = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--import") {
            records::import_at_next_load(argv[i + 1]);
            importing = true;
        } else if (option == "--record") {
            record_file = argv[i + 1];
        } else if (option == "--watch") {
            if (const int refused = start_watch(argv[i + 1]); refused != 0) {
                platform::end_program();
                return refused;
            }
        }
    }
    // A start that imports records finds other best scores than those of
    // the record file now: it is not recorded.
    if (record_file != nullptr && !importing) {
        platform::start_recording(record_file, records::read_best_scores());
    }
    const int status = run_game();
    platform::end_program();
    return status;
}
