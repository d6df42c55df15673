// Unpacking: a block is decoded whole and every entry checked (the limits
// of a script's lines, the order of times and marks) before any of it is
// given out, so that a damaged block never plays.
#include <utility>

#include "platform/backend.h"
#include "platform/internal/packed.h"
#include "platform/packed/header.h"
#include "platform/packed/models.h"

namespace platform::packed {

using script::EventKind;
using script::MarkKind;

namespace {

// What the decoding functions share while one block is read. The models and the shot bytes left
// belong to the Reader and carry on from block to block; the coder and the reason are the block's
// own.
struct Decoding {
    Models& m;
    RangeDecoder& coder;
    script::ScreenSize screen;
    std::size_t& shot_bytes_left;
    std::string reason;

    // Returns false so that a check can give its reason and leave in one statement.
    bool fail(const char* why) {
        reason = why;
        return false;
    }
};

// The latest time in steps of 10,000 ns. Counts are held to it before they are multiplied, so the
// products cannot overflow.
constexpr std::uint64_t most_steps = static_cast<std::uint64_t>(script::largest_time_ns / time_step_ns);

// Whole steps of the virtual clock, in the version's forms.
bool decode_steps(Decoding& d, unsigned group, std::uint64_t& steps) {
    // For example, 500 steps are no whole number of frames, and the pace of 101 leaves the least
    // over (96). They come as form 6, count 4 and rest 95, read back as 4 * 101 + 95 + 1 = 500.
    Models& m = d.m;
    const unsigned form = m.second() ? decode_symbol(d.coder, m.time_form[group]) : decode_symbol(d.coder, m.pace[group]);
    if (form >= with_rest + paces.size()) {
        return d.fail("a time of an unknown form");
    }
    // A form with a rest uses the count models of its bare pace; the form itself would index past
    // the end of the steps table.
    const unsigned pace = form < plain_steps ? form : form == plain_steps ? plain_steps : form - with_rest;
    const std::uint64_t unit = pace == plain_steps ? 1 : static_cast<std::uint64_t>(paces[pace]);
    std::uint64_t count = 0;
    if (!decode_number(d.coder, m.steps_model(group, pace), count) || count > most_steps / unit) {
        return d.fail("a time beyond the latest a recording holds");
    }
    // Set after the count is decoded: steps_model picks its model by the class of the count
    // before, and the writer has to have picked the same one.
    m.steps_class[group] = size_class(count);
    steps = count * unit;
    if (form >= with_rest) {
        std::uint64_t rest = 0;
        // The rest is coded less one, as a rest of 0 would be a whole number of frames and has a
        // form of its own. One as long as a frame is refused.
        if (!decode_number(d.coder, m.rest[pace], rest) || rest + 1 >= unit || steps + rest + 1 > most_steps) {
            return d.fail("a time with a broken rest");
        }
        steps += rest + 1;
    }
    return true;
}

// A check on time, where one may be: true with its time.
bool decode_check_on_time(Decoding& d, std::int64_t& time_ns) {
    Models& m = d.m;
    std::int64_t on_time_ns = 0;
    // The bit is in the stream just where the models allow an on-time check. Reading it anywhere
    // else would put the decoder out of step for all that follows.
    if (!m.check_may_be_on_time(on_time_ns) || d.coder.bit(m.check_on_time) == 0) {
        return false;
    }
    // 250 frames of 4.01 ms after the last check, that is 1.0025 s. The step kept for repeating is
    // left alone, so a later entry can still repeat the one before this check.
    m.time_ns = on_time_ns;
    time_ns = on_time_ns;
    return true;
}

// The nanoseconds beyond a whole step, 0 to 9999. One bit says whether there are any, and they are
// then coded less one: 2499 stands for 2500.
bool decode_fraction(Decoding& d, std::uint64_t& rest) {
    rest = 0;
    if (d.coder.bit(d.m.exact) != 0) {
        if (!decode_number(d.coder, d.m.nanoseconds, rest) || rest + 1 >= time_step_ns) {
            return d.fail("a time with a broken fraction");
        }
        ++rest;
    }
    return true;
}

// A block's end coded from the block's second, where it may be: `after`
// says whether it was, and then time_ns is its time.
bool decode_block_end_after_second(Decoding& d, std::int64_t& time_ns, bool& after) {
    Models& m = d.m;
    std::int64_t from_ns = 0;
    // As with an on-time check, no bit is read where this form is not allowed. `after` is then
    // false, and decode_time goes on to the ordinary form.
    after = m.block_end_may_follow_second(from_ns) && d.coder.bit(m.block_after_second) != 0;
    if (!after) {
        return true;
    }
    std::uint64_t steps = 0;
    std::uint64_t rest = 0;
    // With a first entry at 2 s and the last at 2.9 s, counting starts at 3 s: 401 steps and no
    // fraction give 3.00401 s. Had the last entry been at 3.2 s, it would start there, so a
    // block's end never comes before its entries.
    if (!decode_number(d.coder, m.block_end_steps, steps) || steps > most_steps || !decode_fraction(d, rest)) {
        return d.fail("a block's end beyond the latest a recording holds");
    }
    const std::uint64_t step = steps * time_step_ns + rest;
    // The start is tested first, as it may itself lie past the limit and the difference would then
    // be negative and turn huge in the cast.
    if (from_ns > script::largest_time_ns || step > static_cast<std::uint64_t>(script::largest_time_ns - from_ns)) {
        return d.fail("a block's end beyond the latest a recording holds");
    }
    m.time_ns = from_ns + static_cast<std::int64_t>(step);
    time_ns = m.time_ns;
    return true;
}

// Times are coded as the wait since the entry before. On success m.time_ns and time_ns are both
// the new time, at most largest_time_ns; decode_mouse and decode_mark rely on m.time_ns being set
// by then.
bool decode_time(Decoding& d, unsigned kind, std::int64_t& time_ns) {
    Models& m = d.m;
    if (kind == kind_check && decode_check_on_time(d, time_ns)) {
        return m.time_ns <= script::largest_time_ns || d.fail("a time beyond the latest a recording holds");
    }
    if (kind == kind_block_end) {
        bool after = false;
        if (!decode_block_end_after_second(d, time_ns, after)) {
            return false;
        }
        if (after) {
            return true;
        }
    }
    // 1 means the same wait as last time, and nothing more is read: a row of moves 4.01 ms apart
    // spells its step out once (one frame of pace 401), then takes a bit for each move. The models
    // are chosen by the kind and by whether the last time was a repeat.
    const unsigned same = d.coder.bit(m.same_time[kind][m.last_same]);
    m.last_same = same;
    if (same == 0) {
        std::uint64_t steps = 0;
        std::uint64_t rest = 0;
        if (!decode_steps(d, time_group(kind), steps) || !decode_fraction(d, rest)) {
            return false;
        }
        m.last_step_ns = static_cast<std::int64_t>(steps) * time_step_ns + static_cast<std::int64_t>(rest);
    }
    // Compared by subtraction, before the sum is made. A repeated step needs the test too, as it
    // moves the clock on again.
    if (m.last_step_ns > script::largest_time_ns - m.time_ns) {
        return d.fail("a time beyond the latest a recording holds");
    }
    m.time_ns += m.last_step_ns;
    time_ns = m.time_ns;
    return true;
}

// A move's change from its guess, within reach of the screen.
bool decode_move(Decoding& d, NumberModel& model, int guessed, int& move, std::uint64_t& coded) {
    // Bounds the number before it is narrowed to int. Whether the pointer is on the screen is
    // settled in decode_mouse, once the move is added to its position.
    if (!decode_number(d.coder, model, coded) || coded > 4 * static_cast<std::uint64_t>(d.screen.width + d.screen.height)) {
        return d.fail("a pointer move off the screen");
    }
    move = guessed + static_cast<int>(unzigzag(coded));
    return true;
}

bool decode_mouse(Decoding& d, script::Event& event, unsigned kind) {
    Models& m = d.m;
    int move_x = 0;
    int move_y = 0;
    // Within 40.1 ms of the last mouse entry. The models start with last_mouse_ns one nanosecond
    // too far back for that, so the first move is a jump even at time 0.
    const bool following = m.time_ns - m.last_mouse_ns <= following_move_ns;
    m.last_mouse_ns = m.time_ns;
    std::uint64_t coded_x = 0;
    std::uint64_t coded_y = 0;
    // A jump has a guess of 0, so its number is the whole move from the last position. A following
    // move is guessed from those before it: after moves of 3 and then 5, the second guess is 2 * 5
    // - 3 = 7, and a move of 7 is coded as 0.
    if (!decode_move(d, following ? m.move_model(m.move_x, m.x_axis) : m.jump_x,
                     guess(m.x_axis, following, m.last_following, m.second()), move_x, coded_x) ||
        !decode_move(d, following ? m.move_model(m.move_y, m.y_axis) : m.jump_y,
                     guess(m.y_axis, following, m.last_following, m.second()), move_y, coded_y)) {
        return false;
    }
    event.kind = EventKind::mouse;
    event.x = m.x + move_x;
    event.y = m.y + move_y;
    if (event.x < 0 || event.x >= d.screen.width || event.y < 0 || event.y >= d.screen.height) {
        return d.fail("a pointer move off the screen");
    }
    // Both axes learn with the old last_following, the value their guesses were made with; setting
    // it first would part the reader's models from the writer's.
    learn(m.x_axis, move_x, following, m.last_following, coded_x);
    learn(m.y_axis, move_y, following, m.last_following, coded_y);
    m.last_following = following;
    m.x = event.x;
    m.y = event.y;
    if (kind == kind_buttons) {
        const auto buttons = static_cast<int>(decode_symbol(d.coder, m.buttons[static_cast<std::size_t>(m.mouse_buttons)]));
        // The writer has kind_move for unchanged buttons, so this is damage.
        if (buttons == m.mouse_buttons) {
            return d.fail("a change of buttons that changes none");
        }
        m.mouse_buttons = buttons;
    }
    event.buttons = m.mouse_buttons;
    return true;
}

// The key is a 7-bit symbol, with separate models for presses and releases. A code without a name
// is refused because the text form could not write it.
bool decode_key(Decoding& d, script::Event& event, unsigned kind) {
    event.kind = kind == kind_press ? EventKind::press : EventKind::release;
    event.scan_code = static_cast<int>(decode_symbol(d.coder, kind == kind_press ? d.m.press_key : d.m.release_key));
    if (script::key_name_of(event.scan_code).empty()) {
        return d.fail("a key the scripts have no name for");
    }
    // Not stored in the packed form but worked out again from the scan code; a release never
    // counts as a stroke.
    event.registers_stroke = kind == kind_press && core::registers_stroke({event.scan_code, false});
    return true;
}

// What a shot's file name may not begin or end with; inside the name these are allowed.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool decode_shot(Decoding& d, script::Event& event) {
    std::uint64_t length = 0;
    // The length is coded less one, so an empty name cannot occur and the looks at front and back
    // below are sound. For the same reason both limits are tested with >=: a coded 9 is a name of
    // 10 bytes.
    if (!decode_number(d.coder, d.m.name_length, length) || length >= longest_shot_name ||
        length >= d.shot_bytes_left) {
        return d.fail("a shot's file name too long, or too many of them");
    }
    // The allowance is for the whole recording, not the block, and bounds the memory that a small
    // damaged file can ask for in names.
    d.shot_bytes_left -= static_cast<std::size_t>(length) + 1;
    event.kind = EventKind::shot;
    event.file.resize(static_cast<std::size_t>(length) + 1);
    for (char& c : event.file) {
        c = static_cast<char>(decode_symbol(d.coder, d.m.name_byte));
        if (c == '\n' || c == '\0') {
            return d.fail("a shot's file name holds a new line or a zero byte");
        }
    }
    if (blank(event.file.front()) || blank(event.file.back())) {
        return d.fail("a shot's file name begins or ends with a blank");
    }
    return true;
}

std::uint64_t decode_digest(Decoding& d, int bits) {
    std::uint64_t digest = 0;
    for (int i = 0; i < bits; ++i) {
        // Highest bit first, so 1, 0, 1 is 5. Plain bits are used as a digest has no pattern for a
        // model to learn.
        digest = digest << 1 | d.coder.plain_bit();
    }
    return digest;
}

bool decode_mark(Decoding& d, script::Mark& mark, unsigned kind) {
    Models& m = d.m;
    std::uint64_t coded = 0;
    NumberModel& model = kind == kind_check ? m.check_frames : m.end_frames;
    // Held to a range in which the sums below cannot overflow; the frame itself is tested after
    // them.
    if (!decode_number(d.coder, model, coded) || coded > 2 * static_cast<std::uint64_t>(script::largest_frame)) {
        return d.fail("a frame beyond the most a recording holds");
    }
    mark.kind = kind == kind_check ? MarkKind::check : MarkKind::end;
    // A check is expected 250 frames after the last one and coded as the difference either way:
    // after frame 250, a 0 means frame 500. An end is coded as frames gone by, so it cannot lie
    // before the last check.
    mark.frame = kind == kind_check ? m.last_frame + check_period + unzigzag(coded)
                                    : m.last_frame + static_cast<std::int64_t>(coded);
    if (mark.frame < 0 || mark.frame > script::largest_frame) {
        return d.fail("a frame beyond the most a recording holds");
    }
    mark.digest = decode_digest(d, kind == kind_check ? check_digest_bits : end_digest_bits);
    m.last_frame = mark.frame;
    if (kind == kind_check) {
        // From here decode_check_on_time reckons when the next check is due.
        m.last_check_ns = m.time_ns;
    }
    return true;
}

// Fills in all but the time, which read_block sets. The default is for checks and ends: read_block
// deals with the ends of blocks and of the stream before it comes here.
bool decode_fields(Decoding& d, Entry& entry, unsigned kind) {
    entry.is_mark = kind == kind_check || kind == kind_end;
    switch (kind) {
        case kind_move:
        case kind_buttons:
            return decode_mouse(d, entry.event, kind);
        case kind_away:
            entry.event.kind = EventKind::away;
            return true;
        case kind_close:
            entry.event.kind = EventKind::close;
            return true;
        case kind_press:
        case kind_release:
            return decode_key(d, entry.event, kind);
        case kind_shot:
            return decode_shot(d, entry.event);
        default:
            return decode_mark(d, entry.mark, kind);
    }
}

}  // namespace

