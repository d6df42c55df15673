// The input of a replay script on its virtual clock.
#include "platform/internal/timeline.h"

#include <algorithm>
#include <utility>

#include "platform/internal/screen.h"

namespace platform::timeline {
namespace {

using script::Event;
using script::EventKind;

// Code 0 and codes from key_count up have no slot in key_down; key_held and the press and release
// case both rely on this test to stay within the array.
bool is_held_key(int scan_code) { return scan_code > 0 && scan_code < key_count; }

void apply_to_input(Input& input, const Event& event) {
    switch (event.kind) {
        case EventKind::mouse:
            input.away = false;
            input.x = event.x;
            input.y = event.y;
            input.buttons = event.buttons;
            break;
        case EventKind::away:
            // The position and buttons keep their last values, but mouse_reading hides them until
            // the next mouse event clears the flag.
            input.away = true;
            break;
        case EventKind::press:
        case EventKind::release:
            if (is_held_key(event.scan_code)) {
                input.key_down[static_cast<std::size_t>(event.scan_code)] = event.kind == EventKind::press;
            }
            // The flag is latched: a later event without a stroke leaves it set until take_stroke
            // clears it, so strokes between two calls count as one.
            input.stroke = input.stroke || event.registers_stroke;
            break;
        case EventKind::close:
            input.stroke = true;
            break;
        case EventKind::shot:
            break;
    }
}

// The next event to come, or null when there is none.
const Event* next_pending(Timeline& t) {
    if (t.next < t.events.size()) {
        return &t.events[t.next];
    }
    // The source is asked only once the list is used up and the look-ahead is empty. Its first
    // false answer drops it, so it is not called again.
    if (!t.has_lookahead && t.source != nullptr) {
        t.has_lookahead = t.source(t.lookahead);
        if (!t.has_lookahead) {
            t.source = nullptr;
        }
    }
    return t.has_lookahead ? &t.lookahead : nullptr;
}

void drop_pending(Timeline& t) {
    if (t.next < t.events.size()) {
        ++t.next;
    } else {
        t.has_lookahead = false;
    }
}

// Stops at the first event later than now_ns, so the events have to come in time order. With
// now_ns at 5 and events at 3, 5 and 8, the first two are applied and 8 stays pending.
void apply_due_events(Timeline& t) {
    for (const Event* event = next_pending(t); event != nullptr && event->time_ns <= t.now_ns;
         event = next_pending(t)) {
        apply(t, *event);
        drop_pending(t);
    }
}

}  // namespace

void load_events(Timeline& timeline, std::vector<Event> events) {
    timeline.events = std::move(events);
    timeline.next = 0;
    timeline.source = nullptr;
    timeline.has_lookahead = false;
    // The clock is not reset by loading, so events whose time has already come take effect here,
    // before the next advance.
    apply_due_events(timeline);
}

void set_event_source(Timeline& timeline, EventSource source) {
    timeline.events.clear();
    timeline.next = 0;
    timeline.source = source;
    timeline.has_lookahead = false;
    apply_due_events(timeline);
}

bool has_pending(Timeline& timeline) { return next_pending(timeline) != nullptr; }

void advance(Timeline& timeline, Nanoseconds length) {
    timeline.now_ns += length;
    ++timeline.moment;
    apply_due_events(timeline);
}

void apply(Timeline& timeline, const Event& event) {
    apply_to_input(timeline.input, event);
    if (event.kind == EventKind::shot && timeline.take_shot != nullptr) {
        timeline.take_shot(event);
    }
}

MouseReading mouse_reading(const Input& input) {
    if (input.away) {
        return {-1, -1, -1, -1, -1};
    }
    return {input.x, input.y, 0, input.buttons, 0};
}

bool key_held(const Input& input, int scan_code) {
    return is_held_key(scan_code) && input.key_down[static_cast<std::size_t>(scan_code)];
}

bool take_stroke(Input& input) { return std::exchange(input.stroke, false); }

bool clamp_to_screen(int& x, int& y) {
    const detail::Screen& screen = detail::screen();
    if (!screen.open) {
        return false;
    }
    // Needs a width and height of at least 1, since std::clamp is undefined when the upper bound
    // is below the lower. On a screen 320 wide, x = 400 becomes 319.
    x = std::clamp(x, 0, screen.width - 1);
    y = std::clamp(y, 0, screen.height - 1);
    return true;
}

// The parameters are copies, so clamping them leaves the caller's values alone; on false the input
// is unchanged.
bool move_pointer(Input& input, int x, int y) {
    if (input.away || !clamp_to_screen(x, y)) {
        return false;
    }
    input.x = x;
    input.y = y;
    return true;
}

}  // namespace platform::timeline
