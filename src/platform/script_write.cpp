// The replay script language written: the lines the recorder writes, each
// reading back as what it was written from.
#include <cinttypes>
#include <cstdio>

#include "platform/internal/script.h"
#include "platform/backend.h"

namespace platform::script {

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

std::string event_line(const Event& event) {
    // Whole milliseconds, then the nanoseconds without their trailing zeros.
    char time[40];
    const std::int64_t ms = event.time_ns / ns_per_ms;
    std::int64_t fraction = event.time_ns % ns_per_ms;
    int digits = 6;
    while (fraction != 0 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    if (fraction == 0) {
        std::snprintf(time, sizeof time, "%" PRId64, ms);
    } else {
        std::snprintf(time, sizeof time, "%" PRId64 ".%0*" PRId64, ms, digits, fraction);
    }
    char line[96];
    switch (event.kind) {
        case EventKind::mouse:
            std::snprintf(line, sizeof line, "%s mouse %d %d %d\n", time, event.x, event.y, event.buttons);
            return line;
        case EventKind::away:
            return std::string(time) + " away\n";
        case EventKind::close:
            return std::string(time) + " close\n";
        case EventKind::press:
        case EventKind::release: {
            const std::string_view name = key_name_of(event.scan_code);
            if (name.empty()) {
                return {};
            }
            return std::string(time) + (event.kind == EventKind::press ? " press " : " release ") +
                   std::string(name) + "\n";
        }
        case EventKind::shot:
            break;
    }
    return {};
}

}  // namespace platform::script