// The models are made once a header says which version to read with.
Reader::Reader() = default;

// Defined here, where Models is a whole type, as deleting it needs.
Reader::~Reader() = default;

// Starts afresh, so one Reader can read several recordings in turn. The bytes are not copied: they
// must outlive the calls of next. After a failure next returns malformed.
bool Reader::open(std::span<const std::uint8_t> bytes, script::ScreenSize screen) {
    screen_ = screen;
    models_.reset();
    bytes_ = {};
    at_ = 0;
    block_.clear();
    next_in_block_ = 0;
    covered_ns_ = 0;
    stream_ended_ = false;
    failed_ = false;
    reason_.clear();
    order_ = {};
    shot_bytes_left_ = most_shot_bytes;
    if (bytes.size() > largest_file) {
        fail("larger than a recording may be (16 MiB)");
        return false;
    }
    if (!read_header(bytes, header_, at_, reason_)) {
        failed_ = true;
        return false;
    }
    bytes_ = bytes;
    // Made once for the recording: what the models learn in one block is used in the next, so
    // blocks can be read only in order, from the first.
    models_ = std::make_unique<Models>(header_.version);
    return true;
}

ReadStatus Reader::fail(std::string reason) {
    failed_ = true;
    reason_ = std::move(reason);
    // Drops the entries already decoded from the bad block, so that none of them is given out.
    block_.clear();
    return ReadStatus::malformed;
}

