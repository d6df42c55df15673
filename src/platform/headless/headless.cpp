// The headless back end: a virtual clock, input from a queue of timed
// events, and a screen that lives only in memory.
#include "platform/internal/headless.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/backend.h"
#include "platform/internal/bmp.h"
#include "platform/internal/screen.h"

namespace platform {
namespace headless {
namespace {

constexpr std::int64_t reading_cost_ns = 10'000;  // 0.01 ms per mouse reading
constexpr int game_screen_width = 640;
constexpr int game_screen_height = 480;

struct State {
    double clock_seed = 0.0;
    std::int64_t now_ns = 0;
    std::vector<Event> events;
    std::size_t next_event = 0;
    EventSource source = nullptr;  // after `events`, when set
    Event lookahead;               // the source's next event, not yet due
    bool has_lookahead = false;
    bool away = false;
    int pointer_x = 0;
    int pointer_y = 0;
    int buttons = 0;
    std::array<bool, 128> key_down{};
    std::int64_t limit_ns = -1;
    LimitHandler limit_handler = nullptr;
    ShotObserver shot_observer = nullptr;
};

State& state() {
    static State the_state;
    return the_state;
}

// The next pending event, or null when there is none.
const Event* next_pending(State& s) {
    if (s.next_event < s.events.size()) {
        return &s.events[s.next_event];
    }
    if (!s.has_lookahead && s.source != nullptr) {
        s.has_lookahead = s.source(s.lookahead);
        if (!s.has_lookahead) {
            s.source = nullptr;
        }
    }
    return s.has_lookahead ? &s.lookahead : nullptr;
}

void drop_pending(State& s) {
    if (s.next_event < s.events.size()) {
        ++s.next_event;
    } else {
        s.has_lookahead = false;
    }
}

void apply_due_events(State& s) {
    for (const Event* event = next_pending(s); event != nullptr && event->time_ns <= s.now_ns;
         event = next_pending(s)) {
        apply(*event);
        drop_pending(s);
    }
}

void advance(std::int64_t ns) {
    State& s = state();
    s.now_ns += ns;
    apply_due_events(s);
    if (s.limit_handler != nullptr && s.limit_ns >= 0 && s.now_ns > s.limit_ns) {
        const LimitHandler handler = std::exchange(s.limit_handler, nullptr);
        handler();
    }
}

}  // namespace

void reset(double clock_seed) {
    State& s = state();
    s = State{};
    s.clock_seed = clock_seed;
    detail::Screen& screen = detail::screen();
    screen = detail::Screen{};
    core::reset_input_and_waits();
}

void load_events(std::vector<Event> events) {
    State& s = state();
    s.events = std::move(events);
    s.next_event = 0;
    s.source = nullptr;
    s.has_lookahead = false;
    apply_due_events(s);
}

void set_event_source(EventSource source) {
    State& s = state();
    s.events.clear();
    s.next_event = 0;
    s.source = source;
    s.has_lookahead = false;
    apply_due_events(s);
}

void set_limit(std::int64_t limit_ns, LimitHandler handler) {
    State& s = state();
    s.limit_ns = limit_ns;
    s.limit_handler = handler;
}

void set_shot_observer(ShotObserver observer) { state().shot_observer = observer; }

std::int64_t now_ns() { return state().now_ns; }

void apply(const Event& event) {
    State& s = state();
    switch (event.kind) {
        case EventKind::mouse:
            s.away = false;
            s.pointer_x = event.x;
            s.pointer_y = event.y;
            s.buttons = event.buttons;
            break;
        case EventKind::away:
            s.away = true;
            break;
        case EventKind::press:
        case EventKind::release:
            if (event.scan_code > 0 && event.scan_code < static_cast<int>(s.key_down.size())) {
                s.key_down[static_cast<std::size_t>(event.scan_code)] =
                    event.kind == EventKind::press;
            }
            if (event.registers_stroke) {
                core::register_key_stroke();
            }
            break;
        case EventKind::close:
            core::register_key_stroke();
            break;
        case EventKind::shot: {
            const bool written = write_screenshot(event.file.c_str());
            if (s.shot_observer != nullptr) {
                s.shot_observer(event, written);
            }
            break;
        }
    }
}

int screen_width() { return detail::screen().width; }
int screen_height() { return detail::screen().height; }
const std::uint16_t* screen_pixels() { return detail::screen().pixels.data(); }

std::uint16_t screen_pixel(int x, int y) {
    const detail::Screen& screen = detail::screen();
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) {
        return 0;
    }
    return screen.pixels[static_cast<std::size_t>(y) * screen.width + x];
}

bool write_screenshot(const char* file_name) {
    const detail::Screen& screen = detail::screen();
    if (!screen.open) {
        return false;
    }
    return replace_file(file_name,
                        detail::encode_bmp(screen.width, screen.height, screen.pixels.data()));
}

}  // namespace headless

// The back end's side of the contract ---------------------------------------

namespace backend {

void open_display(int, int, bool) {}
void service() {}
void pump_events() {}

Nanoseconds now_ns() { return headless::state().now_ns; }

double clock_seconds() {
    const headless::State& s = headless::state();
    return s.clock_seed + static_cast<double>(s.now_ns) / 1e9;
}

// Counted from now, a wait of n ms advances the virtual clock by exactly n ms.
WaitPacing wait_pacing() { return WaitPacing::from_now; }

void wait_until(Nanoseconds deadline) {
    const Nanoseconds now = headless::state().now_ns;
    if (deadline > now) {
        headless::advance(deadline - now);
    }
}

// A reading costs 0.01 ms of the virtual clock; events due by then apply first.
Pointer read_pointer() {
    headless::advance(headless::reading_cost_ns);
    const headless::State& s = headless::state();
    if (s.away) {
        return {};
    }
    return {true, true, true, s.pointer_x, s.pointer_y, s.buttons};
}

// The pointer is where it was set at once; before the screen is open it is
// clamped to the game's screen.
PointerMoveResult move_pointer(int x, int y, int, int) {
    headless::State& s = headless::state();
    if (s.away) {
        return {};
    }
    const detail::Screen& screen = detail::screen();
    const int width = screen.open ? screen.width : headless::game_screen_width;
    const int height = screen.open ? screen.height : headless::game_screen_height;
    s.pointer_x = std::clamp(x, 0, width - 1);
    s.pointer_y = std::clamp(y, 0, height - 1);
    return {PointerMove::already_there, s.pointer_x, s.pointer_y};
}

bool key_held(int scan_code) {
    const headless::State& s = headless::state();
    return scan_code > 0 && scan_code < static_cast<int>(s.key_down.size()) &&
           s.key_down[static_cast<std::size_t>(scan_code)];
}

}  // namespace backend
}  // namespace platform
