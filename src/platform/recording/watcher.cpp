// Watching: a replay script played in the window at the game's real pace.
// The game receives the script's input on the virtual clock; the back end
// sleeps and presents for real, and the player's Esc ends the program.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/internal/script.h"
#include "platform/recording/parts.h"

namespace platform::recording::watch {
namespace {

constexpr Nanoseconds reading_cost_ns = 10'000;  // 0.01 ms, as the replay's clock
// The watch goes on this long after the script's last event, for what the
// game draws after it; then the program ends.
constexpr Nanoseconds after_last_event_ns = 1000 * ns_per_ms;
// How often a wait looks at the player's Esc.
constexpr Nanoseconds esc_look_ns = 10 * ns_per_ms;
// A script longer than this (weeks of play) is not read.
constexpr long largest_script_bytes = 64L << 20;
constexpr int esc_scan_code = 1;

struct Watcher {
    bool on = false;
    std::vector<headless::Event> events;
    std::size_t next = 0;
    double seed = 0.0;
    Nanoseconds end_ns = 0;
    ScriptedInput input;
};

Watcher& watcher() {
    static Watcher the_watcher;
    return the_watcher;
}

// The back end has just handled its events (a reading services it first).
void end_if_esc() {
    if (backend::key_held(esc_scan_code)) {
        end_now();
    }
}

void advance(Nanoseconds length) {
    Watcher& w = watcher();
    w.input.now_ns += length;
    ++w.input.moment;
    for (; w.next < w.events.size() && w.events[w.next].time_ns <= w.input.now_ns; ++w.next) {
        apply_event(w.input, w.events[w.next]);
    }
    if (w.next == w.events.size() && w.input.now_ns > w.end_ns) {
        end_now();
    }
}

bool read_whole_file(const char* file_name, std::string& text) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(file_name, "rb"), std::fclose);
    if (!file) {
        return false;
    }
    char block[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        text.append(block, got);
        if (text.size() > static_cast<std::size_t>(largest_script_bytes)) {
            errno = EFBIG;
            return false;
        }
        if (got < sizeof block) {
            return std::ferror(file.get()) == 0;
        }
    }
}

}  // namespace

bool start(const char* file_name) {
    std::string text;
    errno = 0;
    if (!read_whole_file(file_name, text)) {
        std::fprintf(stderr, "loopchase: %s: cannot read the script (%s)\n", file_name,
                     errno != 0 ? std::strerror(errno) : "a fault of reading");
        return false;
    }
    Watcher& w = watcher();
    w = Watcher{};
    std::optional<double> seed;
    script::ScriptError error;
    if (!script::parse_script(text, w.events, seed, error)) {
        std::fprintf(stderr, "loopchase: %s:%d: %s\n", file_name, error.line, error.reason.c_str());
        w.events.clear();
        return false;
    }
    // The window shows the screen: a script's pictures are not written.
    std::erase_if(w.events, [](const headless::Event& e) { return e.kind == headless::EventKind::shot; });
    w.seed = seed.value_or(0.0);
    w.end_ns = (w.events.empty() ? 0 : w.events.back().time_ns) + after_last_event_ns;
    advance(0);
    w.on = true;
    return true;
}

bool on() { return watcher().on; }

MouseReading mouse_reading() {
    end_if_esc();
    advance(reading_cost_ns);
    return scripted_reading(watcher().input);
}

bool key_down(int scan_code) {
    end_if_esc();
    const ScriptedInput& input = watcher().input;
    return scan_code > 0 && scan_code < static_cast<int>(input.key_down.size()) &&
           input.key_down[static_cast<std::size_t>(scan_code)];
}

bool key_stroke() {
    end_if_esc();
    ScriptedInput& input = watcher().input;
    const bool stroke = input.stroke;
    input.stroke = false;
    return stroke;
}

double clock_seconds() {
    const Watcher& w = watcher();
    return w.seed + static_cast<double>(w.input.now_ns) / 1e9;
}

void set_mouse(int x, int y) { move_scripted_pointer(watcher().input, x, y); }

void wait_until(Nanoseconds deadline, Nanoseconds length) {
    for (Nanoseconds now = backend::now_ns(); now < deadline; now = backend::now_ns()) {
        backend::wait_until(std::min(deadline, now + esc_look_ns));
        end_if_esc();
    }
    advance(length);
}

}  // namespace platform::recording::watch
