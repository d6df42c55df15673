// The replay program's command line:
//
//   loopchase-replay [--seed N] [--dir DIR] [--shots DIR] [--trace FILE] [--limit MS] [--verdict]
//                    [--record FILE] [--summary FILE] [--no-shots] RECORDING
//   loopchase-replay --pack SCRIPT FILE | --unpack FILE SCRIPT
//   loopchase-replay --help | --version
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace replay {

// The program's name, which begins each of its messages.
inline constexpr const char* program = "loopchase-replay";

struct Options {
    std::optional<double> seed;
    std::string directory;
    std::string shots_directory;  // empty: the game's directory
    std::string trace_file;
    std::string summary_file;
    bool no_shots = false;  // a script with a shot is refused
    bool has_limit = false;
    std::int64_t limit_ns = 0;
    std::string script_file;
    bool verdict = false;  // one line on standard output at the end
    std::string record_file;  // the game's input and checks recorded there
};

// The options of the command line; a bad one ends the program with status 2
// after a message and the usage, --help and --version with status 0 after
// the usage or the version on standard output.
Options parse_options(int argc, char** argv);

}  // namespace replay
