/*
 * Fixed-point arithmetic on arrays of 32-bit words, least significant word first, with 64-bit
 * intermediates carrying between words. Values start as an integer, a quotient or the tabulated
 * pi/2, are then changed in place or multiplied into a fresh number, and leave as a double through
 * rounds_to, which rounds both ends of the error interval. The two-operand loops run over the
 * words of a and do not look at b.words, so both operands must have the same length or their words
 * would stand for different powers of two.
 */
#include "exact/double_double.h"
#include "exact/wide.h"


#include "exact/tables.h"

namespace exact::detail {
namespace {

constexpr std::uint64_t low_word = 0xFFFFFFFFu;

int top_bit_of_word(std::uint32_t word) {  // word != 0
    int top = 0;
    while ((word >> top) > 1u) {
        ++top;
    }
    return top;
}

// Index of the highest set bit counted from bit 0 of w[0], or -1 for zero; is_zero and nearest
// rely on that -1.
int top_bit(const Wide& a) {
    for (int i = a.words; i >= 0; --i) {
        if (a.w[static_cast<std::size_t>(i)] != 0) {
            return 32 * i + top_bit_of_word(a.w[static_cast<std::size_t>(i)]);
        }
    }
    return -1;
}

bool bit(const Wide& a, int index) {
    return ((a.w[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1u) != 0;
}

// When index is a multiple of 32 the mask below is 0, so the word holding index adds nothing and
// only the lower words count.
bool any_bit_below(const Wide& a, int index) {
    const int word = index / 32;
    for (int i = 0; i < word; ++i) {
        if (a.w[static_cast<std::size_t>(i)] != 0) {
            return true;
        }
    }
    const std::uint32_t below = (std::uint32_t{1} << (index % 32)) - 1u;
    return (a.w[static_cast<std::size_t>(word)] & below) != 0;
}

// Lets bits read past the integer word, where a number continues with zeros.
std::uint64_t word_or_zero(const Wide& a, int i) { return i <= a.words ? a.w[static_cast<std::size_t>(i)] : 0u; }

// Bits first .. first + count - 1 (count <= 54), first >= 0.
std::uint64_t bits(const Wide& a, int first, int count) {
    const int word = first / 32;
    const int offset = first % 32;
    const std::uint64_t low = word_or_zero(a, word) | (word_or_zero(a, word + 1) << 32);
    std::uint64_t out = low >> offset;
    // After the shift only 64 - offset bits are left, as few as 33, so a third word fills the top.
    // With offset 0 nothing is missing, and a shift by 64 would be undefined.
    if (offset != 0) {
        out |= word_or_zero(a, word + 2) << (64 - offset);
    }
    return count >= 64 ? out : out & ((std::uint64_t{1} << count) - 1);
}

void add_units(Wide& a, std::uint32_t units) {
    std::uint64_t carry = units;
    for (int i = 0; i <= a.words && carry != 0; ++i) {
        const std::uint64_t t = a.w[static_cast<std::size_t>(i)] + carry;
        a.w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t & low_word);
        carry = t >> 32;
    }
}

// a - units, or 0 when a is smaller.
Wide less_units(const Wide& a, std::uint32_t units) {
    Wide u = wide_integer(a.words, 0);
    u.w[0] = units;
    Wide out = a;
    bool smaller = false;
    for (int i = a.words; i >= 0; --i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (out.w[k] != u.w[k]) {
            smaller = out.w[k] < u.w[k];
            break;
        }
    }
    if (smaller) {
        return wide_integer(a.words, 0);
    }
    // Reached only when a >= units, as subtract requires; a smaller a would wrap round to a huge
    // number.
    subtract(out, u);
    return out;
}

// The double nearest to a * 2^(exponent - 32 words), positive, no overflow.
double nearest(const Wide& a, int exponent) {
    const int top = top_bit(a);
    if (top < 0) {
        return 0.0;
    }
    const int scale = exponent - 32 * a.words;  // weight of bit 0 is 2^scale
    int cut = top - 52;                         // lowest bit kept
    if (top + scale < -1022) {
        cut = -1074 - scale;  // a subnormal keeps the bits down to 2^-1074
    }
    // With cut - 1 equal to top the value is at least half the smallest subnormal, so it goes on:
    // no bits are kept, and the rounding below decides between 0 and 1.
    if (cut - 1 > top) {
        return 0.0;  // below half the smallest subnormal
    }
    std::uint64_t mantissa = 0;
    if (cut <= 0) {  // every bit fits: nothing to round
        mantissa = bits(a, 0, top + 1) << -cut;
    } else {
        mantissa = bits(a, cut, top - cut + 1);
        // Rounds to nearest, ties to even: the first dropped bit must be set, and then either a
        // lower bit is set too (above half) or the mantissa is odd (an exact tie).
        if (bit(a, cut - 1) && (any_bit_below(a, cut - 1) || (mantissa & 1u) != 0)) {
            ++mantissa;
        }
    }
    int lowest = cut + scale;  // weight of the mantissa's last bit
    if (top + scale < -1022) {
        return from_bits(mantissa);  // a subnormal, or 2^-1022 after a carry
    }
    // Rounding up 53 one bits carries to 2^53, one bit too long; halving it loses nothing, and the
    // exponent grows by one.
    if (mantissa == (std::uint64_t{1} << 53)) {
        mantissa >>= 1;
        ++lowest;
    }
    // The leading bit weighs 2^(lowest + 52). For 1.0 lowest is -52, which gives the biased
    // exponent 1023; the mask then drops the implied leading bit.
    const std::uint64_t biased = static_cast<std::uint64_t>(lowest + 52 + 1023);
    return from_bits((biased << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1)));
}

}  // namespace

Wide wide_integer(int words, std::uint32_t value) {
    Wide a;
    a.words = words;
    a.w[static_cast<std::size_t>(words)] = value;
    return a;
}

Wide wide_half_pi(int words) {
    Wide a = wide_integer(words, 1);
    for (int i = 0; i < words; ++i) {
        // The table holds the fraction from its most significant word down, so entry 0 goes just
        // below the integer word.
        a.w[static_cast<std::size_t>(words - 1 - i)] = tables::half_pi_bits[static_cast<std::size_t>(i)];
    }
    return a;
}

// Long division, one bit at a time. For 1 / 3 the rest goes 1, 2 (bit 0), 4 - 3 = 1 (bit 1) and
// repeats, so each fraction word is 0x55555555. As rest stays below q < 2^62, doubling it cannot
// overflow.
Wide wide_quotient(int words, std::uint64_t p, std::uint64_t q) {
    Wide a = wide_integer(words, static_cast<std::uint32_t>(p / q));
    std::uint64_t rest = p % q;
    for (int i = words - 1; i >= 0; --i) {
        std::uint32_t word = 0;
        for (int b = 0; b < 32; ++b) {
            rest <<= 1;
            word <<= 1;
            if (rest >= q) {
                rest -= q;
                word |= 1u;
            }
        }
        a.w[static_cast<std::size_t>(i)] = word;
    }
    return a;
}

void add(Wide& a, const Wide& b) {
    std::uint64_t carry = 0;
    for (int i = 0; i <= a.words; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const std::uint64_t t = std::uint64_t{a.w[k]} + b.w[k] + carry;
        a.w[k] = static_cast<std::uint32_t>(t & low_word);
        carry = t >> 32;
    }
}

void subtract(Wide& a, const Wide& b) {
    std::uint64_t borrow = 0;
    for (int i = 0; i <= a.words; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const std::uint64_t t = std::uint64_t{a.w[k]} - b.w[k] - borrow;
        a.w[k] = static_cast<std::uint32_t>(t & low_word);
        // A negative difference wraps modulo 2^64 and sets the upper half, while any other fits in
        // 32 bits, so a nonzero upper half means a borrow.
        borrow = (t >> 32) != 0 ? 1 : 0;
    }
}

Wide product(const Wide& a, const Wide& b) {
    const int n = a.words;
    std::array<std::uint32_t, 2 * (max_words + 1)> p{};
    for (int i = 0; i <= n; ++i) {
        std::uint64_t carry = 0;
        const std::uint64_t ai = a.w[static_cast<std::size_t>(i)];
        for (int j = 0; j <= n; ++j) {
            const std::size_t k = static_cast<std::size_t>(i + j);
            // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
            const std::uint64_t t = p[k] + ai * b.w[static_cast<std::size_t>(j)] + carry;
            p[k] = static_cast<std::uint32_t>(t & low_word);
            carry = t >> 32;
        }
        // Earlier rows reached only index i + n, so this word is still unset and can be assigned
        // rather than added to.
        p[static_cast<std::size_t>(i + n + 1)] = static_cast<std::uint32_t>(carry);
    }
    Wide out = wide_integer(n, 0);
    for (int i = 0; i <= n; ++i) {
        // The full product has 2n fraction words; skipping the lowest n puts the binary point back
        // below w[n].
        out.w[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i + n)];
    }
    return out;
}

