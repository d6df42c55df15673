#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace replay {

namespace {

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nusage: %s [--seed N] [--dir DIR] [--trace FILE] [--limit MS] SCRIPT\n", program,
                 message.c_str(), program);
    std::exit(2);
}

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
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage_error(argument + " needs a value");
            }
            return argv[++i];
        };
        if (argument == "--seed") {
            double seed = 0.0;
            if (!parse_number(value(), seed)) {
                usage_error("--seed wants a number");
            }
            options.seed = seed;
        } else if (argument == "--dir") {
            options.directory = value();
        } else if (argument == "--trace") {
            options.trace_file = value();
        } else if (argument == "--limit") {
            double ms = 0.0;
            if (!parse_number(value(), ms) || ms < 0.0 || ms > 1e12) {
                usage_error("--limit wants a number of milliseconds");
            }
            options.has_limit = true;
            options.limit_ns = std::llround(ms * 1e6);
        } else if (argument.size() > 1 && argument[0] == '-') {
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
