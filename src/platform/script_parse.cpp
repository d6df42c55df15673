// Whole scripts read at once, and the order of a recording's marks.
#include <utility>

#include "platform/internal/script.h"

namespace platform::script {

bool MarkOrder::accept(const Entry& entry, std::string& reason) {
    // Tested before the kind of entry, so that plain events are refused after an end or cut as
    // well as marks.
    if (ended_) {
        reason = "nothing comes after the recording's end or cut";
        return false;
    }
    if (!entry.is_mark) {
        return true;
    }
    const Mark& mark = entry.mark;
    // A cut carries no frame, so it closes the recording without an order check.
    if (mark.kind == MarkKind::cut) {
        ended_ = true;
        return true;
    }
    // Checks must strictly rise, but the end may share the last check's frame: after check 100,
    // another check 100 is refused and end 100 is accepted.
    const bool in_order = mark.kind == MarkKind::check ? mark.frame > last_frame_ : mark.frame >= last_frame_;
    if (!in_order) {
        reason = "the frames of the checks go back";
        return false;
    }
    last_frame_ = mark.frame;
    ended_ = mark.kind == MarkKind::end;
    return true;
}

// For callers with no use for the heading: its lines are still read and checked, then dropped.
bool parse_script(std::string_view text, ScreenSize screen, std::vector<Event>& events,
                  ScriptError& error) {
    ScriptHeading heading;
    return parse_script(text, screen, events, heading, error);
}

namespace {

// Reads the lines one by one, giving each line's event or mark to `take`;
// a last line without its end of line that does not read ends the script
// before it when `cut_line` is asked for.
template <typename Take>
bool read_lines(std::string_view text, ScriptReader& reader, ScriptError& error, int* cut_line, Take take) {
    if (cut_line != nullptr) {
        *cut_line = 0;
    }
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A text ending in a line feed leaves nothing behind it, so no extra empty line is read or
        // counted.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        Event event;
        bool has_event = false;
        if (!reader.read_line(line, event, has_event, error)) {
            // Only an unfinished last line may be forgiven, and only if the caller passed
            // cut_line. With "10 away\n20 pre" the first event is kept and cut_line becomes 2.
            if (end != std::string_view::npos || cut_line == nullptr) {
                return false;
            }
            *cut_line = number;
            break;
        }
        take(std::move(event), has_event);
    }
    // A forgiven last line has already filled in the error, which must not remain beside a true
    // result.
    error = {};
    return true;
}

}  // namespace

// Keeps the events alone; marks are still checked for form and order but not stored.
bool parse_script(std::string_view text, ScreenSize screen, std::vector<Event>& events,
                  ScriptHeading& heading, ScriptError& error, int* cut_line) {
    events.clear();
    heading = {};
    ScriptReader reader(screen);
    const bool read = read_lines(text, reader, error, cut_line, [&](Event&& event, bool has_event) {
        if (has_event) {
            events.push_back(std::move(event));
        }
    });
    // Copied on failure too, so the heading and events hold what was read before the bad line.
    heading = reader.heading();
    return read;
}

bool parse_script(std::string_view text, ScreenSize screen, std::vector<Entry>& entries,
                  ScriptHeading& heading, ScriptError& error, int* cut_line) {
    entries.clear();
    heading = {};
    ScriptReader reader(screen);
    const bool read = read_lines(text, reader, error, cut_line, [&](Event&& event, bool has_event) {
        Entry entry;
        // The reader clears its mark flag at the next line, so it has to be asked here, while this
        // line is current.
        entry.is_mark = reader.has_mark();
        // On an event line this may be an earlier mark, which is harmless because is_mark is false
        // and decides which half counts.
        entry.mark = reader.mark();
        entry.event = std::move(event);
        if (has_event || entry.is_mark) {
            entries.push_back(std::move(entry));
        }
    });
    heading = reader.heading();
    return read;
}

}  // namespace platform::script
