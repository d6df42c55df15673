/*
 * Turns the state of a frame into one line of trace text. copy_frame takes what the line needs out
 * of the live game, and write_trace_line later works from that copy alone, so it can run on
 * another thread. The fields gather in a buffer on the stack; the chasers' positions go in only as
 * a hash.
 */
#include "trace.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace replay {
namespace {

constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnv_prime = 0x100000001b3ULL;

// Hashes the float's bits, not its value, so 0.0 and -0.0 differ. The shifts take the low byte
// first on any host, and the unsigned product wraps modulo 2^64, as FNV needs.
std::uint64_t add_word(std::uint64_t hash, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    hash = (hash ^ (bits & 0xFFu)) * fnv_prime;
    hash = (hash ^ ((bits >> 8) & 0xFFu)) * fnv_prime;
    hash = (hash ^ ((bits >> 16) & 0xFFu)) * fnv_prime;
    return (hash ^ (bits >> 24)) * fnv_prime;
}

// A line built in place; every field fits, so no check is needed past the
// buffer's size.
class Line {
public:
    template <typename Integer>
    void number(Integer value) {
        // to_chars adds no terminating null; it returns the place after the last digit, where the
        // blank goes.
        end_ = std::to_chars(end_, limit(), value).ptr;
        *end_++ = ' ';
    }

    // As printf's "%.9g" writes it. A standard library without floating-point
    // to_chars (Emscripten's) takes printf itself.
    void decimal(float value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
        end_ = std::to_chars(end_, limit(), static_cast<double>(value), std::chars_format::general, 9).ptr;
#else
        const int written = std::snprintf(end_, static_cast<std::size_t>(limit() - end_), "%.9g",
                                          static_cast<double>(value));
        // The count leaves out snprintf's terminating null, which the blank then overwrites.
        end_ += written > 0 ? written : 0;
#endif
        *end_++ = ' ';
    }

    // Cuts to whole microseconds without rounding: 16,666,667 ns gives 16.666. The time must not
    // be negative, or the remainder would yield characters below '0'.
    void milliseconds(std::int64_t ns) {
        end_ = std::to_chars(end_, limit(), ns / 1'000'000).ptr;
        const auto thousandths = static_cast<int>(ns % 1'000'000 / 1'000);
        *end_++ = '.';
        *end_++ = static_cast<char>('0' + thousandths / 100);
        *end_++ = static_cast<char>('0' + thousandths / 10 % 10);
        *end_++ = static_cast<char>('0' + thousandths % 10);
        *end_++ = ' ';
    }

    // Highest digit first, leading zeros kept. It ends the line, so it must be the last field.
    void hex16(std::uint64_t value) {
        for (int digit = 15; digit >= 0; --digit) {
            *end_++ = "0123456789abcdef"[(value >> (4 * digit)) & 0xFu];
        }
        *end_++ = '\n';
    }

    void write(std::FILE* file) const {
        std::fwrite(text_, 1, static_cast<std::size_t>(end_ - text_), file);
    }

private:
    char* limit() { return text_ + sizeof text_; }

    char text_[512];
    // Points into this object's own text_, so a Line must not be copied.
    char* end_ = text_;
};

}  // namespace

void copy_frame(const TraceCounters& counters, std::int64_t now_ns, const FrameView& view, TraceFrame& frame) {
    frame.counters = counters;
    frame.now_ns = now_ns;
    frame.frame = view.frame;
    frame.mode = view.settings.mode;
    frame.player = view.player;
    frame.run = view.run;
    // Chasers count from 1, so element 0 is skipped: chaser 1 fills places 0 and 1, chaser 300
    // places 598 and 599. All are copied, whatever chaser_count says.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(max_chasers); ++i) {
        frame.chaser_xy[2 * i - 2] = view.chasers[i].x;
        frame.chaser_xy[2 * i - 1] = view.chasers[i].y;
    }
}

// Each step builds on the one before, so two chasers changing places also changes the input order
// and normally the hash.
std::uint64_t hash_chasers(const std::array<float, 2 * max_chasers>& chaser_xy) {
    std::uint64_t hash = fnv_offset;
    for (const float value : chaser_xy) {
        hash = add_word(hash, value);
    }
    return hash;
}

void write_trace_line(const TraceFrame& frame, std::FILE* file) {
    Line line;
    line.number(frame.counters.run);
    line.number(frame.counters.visit);
    line.number(frame.frame);
    line.milliseconds(frame.now_ns);
    line.number(static_cast<unsigned>(frame.mode));
    line.number(frame.counters.mouse_x);
    line.number(frame.counters.mouse_y);
    line.number(frame.counters.buttons);
    line.decimal(frame.player.x);
    line.decimal(frame.player.y);
    line.number(frame.run.chaser_count);
    line.number(static_cast<int>(frame.run.ring_state));
    line.number(frame.run.ring_x);
    line.number(frame.run.ring_y);
    line.number(frame.player.carried);
    line.number(frame.player.banked);
    line.number(frame.player.streak_best);
    line.number(static_cast<int>(frame.run.end_code));
    line.number(static_cast<int>(frame.run.quit_flag));
    line.hex16(hash_chasers(frame.chaser_xy));
    line.write(file);
}

}  // namespace replay
