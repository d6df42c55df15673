// When the window back end presents, and the present: the sink's present,
// counted for the benchmarks, and the running mean of what it costs.
#include "platform/sdl/present_schedule.h"

#include <algorithm>

#include "platform/internal/system_clock.h"

namespace platform::sdl {
namespace {

bool present_fits(const Presents& presents, Nanoseconds start, Nanoseconds deadline) {
    return start + presents.cost + present_margin_ns <= deadline;
}

// When to look again: for the events in 10 ms, or, where the display's
// connection is watched (its events wake the wait), when SDL's own pump is
// due; sooner when a present falls due inside the wait.
Nanoseconds next_wake(const Presents& presents, const EventWatch& watch, const Display& display,
                      Nanoseconds now, Nanoseconds deadline) {
    Nanoseconds wake = display.link.socket >= 0 ? next_housekeeping(watch) : now + event_period_ns;
    if (has_changes(display)) {
        wake = std::min(wake, present_inside(presents, now, deadline));
    }
    return wake;
}

// The sink's present; a sink that can serve the window no more gives way
// to SDL's window surface, which is asked at once.
SinkResult present_through_sink(Presents& presents, Display& display) {
    const detail::Screen& screen = detail::screen();
    SinkResult result = presents.sink->present(presents.painter, screen, display.damaged);
    if (result.outcome == SinkOutcome::refused) {
        presents.sink = make_surface_sink(display.window);
        result = presents.sink != nullptr
                     ? presents.sink->present(presents.painter, screen, display.damaged)
                     : SinkResult{};
    }
    return result;
}

void count_present(Presents& presents, const SinkResult& result, Nanoseconds started) {
    const int rows = static_cast<int>(presents.painter.painted.size());
    presents.last_report.rows = rows;
    presents.last_report.rectangles = result.rectangles;
    presents.last_report.whole_window = result.whole_window;
    ++presents.totals.presents;
    presents.totals.rows += rows;
    note_present(presents, started, detail::monotonic_ns());
}

// A present of the schedule: every pointer move so far is shown. True when
// the sink was asked (time has passed).
bool present_scheduled(Presents& presents, EventWatch& watch, Display& display) {
    const bool asked = present(presents, display);
    watch.pointer_moved = false;
    return asked;
}

}  // namespace

bool due_at_start(const Presents& presents, const EventWatch& watch, Nanoseconds now,
                  Nanoseconds deadline) {
    const Nanoseconds since_present = now - presents.last_present;
    if (since_present >= present_overdue_ns) {
        return true;
    }
    const bool due = now >= presents.next_due ||
                     (watch.pointer_moved && since_present >= present_soonest_ns);
    return due && (present_fits(presents, now, deadline) || since_present >= present_period_ns);
}

Nanoseconds present_inside(const Presents& presents, Nanoseconds now, Nanoseconds deadline) {
    const Nanoseconds due = std::max(now, presents.next_due);
    if (deadline - due >= present_inside_wait_ns && present_fits(presents, due, deadline)) {
        return due;
    }
    return std::clamp(presents.last_present + present_overdue_ns, now, deadline);
}

void note_present(Presents& presents, Nanoseconds started, Nanoseconds ended) {
    presents.last_present = ended;
    presents.cost += (ended - started - presents.cost) / 8;
    presents.next_due = std::max(presents.next_due + present_period_ns, started + present_soonest_ns);
}

PictureSinkHandle make_picture_sink(SDL_Window* window) {
    PictureSinkHandle sink = make_x11_shm_sink(window);
    return sink != nullptr ? std::move(sink) : make_surface_sink(window);
}

bool has_changes(const Display& display) {
    return display.damaged || detail::screen().any_row_changed;
}

bool present(Presents& presents, Display& display) {
    if (!has_changes(display) || presents.sink == nullptr) {
        return false;
    }
    if (!display.damaged && shows_marked_blocks(presents.painter, detail::screen())) {
        core::rows_presented();  // nothing to send: the window shows it all
        return false;
    }
    const Nanoseconds started = detail::monotonic_ns();
    const SinkResult result = present_through_sink(presents, display);
    if (result.outcome != SinkOutcome::sent) {
        return true;
    }
    core::rows_presented();
    display.damaged = false;
    count_present(presents, result, started);
    return true;
}

void service(Presents& presents, EventWatch& watch, Display& display) {
    catch_up_events(watch, display);
    // Only while the game polls: another reading often comes between an
    // erase and a draw (the title page's pointer marker), and the next wait
    // presents soon enough.
    if (watch.polling && has_changes(display) &&
        detail::monotonic_ns() - presents.last_present >= present_overdue_ns) {
        present_scheduled(presents, watch, display);
    }
}

void wait_with_window(Presents& presents, EventWatch& watch, Display& display,
                      Nanoseconds deadline) {
    note_wait(watch);
    Nanoseconds now = detail::monotonic_ns();
    if (has_changes(display) && due_at_start(presents, watch, now, deadline) &&
        present_scheduled(presents, watch, display)) {
        now = detail::monotonic_ns();
    }
    while (now < deadline) {
        const Nanoseconds wake = next_wake(presents, watch, display, now, deadline);
        // At least 1 ms of sleep: a present that could not be made (no
        // window surface just now) is not retried in a busy loop.
        now = sleep_for_events(watch, display, std::min(deadline, std::max(wake, now + ns_per_ms)));
        if (now < deadline && has_changes(display) && present_inside(presents, now, deadline) <= now &&
            present_scheduled(presents, watch, display)) {
            now = detail::monotonic_ns();
        }
    }
}

}  // namespace platform::sdl
