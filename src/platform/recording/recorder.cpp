// Recording: the input the game receives, written as a replay script while
// the game goes. Lines are kept in memory during a frame and written at the
// start of the next wait, so that no frame waits for the file and whatever
// ends the program, the file holds every event up to the last wait.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/internal/script.h"
#include "platform/recording/parts.h"

namespace platform::recording::record {
namespace {

constexpr Nanoseconds reading_cost_ns = 10'000;  // 0.01 ms, as the replay's clock
constexpr int screen_last_x = 639;
constexpr int screen_last_y = 479;

struct Recorder {
    bool on = false;
    std::FILE* file = nullptr;
    std::string file_name;
    std::string pending;  // lines not yet written
    ScriptedInput input;
    bool has_seed = false;
    double seed = 0.0;
    bool stroke_owed = false;  // a stroke taken from the back end, not yet given
};

Recorder& recorder() {
    static Recorder the_recorder;
    return the_recorder;
}

void stop(Recorder& r) {
    if (r.file != nullptr) {
        std::fclose(r.file);
    }
    r.file = nullptr;
    r.on = false;
    r.pending.clear();
    r.pending.shrink_to_fit();
}

void note_seed(Recorder& r, double clock) {
    r.seed = clock - static_cast<double>(r.input.now_ns) / 1e9;
    r.has_seed = true;
    r.pending.insert(0, script::seed_line(r.seed));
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
        std::fprintf(stderr, "loopchase: %s: the recording could not be written (%s); the game goes on without it\n",
                     r.file_name.c_str(), std::strerror(errno));
        stop(r);
        return;
    }
    r.pending.clear();
}

void write_event(Recorder& r, headless::Event event) {
    event.time_ns = r.input.now_ns;
    apply_event(r.input, event);
    r.pending += script::event_line(event);
}

headless::Event mouse_event(const MouseReading& reading) {
    headless::Event event;
    if (reading.x < 0 || reading.y < 0 || reading.buttons < 0) {
        event.kind = headless::EventKind::away;
        return event;
    }
    event.kind = headless::EventKind::mouse;
    event.x = reading.x < screen_last_x ? reading.x : screen_last_x;
    event.y = reading.y < screen_last_y ? reading.y : screen_last_y;
    event.buttons = reading.buttons & 7;
    return event;
}

bool same_reading(const MouseReading& a, const MouseReading& b) {
    return a.x == b.x && a.y == b.y && a.buttons == b.buttons && a.wheel == b.wheel &&
           a.confinement == b.confinement;
}

// A key's change may be written at this moment unless the game has read the
// key already, or, for a press that registers a stroke, the register.
bool key_change_fits(const ScriptedInput& input, int scan_code, bool registers) {
    const std::size_t key = static_cast<std::size_t>(scan_code);
    return input.key_read_at[key] != input.moment && !(registers && input.stroke_read_at == input.moment);
}

}  // namespace

bool start(const char* file_name) {
    Recorder& r = recorder();
    stop(r);
    r = Recorder{};
    r.file = std::fopen(file_name, "wb");
    if (r.file == nullptr) {
        std::fprintf(stderr, "loopchase: %s: cannot record there (%s); the game goes on without recording\n",
                     file_name, std::strerror(errno));
        return false;
    }
    std::setvbuf(r.file, nullptr, _IONBF, 0);  // the pending lines are the buffer
    r.file_name = file_name;
    r.on = true;
    return true;
}

bool on() { return recorder().on; }

MouseReading mouse_reading(const MouseReading& from_back_end) {
    Recorder& r = recorder();
    r.input.now_ns += reading_cost_ns;
    ++r.input.moment;
    if (!same_reading(from_back_end, scripted_reading(r.input))) {
        write_event(r, mouse_event(from_back_end));
    }
    return scripted_reading(r.input);
}

bool key_down(int scan_code, bool from_back_end) {
    Recorder& r = recorder();
    if (scan_code <= 0 || scan_code >= static_cast<int>(r.input.key_down.size()) ||
        script::key_name_of(scan_code).empty()) {
        return false;  // no script holds such a key down
    }
    const std::size_t key = static_cast<std::size_t>(scan_code);
    const bool registers = core::registers_stroke({scan_code, false});
    if (r.input.key_down[key] != from_back_end && key_change_fits(r.input, scan_code, registers)) {
        headless::Event event;
        event.kind = from_back_end ? headless::EventKind::press : headless::EventKind::release;
        event.scan_code = scan_code;
        event.registers_stroke = from_back_end && registers;
        write_event(r, event);
    }
    r.input.key_read_at[key] = r.input.moment;
    return r.input.key_down[key];
}

// A stroke the back end registered and the script has not: a close event,
// the one that registers a stroke and changes nothing else.
bool key_stroke(bool from_back_end) {
    Recorder& r = recorder();
    r.stroke_owed = r.stroke_owed || from_back_end;
    if (r.stroke_owed && !r.input.stroke && r.input.stroke_read_at != r.input.moment) {
        headless::Event event;
        event.kind = headless::EventKind::close;
        write_event(r, event);
    }
    r.input.stroke_read_at = r.input.moment;
    const bool stroke = r.input.stroke;
    r.input.stroke = false;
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
    return r.seed + static_cast<double>(r.input.now_ns) / 1e9;
}

void set_mouse(int x, int y) { move_scripted_pointer(recorder().input, x, y); }

void wait_until(Nanoseconds deadline, Nanoseconds length) {
    Recorder& r = recorder();
    write_pending(r);
    backend::wait_until(deadline);
    r.input.now_ns += length;
    ++r.input.moment;
}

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
}

}  // namespace platform::recording::record
