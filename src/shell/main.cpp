// The program's entry: the command line, then the game.
//
//   loopchase [--window] [--record FILE | --watch FILE]
//   loopchase --help | --version
//
// Without arguments the game plays full screen on the player's input.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "records/record_file.h"
#include "records/recorded_scores.h"
#include "shell/game.h"

#ifndef LOOPCHASE_VERSION
// Used when the build defines no LOOPCHASE_VERSION. The text goes both into the output of
// --version and into the label that set_up gives to recordings.
#define LOOPCHASE_VERSION "unknown"
#endif

namespace {

constexpr const char* usage_text =
    "usage: loopchase [--window] [--record FILE | --watch FILE]\n"
    "       loopchase --help | --version\n"
    "\n"
    "  --window       start in a window instead of full screen (Alt+Enter switches)\n"
    "  --record FILE  play as always and write the input to FILE, a packed recording\n"
    "                 (a replay script when FILE ends in .script) with checks of\n"
    "                 the game's state, which loopchase-replay plays to the same frames\n"
    "  --watch FILE   play the recording FILE in the window at the game's pace;\n"
    "                 Esc ends it, and the game's files go to a temporary directory\n"
    "  --help         print this and end\n"
    "  --version      print the version and end\n"
    "\n"
    "a gamepad plays as the mouse: the left stick is the pointer's offset from\n"
    "the centre (full tilt 240 pixels, a dead zone of about 12 %), A, B and X are\n"
    "the left, right and middle buttons, and Back (Select) is Esc; the mouse\n"
    "takes over again when it moves\n"
    "\n"
    "exit status: 0, or 2 for a bad command line or a recording that cannot be\n"
    "watched (unreadable, malformed); 7 for a recording of another rules version\n"
    "(refused in one line); a watch ends with 6 when the game differs from the\n"
    "recording (the frame is named) and with 8 when the recording was cut short\n";

// What read_options found. An empty file name means that the option was not given; this holds
// because read_options refuses an empty argument after --record or --watch.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool window = false;
    std::string record_file;
    std::string watch_file;
};

// Prints the reason and then the whole usage text. The reason is printed with an explicit length,
// since a string_view need not end in a zero byte.
int usage_error(std::string_view why) {
    std::fprintf(stderr, "loopchase: %.*s\n%s", static_cast<int>(why.size()), why.data(), usage_text);
    return 2;
}

// Reads the options into `line`; an empty string when they make sense, else
// why not.
std::string read_options(int argc, char** argv, CommandLine& line) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            line.help = true;
        } else if (option == "--version") {
            line.version = true;
        } else if (option == "--window") {
            line.window = true;
        } else if (option == "--record" || option == "--watch") {
            std::string& file = option == "--record" ? line.record_file : line.watch_file;
            // The next argument is looked at before it is taken, so a trailing "--record" is
            // reported instead of reading past the list. An empty name is refused too: it would
            // later look as if the option had never been given.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                return std::string(option) + " needs a file";
            }
            if (!file.empty()) {
                return std::string(option) + " given twice";
            }
            // Moves `i` on to the file name, so that the loop does not read the name as an option.
            // Whatever follows is taken, even a text that starts with dashes.
            file = argv[++i];
        } else {
            return "unknown option '" + std::string(option) + "'";
        }
    }
    // Tested after the loop, so the two options are refused together in either order.
    if (!line.record_file.empty() && !line.watch_file.empty()) {
        return "--record and --watch do not go together";
    }
    return {};
}

// A recording is never written over the game's own record files, nor made
// where one of them would be.
bool names_a_record_file(const std::string& file_name) {
    if (platform::same_file(file_name.c_str(), records::record_file_name)) {
        return true;
    }
    for (std::uint8_t mode = 0; mode < mode_count; ++mode) {
        if (platform::same_file(file_name.c_str(), records::thumbnail_file_name(mode).text)) {
            return true;
        }
    }
    return false;
}

// The watched game's record file holds the recorded game's best scores.
bool put_watched_best_scores() {
    const auto best = platform::watched_best_scores();
    if (best.has_value()) {
        // The scores are written first and the note is made from the result of that. A note is
        // only printed; it does not stop the watch.
        const std::string note =
            records::note_on_recorded_scores(records::put_recorded_best_scores(*best), *best);
        if (!note.empty()) {
            std::fprintf(stderr, "loopchase: %s\n", note.c_str());
        }
    }
    return true;
}

// The platform set up as the command line asks; 0 when the game is to
// start, else the status to end with (a script that cannot be watched).
int set_up(const CommandLine& line) {
    // This has to come before run_game, whose start_up opens the screen.
    if (line.window) {
        platform::start_in_window();
    }
    // The label is set before a recording or a watch starts, since both depend on the rules
    // version: a recording carries it, and a watch is refused for another one.
    platform::label_recordings(rules_version, LOOPCHASE_VERSION);
    if (!line.record_file.empty()) {
        if (names_a_record_file(line.record_file)) {
            std::fprintf(stderr, "loopchase: %s is one of the game's record files; the game goes on without recording\n",
                         line.record_file.c_str());
        } else {
            // The best scores are read now, before the game has run and can change them.
            platform::start_recording(line.record_file.c_str(), records::read_best_scores());
        }
    }
    if (!line.watch_file.empty()) {
        const platform::WatchStart start =
            platform::start_watching(line.watch_file.c_str(), game_screen_width, game_screen_height);
        if (start != platform::WatchStart::watching) {
            return start == platform::WatchStart::other_rules ? status_other_rules : 2;
        }
        // The order matters: the scores are put into the current directory's record file, so the
        // program must already be in the temporary directory or the player's own records would be
        // overwritten. When entering it fails, && skips the writing and the status is 2.
        return platform::enter_temporary_directory() && put_watched_best_scores() ? 0 : 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc <= 1) {
        return run_game();
    }
    CommandLine line;
    const std::string fault = read_options(argc, argv, line);
    if (!fault.empty()) {
        return usage_error(fault);
    }
    // Help and version are answered before set_up, so neither opens a recording. Help wins when
    // both are given, but a fault anywhere on the command line comes before either, as in "--help
    // --bogus".
    if (line.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("loopchase %s\n", LOOPCHASE_VERSION);
        return 0;
    }
    // The platform is ended on a refusal as well, because set_up may have done part of its work by
    // then.
    if (const int refused = set_up(line); refused != 0) {
        platform::end_program();
        return refused;
    }
    const int status = run_game();
    platform::end_program();
    return status;
}
