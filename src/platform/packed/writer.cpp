// Packing: each entry coded against what came before it (models.h), blocks
// closed by the range coder and put behind their lengths.
#include <algorithm>
#include <utility>

#include "platform/internal/packed.h"
#include "platform/packed/header.h"
#include "platform/packed/models.h"

namespace platform::packed {

using script::EventKind;
using script::MarkKind;

// Turns a sequence of entries into packed bytes, with adaptive models and the range coder held
// together in one object. For each entry the kind is coded first, then its time, then the fields
// that kind carries, and the models are updated along the way so that the next entry is coded
// against them. The order of these steps is the format: a reader must take the same steps in the
// same order to stay in step. Coded data stays in the coder until a block or the stream ends, then
// joins the finished bytes behind its length.
struct WriterModels : Models {
    WriterModels() : Models(format_version) {}
    RangeEncoder coder;
};

namespace {

// The answer depends on the models: a mouse event whose buttons equal the last coded ones becomes
// a plain move and carries no buttons. So this must run before code_mouse stores the new buttons.
unsigned kind_of(const Entry& entry, const Models& m) {
    if (entry.is_mark) {
        return entry.mark.kind == MarkKind::check ? kind_check : entry.mark.kind == MarkKind::end ? kind_end
                                                                                                 : kind_block_end;
    }
    switch (entry.event.kind) {
        case EventKind::mouse:
            return entry.event.buttons == m.mouse_buttons ? kind_move : kind_buttons;
        case EventKind::away:
            return kind_away;
        case EventKind::press:
            return kind_press;
        case EventKind::release:
            return kind_release;
        case EventKind::close:
            return kind_close;
        case EventKind::shot:
            break;
    }
    return kind_shot;
}

// The previous kind selects the model, so it is replaced only after the new one is coded.
void code_kind(WriterModels& m, unsigned kind) {
    encode_symbol(m.coder, m.kind[m.last_kind], kind);
    m.last_kind = kind;
}

void code_count(WriterModels& m, unsigned group, unsigned pace, std::int64_t count) {
    encode_number(m.coder, m.steps_model(group, pace), static_cast<std::uint64_t>(count));
    m.steps_class[group] = size_class(static_cast<std::uint64_t>(count));
}

// Whole steps of the virtual clock, in the form the version has for them.
void code_steps(WriterModels& m, unsigned group, std::int64_t steps) {
    if (!m.second()) {
        const unsigned pace = pace_of(steps);
        encode_symbol(m.coder, m.pace[group], pace);
        // No remainder is written in this form, so a pace other than plain_steps must divide the
        // steps exactly.
        code_count(m, group, pace, pace == plain_steps ? steps : steps / paces[pace]);
        return;
    }
    const unsigned form = time_form(steps);
    encode_symbol(m.coder, m.time_form[group], form);
    if (form == plain_steps) {
        code_count(m, group, plain_steps, steps);
        return;
    }
    // Forms below plain_steps are the pace itself; those from with_rest up are the pace plus
    // with_rest, with a remainder to follow.
    const unsigned pace = form < plain_steps ? form : form - with_rest;
    code_count(m, group, pace, steps / paces[pace]);
    if (form >= with_rest) {
        // A form with a rest promises a nonzero one, so it is stored less one; a zero would wrap
        // to a huge number. With a pace of 5, 17 steps go out as count 3 and rest 2, written as 1.
        encode_number(m.coder, m.rest[pace], static_cast<std::uint64_t>(steps % paces[pace] - 1));
    }
}

// A check 250 frames of a run after the last one: one bit, where it may be.
bool code_check_on_time(WriterModels& m, std::int64_t time_ns) {
    std::int64_t on_time_ns = 0;
    if (!m.check_may_be_on_time(on_time_ns)) {
        return false;
    }
    // A time before the models' clock counts as the present, as it does in code_time.
    const bool on_time = std::max(time_ns, m.time_ns) == on_time_ns;
    m.coder.bit(m.check_on_time, on_time ? 1u : 0u);
    // Only the clock moves here; the last step stays, so the next entry is compared with the step
    // before this check. When late or early, the caller codes the time the ordinary way after this
    // bit.
    if (on_time) {
        m.time_ns = on_time_ns;
    }
    return on_time;
}

void code_fraction(WriterModels& m, std::int64_t rest) {
    m.coder.bit(m.exact, rest != 0 ? 1u : 0u);
    if (rest != 0) {
        encode_number(m.coder, m.nanoseconds, static_cast<std::uint64_t>(rest - 1));
    }
}

// A block's end a second after its first entry, or later: one bit and the
// time from then, where it may be.
bool code_block_end_after_second(WriterModels& m, std::int64_t time_ns) {
    std::int64_t from_ns = 0;
    if (!m.block_end_may_follow_second(from_ns)) {
        return false;
    }
    const bool after = time_ns >= from_ns;
    m.coder.bit(m.block_after_second, after ? 1u : 0u);
    if (after) {
        // Measured from from_ns, not from the models' clock.
        const std::int64_t step = time_ns - from_ns;
        encode_number(m.coder, m.block_end_steps, static_cast<std::uint64_t>(step / time_step_ns));
        code_fraction(m, step % time_step_ns);
        m.time_ns = time_ns;
    }
    return after;
}

void code_time(WriterModels& m, unsigned kind, std::int64_t time_ns) {
    if (kind == kind_block_end && code_block_end_after_second(m, time_ns)) {
        return;
    }
    if (kind == kind_check && code_check_on_time(m, time_ns)) {
        return;
    }
    // Time never runs backwards: an earlier time becomes a step of 0.
    const std::int64_t step = time_ns > m.time_ns ? time_ns - m.time_ns : 0;
    // A repeated step costs a single bit: after a step of 10 ms, another entry 10 ms later writes
    // 1 and nothing more.
    const unsigned same = step == m.last_step_ns ? 1u : 0u;
    m.coder.bit(m.same_time[kind][m.last_same], same);
    m.last_same = same;
    if (same == 0) {
        code_steps(m, time_group(kind), step / time_step_ns);
        code_fraction(m, step % time_step_ns);
        m.last_step_ns = step;
    }
    m.time_ns += step;
}

void code_mouse(WriterModels& m, const script::Event& event, unsigned kind) {
    const int move_x = event.x - m.x;
    const int move_y = event.y - m.y;
    // Needs the entry's own time already in m.time_ns, so code_time comes before this.
    const bool following = m.time_ns - m.last_mouse_ns <= following_move_ns;
    m.last_mouse_ns = m.time_ns;
    const std::uint64_t coded_x = zigzag(move_x - guess(m.x_axis, following, m.last_following, m.second()));
    const std::uint64_t coded_y = zigzag(move_y - guess(m.y_axis, following, m.last_following, m.second()));
    encode_number(m.coder, following ? m.move_model(m.move_x, m.x_axis) : m.jump_x, coded_x);
    encode_number(m.coder, following ? m.move_model(m.move_y, m.y_axis) : m.jump_y, coded_y);
    // Learning waits until both axes are coded, and last_following still describes the previous
    // mouse event until then; a reader has no more than that when it makes the same guesses.
    learn(m.x_axis, move_x, following, m.last_following, coded_x);
    learn(m.y_axis, move_y, following, m.last_following, coded_y);
    m.last_following = following;
    m.x = event.x;
    m.y = event.y;
    if (kind == kind_buttons) {
        // The old buttons choose the model, so they are overwritten only afterwards.
        encode_symbol(m.coder, m.buttons[static_cast<std::size_t>(m.mouse_buttons)],
                      static_cast<unsigned>(event.buttons));
        m.mouse_buttons = event.buttons;
    }
}

void code_shot(WriterModels& m, const std::string& file) {
    encode_number(m.coder, m.name_length, file.empty() ? 0 : file.size() - 1);
    for (const char c : file) {
        // The cast keeps bytes above 127 from turning into negative symbols.
        encode_symbol(m.coder, m.name_byte, static_cast<unsigned char>(c));
    }
}

void code_digest(WriterModels& m, std::uint64_t digest, int bits) {
    // Only the low bits of the digest are kept, highest first and unmodelled: with 4 bits, 0xA6
    // gives 0, 1, 1, 0.
    for (int i = bits - 1; i >= 0; --i) {
        m.coder.plain_bit(static_cast<unsigned>(digest >> i & 1u));
    }
}

void code_mark(WriterModels& m, const script::Mark& mark) {
    if (mark.kind == MarkKind::check) {
        // A check exactly check_period frames after the last mark codes as 0, and a miss either
        // way stays a small number.
        encode_number(m.coder, m.check_frames, zigzag(mark.frame - m.last_frame - check_period));
        code_digest(m, mark.digest, check_digest_bits);
    } else {
        encode_number(m.coder, m.end_frames,
                      static_cast<std::uint64_t>(mark.frame > m.last_frame ? mark.frame - m.last_frame : 0));
        code_digest(m, mark.digest, end_digest_bits);
    }
    m.last_frame = mark.frame;
    if (mark.kind == MarkKind::check) {
        m.last_check_ns = m.time_ns;
    }
}

void code_fields(WriterModels& m, const Entry& entry, unsigned kind) {
    switch (kind) {
        case kind_move:
        case kind_buttons:
            code_mouse(m, entry.event, kind);
            break;
        case kind_press:
        case kind_release:
            // The mask keeps the symbol within 0 to 127.
            encode_symbol(m.coder, kind == kind_press ? m.press_key : m.release_key,
                          static_cast<unsigned>(entry.event.scan_code) & 0x7Fu);
            break;
        case kind_shot:
            code_shot(m, entry.event.file);
            break;
        case kind_check:
        case kind_end:
            code_mark(m, entry.mark);
            break;
        default:
            break;
    }
}

}  // namespace

Writer::Writer(const Header& header) : models_(std::make_unique<WriterModels>()), bytes_(header_bytes(header)) {}

// Defined here because destroying the models needs WriterModels to be a complete type.
Writer::~Writer() = default;

void Writer::add(const Entry& entry) {
    WriterModels& m = *models_;
    const unsigned kind = kind_of(entry, m);
    if (kind == kind_block_end) {
        end_block(entry.mark.time_ns);  // a cut: the block ends there, the stream with it
        return;
    }
    code_kind(m, kind);
    // Must precede code_fields, which reads the clock this moves.
    code_time(m, kind, entry.time_ns());
    // Negative means the block has no entry yet.
    if (m.block_first_ns < 0) {
        m.block_first_ns = m.time_ns;
    }
    code_fields(m, entry, kind);
    ++pending_;
}

void Writer::code_end(unsigned kind, std::int64_t time_ns) {
    WriterModels& m = *models_;
    code_kind(m, kind);
    // The end of the stream carries no time, so the one passed is ignored.
    if (kind == kind_block_end) {
        code_time(m, kind, time_ns);
    }
    m.block_first_ns = -1;
    std::vector<std::uint8_t> block;
    m.coder.finish_block(block);
    put_number(bytes_, block.size());
    bytes_.insert(bytes_.end(), block.begin(), block.end());
    pending_ = 0;
}

void Writer::end_block(std::int64_t time_ns) { code_end(kind_block_end, time_ns); }

void Writer::end_stream() { code_end(kind_stream_end, 0); }

// Counts only the open block, not closed ones waiting in bytes_.
std::size_t Writer::pending_bytes() const { return models_->coder.size(); }

// Hands over the header, on the first call, and closed blocks; entries of an open block come only
// after its end.
std::vector<std::uint8_t> Writer::take_bytes() { return std::exchange(bytes_, {}); }

}  // namespace platform::packed
