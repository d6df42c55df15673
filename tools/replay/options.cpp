/*
 * Turns the argument vector into an Options in one pass from left to right. An option with a value
 * pulls in the following argument through one shared lambda, which also moves the loop on; a word
 * that is no option becomes the script. Bad input does not come back to the caller: usage_error
 * ends the process, as answer does for help and version. So a returned Options has a script name,
 * and its limit, if set, is in range.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace replay {

namespace {

#ifndef LOOPCHASE_VERSION
// The build may define this instead; it has to be a string literal, as --version joins it to its
// neighbours at compile time.
#define LOOPCHASE_VERSION "unknown"
#endif

constexpr const char* usage_text =
    "usage: loopchase-replay [--seed N] [--dir DIR] [--shots DIR] [--trace FILE] [--limit MS]\n"
    "                        [--verdict] [--record FILE] [--summary FILE] [--no-shots]\n"
    "                        RECORDING\n"
    "       loopchase-replay --pack SCRIPT FILE | --unpack FILE SCRIPT\n"
    "       loopchase-replay --help | --version\n"
    "\n"
    "  --seed N      seed the game with N instead of the script's seed line (else 0)\n"
    "  --dir DIR     play in DIR: the game's record files and the shots go there\n"
    "  --shots DIR   write the script's shots into DIR instead\n"
    "  --trace FILE  write a line per frame to FILE, a regular file, or - for standard output\n"
    "  --limit MS    end with status 3 when the game still runs at MS ms of the virtual clock\n"
    "  --verdict     print one line at the end: WORD frames=N best=A,B,C [at=F]\n"
    "  --record FILE record the game as it plays, as --record of loopchase does\n"
    "  --pack        write the script SCRIPT as the packed recording FILE\n"
    "  --unpack      write the packed recording FILE as the script SCRIPT\n"
    "  --summary FILE  when the game ends, write its length and each played mode's best score\n"
    "  --no-shots    refuse a script with a shot before the game starts\n"
    "  --help        print this and end\n"
    "  --version     print the version and end\n"
    "\n"
    "exit status: 0 the game ended (as recorded), 2 a bad command line or\n"
    "recording, 3 still running at the limit, 4 a shot, the trace or the summary not\n"
    "written, 5 out of memory, 6 the game differs from the recording (the\n"
    "frame is named), 7 a recording of another rules version, 8 a recording\n"
    "cut short (replayed to its last frame)\n";

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s", program, message.c_str(), usage_text);
    std::exit(2);
}

// A failed write may show up only when the buffer is flushed, so status 0 is given only after that
// has worked.
[[noreturn]] void answer(const char* text) {
    std::fputs(text, stdout);
    std::exit(std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 2);
}

// Takes the text only if strtod uses all of it and the result is finite: "12x" stops at the x, ""
// uses nothing, "1e999" sets errno to ERANGE, and "inf" parses without an error but fails
// isfinite. errno is cleared first because strtod leaves it alone on success. value is written
// even when the answer is false.
bool parse_number(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Advances i, so the loop does not meet the value as an argument of its own. The value may
        // begin with a dash, as in --trace -.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage_error(argument + " needs a value");
            }
            return argv[++i];
        };
        if (argument == "--help") {
            answer(usage_text);
        } else if (argument == "--version") {
            answer("loopchase-replay " LOOPCHASE_VERSION "\n");
        } else if (argument == "--seed") {
            double seed = 0.0;
            if (!parse_number(value(), seed)) {
                usage_error("--seed wants a number");
            }
            options.seed = seed;
        } else if (argument == "--dir") {
            options.directory = value();
        } else if (argument == "--shots") {
            options.shots_directory = value();
        } else if (argument == "--trace") {
            options.trace_file = value();
        } else if (argument == "--no-shots") {
            options.no_shots = true;
        } else if (argument == "--summary") {
            options.summary_file = value();
        } else if (argument == "--limit") {
            double ms = 0.0;
            // At the top of the range 1e12 ms becomes 1e18 ns, below the 9.2e18 or so that 64 bits
            // hold, so llround cannot overflow; 16.5 ms becomes 16500000 ns.
            if (!parse_number(value(), ms) || ms < 0.0 || ms > 1e12) {
                usage_error("--limit wants a number of milliseconds");
            }
            options.has_limit = true;
            options.limit_ns = std::llround(ms * 1e6);
        } else if (argument == "--record") {
            options.record_file = value();
        } else if (argument == "--verdict") {
            options.verdict = true;
        } else if (argument == "--record") {
            options.record_file = value();
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone - does not come here: it has one character and is taken as the script's name.
            usage_error("unknown option " + argument);
        } else if (options.script_file.empty()) {
            options.script_file = argument;
        } else {
            usage_error("only one script, please");
        }
    }
    if (options.script_file.empty()) {
        usage_error("no script given");
    }
    return options;
}

}  // namespace replay
