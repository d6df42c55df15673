// The packed recording's general compressor: an adaptive binary range
// coder (the carry-propagating kind, 32-bit range, 11-bit probabilities)
// and the small models built on it. It is the project's own so that the
// desktop, the browser page and the replay under Node all carry the same
// few hundred lines and code every stream to the same bytes.
//
// A stream is coded in blocks: each block starts a fresh coder, so that it
// can be written and read by itself, while the models go on learning from
// one block to the next.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::packed {

// The probability, out of 2048, that the next bit is 0, and how many bits it
// has seen: it learns fast from its first few bits (moving half the way,
// then a quarter, ...) and then steadily, a 32nd of the way each bit.
struct BitModel {
    std::uint16_t zero = 1024;
    std::uint8_t seen = 0;
    void learn(unsigned bit);
};
inline constexpr BitModel even_bit{};

class RangeEncoder {
public:
    void bit(BitModel& model, unsigned bit);
    // A bit of even odds, learning nothing.
    void plain_bit(unsigned bit);
    // Ends the block: the bytes written so far read back as every bit coded
    // since the last end, and the coder starts afresh for the next block.
    void finish_block(std::vector<std::uint8_t>& block);
    // Bytes of the block so far.
    std::size_t size() const { return bytes_.size(); }

private:
    void shift_low();
    void normalise();

    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint8_t cache_ = 0;
    std::uint64_t cache_size_ = 1;
    bool first_byte_ = true;
    std::vector<std::uint8_t> bytes_;
};

class RangeDecoder {
public:
    explicit RangeDecoder(std::span<const std::uint8_t> block);
    unsigned bit(BitModel& model);
    unsigned plain_bit();
    // Whether the decoder has read more than the few bytes past the block's
    // end that a coder may look ahead, or met a code no encoder writes.
    bool overrun() const { return overrun_ > look_ahead || broken_; }

private:
    static constexpr std::size_t look_ahead = 5;
    std::uint8_t next_byte();
    void normalise();

    std::span<const std::uint8_t> block_;
    std::size_t at_ = 0;
    std::size_t overrun_ = 0;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    bool broken_ = false;
};

// An unsigned number in an adaptive Elias-gamma form: the count of the
// significant bits of value + 1 in unary, then the bits under the top one,
// each with a model of its own for that count and place. Numbers go up to
// largest_number (2^62 - 1); a larger one is coded as that.
inline constexpr int longest_number_bits = 63;
inline constexpr std::uint64_t largest_number = (std::uint64_t{1} << (longest_number_bits - 1)) - 1;

// The places of every count one after the other: a count of c bits has
// c - 1 places under its top bit, from (c - 1)(c - 2) / 2 on. (A square of
// 64 places for every count would be twice the memory to set up, for
// places no number has.)
inline constexpr std::size_t place_models = longest_number_bits * (longest_number_bits - 1) / 2;
constexpr std::size_t first_place(int count) { return static_cast<std::size_t>((count - 1) * (count - 2) / 2); }

struct NumberModel {
    std::array<BitModel, longest_number_bits + 2> length{};
    std::array<BitModel, place_models> places{};
};

void encode_number(RangeEncoder& coder, NumberModel& model, std::uint64_t value);
// False for a number of more bits than longest_number_bits, which no
// encoder writes.
bool decode_number(RangeDecoder& coder, NumberModel& model, std::uint64_t& value);

// A symbol of `Bits` bits, most significant first, down a tree of models.
template <int Bits>
struct SymbolModel {
    std::array<BitModel, (1u << Bits)> tree{};
};

template <int Bits>
void encode_symbol(RangeEncoder& coder, SymbolModel<Bits>& model, unsigned symbol) {
    unsigned node = 1;
    for (int i = Bits - 1; i >= 0; --i) {
        const unsigned bit = symbol >> i & 1u;
        coder.bit(model.tree[node], bit);
        node = node << 1 | bit;
    }
}

template <int Bits>
unsigned decode_symbol(RangeDecoder& coder, SymbolModel<Bits>& model) {
    unsigned node = 1;
    for (int i = 0; i < Bits; ++i) {
        node = node << 1 | coder.bit(model.tree[node]);
    }
    return node - (1u << Bits);
}

// Signed numbers as unsigned ones: 0, -1, 1, -2, 2, ... as 0, 1, 2, 3, 4, ...
constexpr std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
constexpr std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1u);
}

}  // namespace platform::packed
