#include "records/record_capture.h"

#include "model/numbers.h"
#include "platform/platform.h"
#include "records/record_file.h"

namespace records {
namespace {

constexpr std::int32_t block_step = 2;
constexpr double average_factor = 0.25;
constexpr double position_scale = 0.25;
constexpr int saving_wait_ms = 35;

// The stored score of the mode, read again now that the file is locked,
// decides: the new score is written only above it, never over a score that
// could not be read. The picture follows a score that is now on the disk, or
// one that a read-only record file cannot take.
bool store_if_still_best(const RecordFile& file, std::uint8_t mode, std::int32_t score) {
    const StoredScore stored = file.read_score(mode);
    if (!stored.known || score <= stored.value) {
        return false;
    }
    return !file.is_writable() || file.write_score(mode, score);
}

struct ChannelSums {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

// Outside the screen Read pixel gives -1, which adds 255 to every sum.
void add_block(ChannelSums& sums, std::int32_t x, std::int32_t y) {
    for (std::int32_t dy = 0; dy <= 1; ++dy) {
        for (std::int32_t dx = 0; dx <= 1; ++dx) {
            const auto colour = static_cast<std::uint32_t>(platform::read_pixel(
                static_cast<float>(x + dx), static_cast<float>(y + dy)));
            sums.red += static_cast<std::int32_t>(colour >> 16 & 0xFFu);
            sums.green += static_cast<std::int32_t>(colour >> 8 & 0xFFu);
            sums.blue += static_cast<std::int32_t>(colour & 0xFFu);
        }
    }
}

// The blocks are visited column of blocks by column of blocks, each from the
// top down, and every block is written one block row below its own (Y is
// advanced first), so a later block replaces an earlier one at the same
// thumbnail pixel and the thumbnail's top row is never written.
void capture_thumbnail(ImageBuffer thumbnail, const ScreenInfo& screen) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    ChannelSums sums;
    do {
        add_block(sums, x, y);
        y += block_step;
        const std::uint32_t red = average_of_block(sums.red);
        const std::uint32_t green = average_of_block(sums.green);
        const std::uint32_t blue = average_of_block(sums.blue);
        sums = ChannelSums{};
        platform::set_pixel(thumbnail, stored_float(x * position_scale),
                            stored_float(y * position_scale),
                            0xFF000000u | red << 16 | green << 8 | blue);
        if (y > screen.height) {
            y = 0;
            x += block_step;
        }
    } while (x <= screen.width);
}

// Another game in the same directory may have saved since this one read the
// scores at start-up: the lock on "high.dat" lasts from the second reading
// until the picture is in place, so that the score and picture on disk come
// from the same game. The thumbnail in memory takes the new picture anyway.
void save_score_and_picture(std::uint8_t mode, const RecordTable& records,
                            const ScreenInfo& screen) {
    const RecordFile file;
    file.lock();
    const bool picture_follows = store_if_still_best(file, mode, records.best[mode]);
    capture_thumbnail(records.thumbnail[mode], screen);
    if (picture_follows) {
        platform::save_image_bmp(thumbnail_file_name(mode).text, records.thumbnail[mode]);
    }
}

}  // namespace

std::uint8_t average_of_block(std::int32_t channel_sum) {
    return static_cast<std::uint8_t>(stored_int(channel_sum * average_factor) & 0xFF);
}

}  // namespace records

void save_record(std::uint8_t mode, const RecordTable& records, const ScreenInfo& screen) {
    if (mode >= mode_count) {
        return;
    }
    records::save_score_and_picture(mode, records, screen);
    platform::print_text("saving..", true);
    platform::wait_interruptible(records::saving_wait_ms);
    platform::print_text("press button to continue", true);
}
