// The replay program's command line:
//
//   loopchase-replay [--seed N] [--dir DIR] [--trace FILE] [--limit MS] SCRIPT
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
    std::string trace_file;
    bool has_limit = false;
    std::int64_t limit_ns = 0;
    std::string script_file;
};

// The options of the command line; a bad one ends the program with status 2
// after a message and the usage line.
Options parse_options(int argc, char** argv);

}  // namespace replay
