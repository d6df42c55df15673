/*
 * Turns the command line into an Options value, starting from the defaults in options.h. The
 * arguments are walked once from left to right, so an option given twice keeps its last value.
 * Numbers are checked against their range as they are read, and the first mistake ends the
 * program, so a caller that gets a result needs no error check.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace board {
namespace {

constexpr const char* usage =
    "usage: loopchase-board [--listen HOST:PORT] [--data DIR] [--database postgresql://...]\n"
    "                       [--replay PROGRAM] [--web DIR] [--work DIR] [--verifiers N] [--threads N]\n"
    "                       [--max-body BYTES] [--max-minutes M] [--max-name N] [--rate N]\n"
    "                       [--verify-cpu SECONDS] [--verify-memory MB] [--request-seconds S]\n"
    "                       [--connections PER_ADDRESS] [--trust-proxy]\n";

// Does not return, so the callers go on below it as if their input were good.
[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "loopchase-board: %s\n%s", message.c_str(), usage);
    std::exit(2);
}

long number(const char* text, long low, long high, const std::string& option) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The first test catches text without a number, such as an empty string, and the second
    // catches a rest, as in 12x. A number too large for long is clamped by strtol to the largest
    // one, which the range test refuses for the bounds used here.
    if (end == text || *end != '\0' || value < low || value > high) {
        usage_error(option + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

void parse_listen(const std::string& text, Options& options) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        usage_error("--listen wants HOST:PORT");
    }
    options.host = text.substr(0, colon);
    options.port = static_cast<int>(number(text.c_str() + colon + 1, 0, 65535, "--listen's port"));
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options options;
    // A bare name, which main looks for on PATH; --replay replaces it.
    options.verifier.replay = "loopchase-replay";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the next argument and moves i past it, so it must be called just once per option.
        // The argument is taken as it is, even when it begins with dashes.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage_error(option + " needs a value");
            }
            return argv[++i];
        };
        if (option == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (option == "--listen") {
            parse_listen(value(), options);
        } else if (option == "--data") {
            options.data = value();
        } else if (option == "--database") {
            options.database = value();
        } else if (option == "--replay") {
            options.verifier.replay = value();
        } else if (option == "--work") {
            options.work = value();
        } else if (option == "--web") {
            options.web = value();
        } else if (option == "--verifiers") {
            options.verifier_threads = static_cast<int>(number(value(), 0, 256, option));
        } else if (option == "--threads") {
            options.http_threads = static_cast<int>(number(value(), 1, 1024, option));
        } else if (option == "--max-body") {
            // The upper bound is 64 MiB, 67108864 bytes.
            options.max_body = static_cast<std::size_t>(number(value(), 1, 64 << 20, option));
        } else if (option == "--max-minutes") {
            // Minutes become milliseconds: 10 gives 600000, and the largest, 600, gives 36000000.
            options.verifier.limits.max_play_ms = number(value(), 1, 600, option) * 60'000;
        } else if (option == "--max-name") {
            options.max_name = static_cast<std::size_t>(number(value(), 1, 200, option));
        } else if (option == "--rate") {
            options.submissions_per_minute = static_cast<int>(number(value(), 1, 1'000'000, option));
        } else if (option == "--verify-cpu") {
            options.verifier.limits.cpu_seconds = static_cast<int>(number(value(), 1, 3600, option));
        } else if (option == "--verify-memory") {
            // 0: no bound (a replay built with AddressSanitizer maps far more
            // address space than it uses).
            options.verifier.limits.memory_mb = static_cast<int>(number(value(), 0, 1 << 16, option));
        } else if (option == "--request-seconds") {
            options.request_seconds = static_cast<int>(number(value(), 1, 3600, option));
        } else if (option == "--connections") {
            options.connections_per_address = static_cast<int>(number(value(), 1, 100'000, option));
        } else if (option == "--trust-proxy") {
            options.trust_proxy = true;
        } else {
            usage_error("unknown option " + option);
        }
    }
    return options;
}

}  // namespace board
