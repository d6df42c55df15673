// Recording: the input the game receives, written as a replay script while
// the game goes. Lines are kept in memory during a frame and written at the
// start of the next wait, so that no frame waits for the file and whatever
// ends the program, the file holds every event up to the last wait.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/internal/outside_files.h"
#include "platform/internal/script.h"
#include "platform/internal/timeline.h"
#include "platform/recording/hook_sets.h"

namespace platform::recording {
namespace {

struct Recorder {
    bool on = false;
    std::FILE* file = nullptr;
    std::string file_name;
    std::string pending;  // lines not yet written
    // What the script written so far gives; the moment each key and the
    // register were last read, in the timeline's count of advances.
    timeline::Timeline script;
    std::array<std::uint64_t, timeline::key_count> key_read_at{};
    std::uint64_t stroke_read_at = 0;
    long long length = 0;  // of the whole lines written
    bool has_seed = false;
    double seed = 0.0;
    script::BestScores best{};  // in the record file at the start
    bool stroke_owed = false;  // a stroke taken from the back end, not yet given
};

Recorder& recorder() {
    static Recorder the_recorder;
    return the_recorder;
}

extern const Hooks recorder_hooks;

void stop(Recorder& r) {
    stop_using(recorder_hooks);
    if (r.file != nullptr) {
        std::fclose(r.file);
    }
    r.file = nullptr;
    r.on = false;
    r.pending.clear();
    r.pending.shrink_to_fit();
}

// The seed line, and the best line when the game found any best score:
// without record files the replay finds none either.
void note_seed(Recorder& r, double clock) {
    r.seed = clock - static_cast<double>(r.script.now_ns) / 1e9;
    r.has_seed = true;
    const bool has_best = r.best != script::BestScores{};
    r.pending.insert(0, script::seed_line(r.seed) + (has_best ? script::best_line(r.best) : std::string()));
}

// Writes the pending lines; on a fault, one line on standard error and no
// more recording.
void write_pending(Recorder& r) {
    if (!r.has_seed) {
        note_seed(r, backend::clock_seconds());
    }
    if (r.pending.empty()) {
        return;
    }
    const bool written = std::fwrite(r.pending.data(), 1, r.pending.size(), r.file) == r.pending.size() &&
                         std::fflush(r.file) == 0;
    if (!written) {
        const int error = errno;
        // Back to the last whole line, so that the recording replays to there.
        [[maybe_unused]] const int cut = ::ftruncate(::fileno(r.file), static_cast<off_t>(r.length));
        std::fprintf(stderr, "loopchase: %s: the recording could not be written (%s); the game goes on without it\n",
                     r.file_name.c_str(), std::strerror(error));
        stop(r);
        return;
    }
    r.length += static_cast<long long>(r.pending.size());
    r.pending.clear();
}

void write_event(Recorder& r, script::Event event) {
    event.time_ns = r.script.now_ns;
    timeline::apply(r.script, event);
    r.pending += script::event_line(event);
}

script::Event mouse_event(const MouseReading& reading) {
    script::Event event;
    if (reading.x < 0 || reading.y < 0 || reading.buttons < 0) {
        event.kind = script::EventKind::away;
        return event;
    }
    event.kind = script::EventKind::mouse;
    event.x = reading.x;
    event.y = reading.y;
    timeline::clamp_to_screen(event.x, event.y);
    event.buttons = reading.buttons & 7;
    return event;
}

bool same_reading(const MouseReading& a, const MouseReading& b) {
    return a.x == b.x && a.y == b.y && a.buttons == b.buttons && a.wheel == b.wheel &&
           a.confinement == b.confinement;
}

// A key's change may be written at this moment unless the game has read the
// key already, or, for a press that registers a stroke, the register.
bool key_change_fits(const Recorder& r, int scan_code, bool registers) {
    const std::uint64_t now = r.script.moment;
    return r.key_read_at[static_cast<std::size_t>(scan_code)] != now && !(registers && r.stroke_read_at == now);
}

MouseReading mouse_reading(const MouseReading& from_back_end) {
    Recorder& r = recorder();
    timeline::advance(r.script, timeline::reading_cost_ns);
    if (!same_reading(from_back_end, timeline::mouse_reading(r.script.input))) {
        write_event(r, mouse_event(from_back_end));
    }
    return timeline::mouse_reading(r.script.input);
}

bool key_down(int scan_code, bool from_back_end) {
    Recorder& r = recorder();
    if (scan_code <= 0 || scan_code >= timeline::key_count || script::key_name_of(scan_code).empty()) {
        return false;  // no script holds such a key down
    }
    const bool registers = core::registers_stroke({scan_code, false});
    if (timeline::key_held(r.script.input, scan_code) != from_back_end && key_change_fits(r, scan_code, registers)) {
        script::Event event;
        event.kind = from_back_end ? script::EventKind::press : script::EventKind::release;
        event.scan_code = scan_code;
        event.registers_stroke = from_back_end && registers;
        write_event(r, event);
    }
    r.key_read_at[static_cast<std::size_t>(scan_code)] = r.script.moment;
    return timeline::key_held(r.script.input, scan_code);
}

// A stroke the back end registered and the script has not: a close event,
// the one that registers a stroke and changes nothing else.
bool key_stroke(bool from_back_end) {
    Recorder& r = recorder();
    r.stroke_owed = r.stroke_owed || from_back_end;
    if (r.stroke_owed && !r.script.input.stroke && r.stroke_read_at != r.script.moment) {
        script::Event event;
        event.kind = script::EventKind::close;
        write_event(r, event);
    }
    r.stroke_read_at = r.script.moment;
    const bool stroke = timeline::take_stroke(r.script.input);
    if (stroke) {
        r.stroke_owed = false;
    }
    return stroke;
}

double clock_seconds(double from_back_end) {
    Recorder& r = recorder();
    if (!r.has_seed) {
        note_seed(r, from_back_end);
    }
    return r.seed + static_cast<double>(r.script.now_ns) / 1e9;
}

bool set_mouse(int x, int y) {
    timeline::move_pointer(recorder().script.input, x, y);
    return true;
}

// The lines of the frame are written before its one sleep.
std::optional<Nanoseconds> sleep_until(Nanoseconds deadline, int done) {
    if (done > 0) {
        return std::nullopt;
    }
    write_pending(recorder());
    return deadline;
}

void waited(Nanoseconds length) { timeline::advance(recorder().script, length); }

void finish() {
    Recorder& r = recorder();
    if (!r.on) {
        return;
    }
    write_pending(r);
    if (r.on && std::fclose(r.file) != 0) {
        std::fprintf(stderr, "loopchase: %s: the recording could not be written (%s)\n", r.file_name.c_str(),
                     std::strerror(errno));
    }
    r.file = nullptr;
    r.on = false;
    stop_using(recorder_hooks);
}

const Hooks recorder_hooks{mouse_reading, key_down,    key_stroke, clock_seconds,
                           set_mouse,     sleep_until, waited,     finish};

}  // namespace

const Hooks* start_recorder(const char* file_name, const script::BestScores& best_at_start) {
    Recorder& r = recorder();
    stop(r);
    r = Recorder{};
    const detail::OutsideFile opened = detail::open_outside_file(file_name, detail::OutsideUse::write_regular);
    if (opened.file == nullptr) {
        std::fprintf(stderr, "loopchase: %s: cannot record there (%s); the game goes on without recording\n",
                     file_name, detail::why_not_opened(opened));
        return nullptr;
    }
    r.file = opened.file;
    std::setvbuf(r.file, nullptr, _IONBF, 0);  // the pending lines are the buffer
    r.file_name = file_name;
    r.best = best_at_start;
    r.on = true;
    return &recorder_hooks;
}

}  // namespace platform::recording
