// The replay script language written: the lines the recorder writes, each
// reading back as what it was written from.
#include <cinttypes>
#include <cstdio>

#include "platform/internal/script.h"
#include "platform/backend.h"

namespace platform::script {

// Seventeen significant digits are enough for a double to read back exactly: 0.1 is written as
// 0.10000000000000001.
std::string seed_line(double seed) {
    char text[64];
    std::snprintf(text, sizeof text, "seed %.17g\n", seed);
    return text;
}

std::string best_line(const BestScores& best) {
    char text[64];
    std::snprintf(text, sizeof text, "best %" PRId32 " %" PRId32 " %" PRId32 "\n", best[0], best[1], best[2]);
    return text;
}

namespace {

// Whole milliseconds, then the nanoseconds without their trailing zeros.
std::string time_text(std::int64_t time_ns) {
    char time[40];
    const std::int64_t ms = time_ns / ns_per_ms;
    std::int64_t fraction = time_ns % ns_per_ms;
    // The fraction starts as six digits and loses one with each zero removed. For 1,050,000 ns it
    // goes from 50000 to 5 while the digits go from 6 to 2, which gives "1.05".
    int digits = 6;
    // Without the test for zero, a whole number of milliseconds would loop for ever, as 0 % 10 is
    // 0.
    while (fraction != 0 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    if (fraction == 0) {
        std::snprintf(time, sizeof time, "%" PRId64, ms);
    } else {
        // The width puts back the zeros in front of the fraction; without it, 1.05 would be
        // written as 1.5.
        std::snprintf(time, sizeof time, "%" PRId64 ".%0*" PRId64, ms, digits, fraction);
    }
    return time;
}

}  // namespace

// These lines must come before any entry, since the reader refuses a heading after the first event
// or mark. A value that is not set writes no line.
std::string heading_lines(const ScriptHeading& heading) {
    std::string lines;
    if (heading.rules.has_value()) {
        lines += "rules " + std::to_string(*heading.rules) + "\n";
    }
    if (heading.program.has_value()) {
        // An empty text is written as the bare word, which reads back as an empty program and not
        // as none.
        lines += heading.program->empty() ? "program\n" : "program " + *heading.program + "\n";
    }
    if (heading.seed.has_value()) {
        lines += seed_line(*heading.seed);
    }
    if (heading.best.has_value()) {
        lines += best_line(*heading.best);
    }
    return lines;
}

std::string mark_line(const Mark& mark) {
    char line[96];
    switch (mark.kind) {
        case MarkKind::check:
            // The mask reduces the digest to the part that a check line carries, padded to four
            // digits; parse_mark takes no more than four there.
            std::snprintf(line, sizeof line, "%s check %" PRId64 " %04" PRIx64 "\n", time_text(mark.time_ns).c_str(),
                          mark.frame, mark.digest & check_digest_mask);
            return line;
        case MarkKind::end:
            // The end keeps the whole 64-bit digest, padded to sixteen digits.
            std::snprintf(line, sizeof line, "%s end %" PRId64 " %016" PRIx64 "\n", time_text(mark.time_ns).c_str(),
                          mark.frame, mark.digest);
            return line;
        case MarkKind::cut:
            break;
    }
    return time_text(mark.time_ns) + " cut\n";
}

// The name goes last and without quotes because parse_event takes the rest of the line as the file
// name.
std::string shot_line(const Event& event) { return time_text(event.time_ns) + " shot " + event.file + "\n"; }

std::string script_text(const ScriptHeading& heading, const std::vector<Entry>& entries) {
    std::string text = heading_lines(heading);
    for (const Entry& entry : entries) {
        if (entry.is_mark) {
            // Shots need their own branch, as event_line returns an empty text for them and the
            // entry would vanish.
            text += mark_line(entry.mark);
        } else if (entry.event.kind == EventKind::shot) {
            text += shot_line(entry.event);
        } else {
            text += event_line(entry.event);
        }
    }
    return text;
}

std::string event_line(const Event& event) {
    const std::string time = time_text(event.time_ns);
    char line[96];
    switch (event.kind) {
        case EventKind::mouse:
            std::snprintf(line, sizeof line, "%s mouse %d %d %d\n", time.c_str(), event.x, event.y, event.buttons);
            return line;
        case EventKind::away:
            return time + " away\n";
        case EventKind::close:
            return time + " close\n";
        case EventKind::press:
        case EventKind::release: {
            const std::string_view name = key_name_of(event.scan_code);
            // A code without a name has no form in the language, so the result is empty and
            // script_text adds no line for it.
            if (name.empty()) {
                return {};
            }
            return time + (event.kind == EventKind::press ? " press " : " release ") +
                   std::string(name) + "\n";
        }
        case EventKind::shot:
            break;
    }
    return {};
}

}  // namespace platform::script
