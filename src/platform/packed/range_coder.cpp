// The range coder: the encoder keeps the low end of its interval with one
// byte held back (and a count of 0xFF bytes behind it) until a carry can no
// longer reach them.
#include "platform/internal/range_coder.h"

namespace platform::packed {
namespace {

constexpr int model_bits = 11;
constexpr std::uint32_t model_one = 1u << model_bits;
constexpr std::uint8_t adapt_shift = 5;
constexpr std::uint32_t top = 1u << 24;

}  // namespace

void RangeEncoder::shift_low() {
    if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
        const auto carry = static_cast<std::uint8_t>(low_ >> 32);
        std::uint8_t held = cache_;
        do {
            // The coder's first byte is always 0 (the code is below 1): not written.
            if (!first_byte_) {
                bytes_.push_back(static_cast<std::uint8_t>(held + carry));
            }
            first_byte_ = false;
            held = 0xFF;
        } while (--cache_size_ != 0);
        cache_ = static_cast<std::uint8_t>(low_ >> 24);
    }
    ++cache_size_;
    low_ = (low_ & 0x00FFFFFFu) << 8;
}

void RangeEncoder::normalise() {
    while (range_ < top) {
        range_ <<= 8;
        shift_low();
    }
}

void BitModel::learn(unsigned bit) {
    const int shift = seen < adapt_shift ? seen + 1 : adapt_shift;
    if (bit == 0) {
        zero = static_cast<std::uint16_t>(zero + ((model_one - zero) >> shift));
    } else {
        zero = static_cast<std::uint16_t>(zero - (zero >> shift));
    }
    if (seen < adapt_shift) {
        ++seen;
    }
}

void RangeEncoder::bit(BitModel& model, unsigned bit) {
    const std::uint32_t bound = (range_ >> model_bits) * model.zero;
    if (bit == 0) {
        range_ = bound;
    } else {
        low_ += bound;
        range_ -= bound;
    }
    model.learn(bit);
    normalise();
}

void RangeEncoder::plain_bit(unsigned bit) {
    range_ >>= 1;
    if (bit != 0) {
        low_ += range_;
    }
    normalise();
}

// The shortest ending: of the values inside the interval, the one with the
// most zero bytes at its end, which the decoder reads past the block's end
// as zeros; up to four of those zeros are then left out. The decoder reads
// one byte more than the encoder writes (the last held byte, always 0), so
// that it looks at most five bytes past a block's end.
void RangeEncoder::finish_block(std::vector<std::uint8_t>& block) {
    for (int zero_bits = 32; zero_bits > 0; zero_bits -= 8) {
        const std::uint64_t mask = (std::uint64_t{1} << zero_bits) - 1;
        const std::uint64_t value = (low_ + mask) & ~mask;
        if (value < low_ + range_) {
            low_ = value;
            break;
        }
    }
    for (int i = 0; i < 5; ++i) {
        shift_low();
    }
    for (int i = 0; i < 4 && !bytes_.empty() && bytes_.back() == 0; ++i) {
        bytes_.pop_back();
    }
    block = std::move(bytes_);
    *this = RangeEncoder{};
}

RangeDecoder::RangeDecoder(std::span<const std::uint8_t> block) : block_(block) {
    for (int i = 0; i < 4; ++i) {
        code_ = code_ << 8 | next_byte();
    }
    broken_ = code_ == range_;
}

std::uint8_t RangeDecoder::next_byte() {
    if (at_ < block_.size()) {
        return block_[at_++];
    }
    ++overrun_;
    return 0;
}

void RangeDecoder::normalise() {
    while (range_ < top) {
        range_ <<= 8;
        code_ = code_ << 8 | next_byte();
    }
}

unsigned RangeDecoder::bit(BitModel& model) {
    const std::uint32_t bound = (range_ >> model_bits) * model.zero;
    unsigned bit = 0;
    if (code_ < bound) {
        range_ = bound;
    } else {
        code_ -= bound;
        range_ -= bound;
        bit = 1;
    }
    model.learn(bit);
    normalise();
    return bit;
}

unsigned RangeDecoder::plain_bit() {
    range_ >>= 1;
    unsigned bit = 0;
    if (code_ >= range_) {
        code_ -= range_;
        bit = 1;
    }
    normalise();
    return bit;
}

void encode_number(RangeEncoder& coder, NumberModel& model, std::uint64_t value) {
    const std::uint64_t shifted = (value < largest_number ? value : largest_number) + 1;
    const int count = std::bit_width(shifted);  // 1..63
    for (int i = 1; i < count; ++i) {
        coder.bit(model.length[static_cast<std::size_t>(i)], 1);
    }
    coder.bit(model.length[static_cast<std::size_t>(count)], 0);
    BitModel* const places = model.places.data() + first_place(count);
    for (int i = count - 2; i >= 0; --i) {
        coder.bit(places[i], static_cast<unsigned>(shifted >> i & 1u));
    }
}

bool decode_number(RangeDecoder& coder, NumberModel& model, std::uint64_t& value) {
    int count = 1;
    while (coder.bit(model.length[static_cast<std::size_t>(count)]) == 1) {
        if (++count > longest_number_bits) {
            return false;
        }
    }
    BitModel* const places = model.places.data() + first_place(count);
    std::uint64_t shifted = 1;
    for (int i = count - 2; i >= 0; --i) {
        shifted = shifted << 1 | coder.bit(places[i]);
    }
    value = shifted - 1;
    return true;
}

}  // namespace platform::packed
