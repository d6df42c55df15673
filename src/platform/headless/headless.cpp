// The headless back end: a replay script's timeline for its clock and
// input, and a screen that lives only in memory.
#include "platform/internal/headless.h"

#include <utility>

#include "platform/backend.h"
#include "platform/internal/bmp.h"
#include "platform/internal/screen.h"

namespace platform {
namespace headless {
namespace {

struct State {
    double clock_seed = 0.0;
    timeline::Timeline timeline;
    std::int64_t limit_ns = -1;
    LimitHandler limit_handler = nullptr;
    ShotObserver shot_observer = nullptr;
};

State& state() {
    static State the_state;
    return the_state;
}

void take_shot(const script::Event& event) {
    const bool written = write_screenshot(event.file.c_str());
    if (state().shot_observer != nullptr) {
        state().shot_observer(event, written);
    }
}

// A stroke the events registered goes to the core's register.
void pass_stroke_on(State& s) {
    if (timeline::take_stroke(s.timeline.input)) {
        core::register_key_stroke();
    }
}

void advance(std::int64_t ns) {
    State& s = state();
    timeline::advance(s.timeline, ns);
    pass_stroke_on(s);
    if (s.limit_handler != nullptr && s.limit_ns >= 0 && s.timeline.now_ns > s.limit_ns) {
        const LimitHandler handler = std::exchange(s.limit_handler, nullptr);
        handler();
    }
}

}  // namespace

void reset(double clock_seed) {
    State& s = state();
    s = State{};
    s.clock_seed = clock_seed;
    s.timeline.take_shot = take_shot;
    detail::Screen& screen = detail::screen();
    screen = detail::Screen{};
    core::reset_input_and_waits();
}

void load_events(std::vector<script::Event> events) {
    State& s = state();
    timeline::load_events(s.timeline, std::move(events));
    pass_stroke_on(s);
}

void set_event_source(timeline::EventSource source) {
    State& s = state();
    timeline::set_event_source(s.timeline, source);
    pass_stroke_on(s);
}

void set_limit(std::int64_t limit_ns, LimitHandler handler) {
    State& s = state();
    s.limit_ns = limit_ns;
    s.limit_handler = handler;
}

void set_shot_observer(ShotObserver observer) { state().shot_observer = observer; }

std::int64_t now_ns() { return state().timeline.now_ns; }

void apply(const script::Event& event) {
    State& s = state();
    timeline::apply(s.timeline, event);
    pass_stroke_on(s);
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

Nanoseconds now_ns() { return headless::state().timeline.now_ns; }

double clock_seconds() {
    const headless::State& s = headless::state();
    return s.clock_seed + static_cast<double>(s.timeline.now_ns) / 1e9;
}

// Counted from now, a wait of n ms advances the virtual clock by exactly n ms.
WaitPacing wait_pacing() { return WaitPacing::from_now; }

void wait_until(Nanoseconds deadline) {
    const Nanoseconds now = headless::state().timeline.now_ns;
    if (deadline > now) {
        headless::advance(deadline - now);
    }
}

// A reading costs the timeline's reading cost; events due by then apply first.
Pointer read_pointer() {
    headless::advance(timeline::reading_cost_ns);
    const timeline::Input& input = headless::state().timeline.input;
    if (input.away) {
        return {};
    }
    return {true, true, true, input.x, input.y, input.buttons};
}

// The pointer is where it was set at once, clamped to the screen; not moved
// while it is away or before the screen is open.
PointerMoveResult move_pointer(int x, int y, int, int) {
    timeline::Input& input = headless::state().timeline.input;
    if (!timeline::move_pointer(input, x, y)) {
        return {};
    }
    return {PointerMove::already_there, input.x, input.y};
}

bool key_held(int scan_code) { return timeline::key_held(headless::state().timeline.input, scan_code); }

}  // namespace backend
}  // namespace platform