// Reads the next block into block_; false at the end of the file or a fault
// (then reason_ says which, or the stream was cut).
bool Reader::read_block() {
    block_.clear();
    next_in_block_ = 0;
    std::uint64_t length = 0;
    const NumberRead read = get_number(bytes_, at_, length);
    if (read == NumberRead::short_of_bytes) {
        // failed_ stays false, which is how next tells a cut from a fault.
        return false;  // cut within the length: the block was being written
    }
    if (read == NumberRead::malformed || length > largest_block) {
        fail("a block longer than a block may be");
        return false;
    }
    if (length > bytes_.size() - at_) {
        // Skips the partial block, so that calling next again gives cut again and does not take
        // the block's middle for a length.
        at_ = bytes_.size();
        return false;  // cut within the block
    }
    RangeDecoder coder(bytes_.subspan(at_, static_cast<std::size_t>(length)));
    at_ += static_cast<std::size_t>(length);
    Decoding d{*models_, coder, screen_, shot_bytes_left_, {}};
    for (;;) {
        Models& m = *models_;
        const unsigned kind = decode_symbol(coder, m.kind[m.last_kind]);
        // Set before the kind is tested; the table has a place for all 16 values of the symbol, so
        // the unknown ones are in range too.
        m.last_kind = kind;
        // A stream end carries no time and so must leave the loop before decode_time. It may be
        // all that its block holds.
        if (kind == kind_stream_end) {
            stream_ended_ = true;
            break;
        }
        if (kind >= kind_count) {
            fail("an entry of an unknown kind");
            return false;
        }
        std::int64_t time_ns = 0;
        if (!decode_time(d, kind, time_ns)) {
            fail(d.reason);
            return false;
        }
        if (kind == kind_block_end) {
            // After an end mark the stream end is the one thing that may close the block.
            if (order_.ended()) {
                fail("the recording goes on after its end");
                return false;
            }
            covered_ns_ = time_ns;
            // The next block counts its second from its own first entry.
            m.block_first_ns = -1;
            break;
        }
        // Set after this entry's time is decoded and before the next, the point at which the
        // writer's models must have it as well.
        if (m.block_first_ns < 0) {
            m.block_first_ns = time_ns;
        }
        Entry entry;
        if (!decode_fields(d, entry, kind)) {
            fail(d.reason);
            return false;
        }
        (entry.is_mark ? entry.mark.time_ns : entry.event.time_ns) = time_ns;
        // Past its end a block reads as zeros, which can decode as entries without end; the
        // overrun and the count of entries stop that here.
        if (!order_.accept(entry, d.reason) || block_.size() >= most_block_entries || coder.overrun()) {
            fail(d.reason.empty() ? "a block that does not end where its length says" : d.reason);
            return false;
        }
        block_.push_back(std::move(entry));
    }
    // Asked again because the symbols that end a block leave the loop without passing the test
    // above.
    if (coder.overrun()) {
        fail("a block that does not end where its length says");
        return false;
    }
    if (stream_ended_ && at_ != bytes_.size()) {
        fail("bytes after the end of the recording");
        return false;
    }
    return true;
}

ReadStatus Reader::next(Entry& entry) {
    // A loop, since a block may hold no entries and the next one must then be read.
    while (!failed_ && next_in_block_ >= block_.size()) {
        if (stream_ended_) {
            return ReadStatus::finished;
        }
        if (at_ >= bytes_.size() || !read_block()) {
            // A file that stops exactly between two blocks is cut as well: only a stream end makes
            // it finished.
            return failed_ ? ReadStatus::malformed : ReadStatus::cut;
        }
    }
    if (failed_) {
        return ReadStatus::malformed;
    }
    // Moved out, as an entry is given once; the place in the block goes on past it.
    entry = std::move(block_[next_in_block_++]);
    return ReadStatus::entry;
}

}  // namespace platform::packed
