// The replay script parser on any text: never a crash, and what it accepts
// keeps to the rules of a script (times in order, pointer on the screen,
// buttons 0..7, known keys, a file for each shot).
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/internal/headless.h"
#include "platform/internal/script.h"

using platform::script::Event;
using platform::script::EventKind;

// The game's screen, which the pointer stays on.
constexpr platform::script::ScreenSize screen{640, 480};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Event> events;
    platform::script::ScriptError error;
    if (!platform::script::parse_script(text, screen, events, error)) {
        if (error.line < 1 || error.reason.empty()) {
            std::abort();
        }
        return 0;
    }
    std::int64_t previous = 0;
    for (const Event& event : events) {
        if (event.time_ns < previous) {
            std::abort();
        }
        previous = event.time_ns;
        switch (event.kind) {
            case EventKind::mouse:
                if (event.x < 0 || event.x >= screen.width || event.y < 0 || event.y >= screen.height || event.buttons < 0 ||
                    event.buttons > 7) {
                    std::abort();
                }
                break;
            case EventKind::press:
            case EventKind::release:
                if (event.scan_code < 1 || event.scan_code > 127) {
                    std::abort();
                }
                break;
            case EventKind::shot:
                if (event.file.empty()) {
                    std::abort();
                }
                break;
            case EventKind::away:
            case EventKind::close:
                break;
        }
    }
    return 0;
}