// Schoolbook division from the top word down. The rest stays below d, so each quotient digit fits
// in 32 bits; d must not be 0.
void divide(Wide& a, std::uint32_t d) {
    std::uint64_t rest = 0;
    for (int i = a.words; i >= 0; --i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const std::uint64_t t = (rest << 32) | a.w[k];
        a.w[k] = static_cast<std::uint32_t>(t / d);
        rest = t % d;
    }
}

void shift_right(Wide& a, int bits_to_shift) {
    const int n = a.words;
    const int word_shift = bits_to_shift / 32;
    const int bit_shift = bits_to_shift % 32;
    // Goes upwards because each word is built from words at or above it, which must not have been
    // overwritten yet.
    for (int i = 0; i <= n; ++i) {
        const int from = i + word_shift;
        std::uint64_t v = from <= n ? a.w[static_cast<std::size_t>(from)] : 0u;
        const std::uint64_t above = from + 1 <= n ? a.w[static_cast<std::size_t>(from + 1)] : 0u;
        v = ((above << 32) | v) >> bit_shift;
        a.w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(v & low_word);
    }
}

void shift_left(Wide& a, int bits_to_shift) {
    const int n = a.words;
    const int word_shift = bits_to_shift / 32;
    const int bit_shift = bits_to_shift % 32;
    // Goes downwards, since the sources lie at or below the target. The upper half of the joined
    // pair is kept, so the top bits of the lower word move in.
    for (int i = n; i >= 0; --i) {
        const int from = i - word_shift;
        const std::uint64_t v = from >= 0 ? a.w[static_cast<std::size_t>(from)] : 0u;
        const std::uint64_t below = from - 1 >= 0 ? a.w[static_cast<std::size_t>(from - 1)] : 0u;
        const std::uint64_t joined = (v << 32) | below;
        a.w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>((joined << bit_shift) >> 32);
    }
}

bool is_zero(const Wide& a) { return top_bit(a) < 0; }

int leading_fraction_zeros(const Wide& a) {
    const int top = top_bit(a);
    const int point = 32 * a.words;
    // For 0.25 in 2 words, point is 64 and top is 62, which gives 1: binary 0.01 has one zero
    // after the point.
    return top >= point ? 0 : point - 1 - top;
}

Wide shortened(const Wide& a, int words) {
    Wide out = wide_integer(words, 0);
    for (int i = 0; i <= words; ++i) {
        // Aligns both numbers at the integer word and drops the low words; words must not exceed
        // a.words, or the index would turn negative.
        out.w[static_cast<std::size_t>(words - i)] = a.w[static_cast<std::size_t>(a.words - i)];
    }
    return out;
}

// Rounding never reverses order, so when both ends give the same double, every value between them
// does too. The result is written even when the answer is false, and then holds only the upper
// end's rounding, so use it only after true.
bool rounds_to(const Wide& a, std::uint32_t err, int exponent, bool negative, double& result) {
    Wide high = a;
    add_units(high, err);
    const double down = nearest(less_units(a, err), exponent);
    const double up = nearest(high, exponent);
    result = negative ? -up : up;
    return down == up;
}

}  // namespace exact::detail
