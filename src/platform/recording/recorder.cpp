// Recording: the input the game receives, and the checks it hands over,
// written as a packed recording or a replay script while the game goes
// (recording_file.h). Entries are kept in memory during a frame and
// written at the start of a wait, so that no frame waits for the file.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/internal/checks.h"
#include "platform/internal/outside_files.h"
#include "platform/internal/script.h"
#include "platform/internal/timeline.h"
#include "platform/recording/hook_sets.h"
#include "platform/recording/recording_file.h"

namespace platform::recording {
namespace {

struct Recorder {
    bool on = false;
    std::unique_ptr<RecordingFile> file = std::make_unique<RecordingFile>();
    std::string file_name;
    std::optional<std::int64_t> end_frames;  // the game's end, once handed over
    // What the script written so far gives; the moment each key and the
    // register were last read, in the timeline's count of advances.
    timeline::Timeline script;
    std::array<std::uint64_t, timeline::key_count> key_read_at{};
    std::uint64_t stroke_read_at = 0;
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
    checks::set_check_taker(nullptr);
    r.file->abandon();
    r.on = false;
}

// The heading: the game's label, the seed, and the best scores when the
// game found any (without record files the replay finds none either).
void note_seed(Recorder& r, double clock) {
    r.seed = clock - static_cast<double>(r.script.now_ns) / 1e9;
    r.has_seed = true;
    script::ScriptHeading heading = recording_label();
    heading.seed = r.seed;
    if (r.best != script::BestScores{}) {
        heading.best = r.best;
    }
    r.file->set_heading(heading);
}

// Writes the pending lines; on a fault, one line on standard error and no
// more recording.
void write_pending(Recorder& r) {
    if (!r.has_seed) {
        note_seed(r, backend::clock_seconds());
    }
    if (!r.file->write_due(r.script.now_ns, backend::now_ns())) {
        const int error = errno;
        std::fprintf(stderr, "loopchase: %s: the recording could not be written (%s); the game goes on without it\n",
                     r.file_name.c_str(), std::strerror(error));
        stop(r);
    }
}

void write_event(Recorder& r, script::Event event) {
    event.time_ns = r.script.now_ns;
    timeline::apply(r.script, event);
    script::Entry entry;
    entry.event = std::move(event);
    r.file->add(entry, backend::now_ns());
}

// A check of the game's, at this moment.
void take_check(const script::Mark& mark) {
    Recorder& r = recorder();
    script::Entry entry;
    entry.is_mark = true;
    entry.mark = mark;
    entry.mark.time_ns = r.script.now_ns;
    r.file->add(entry, backend::now_ns());
    if (mark.kind == script::MarkKind::end) {
        r.end_frames = mark.frame;
    }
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
    if (!r.has_seed) {
        note_seed(r, backend::clock_seconds());
    }
    errno = 0;
    if (!r.file->close(r.end_frames)) {
        std::fprintf(stderr, "loopchase: %s: the recording could not be written (%s)\n", r.file_name.c_str(),
                     std::strerror(errno));
    }
    r.on = false;
    checks::set_check_taker(nullptr);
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
    r.file->open(opened.file, file_name);
    r.file_name = file_name;
    checks::set_check_taker(take_check);
    r.best = best_at_start;
    r.on = true;
    return &recorder_hooks;
}

}  // namespace platform::recording
