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
// until the picture is in place, and the new score is written only above the
// stored one, never over a score that could not be read.
//
// The score and the picture on disk always come from the same game: the
// picture is first put on the disk under a temporary name that carries its
// score, then the score is written, and only then does the picture take its
// place. A fault on the way puts the old score back and drops the picture; a
// game killed on the way leaves the staged picture, which the next game to
// take the lock puts in place if its score is the one stored and removes
// otherwise. A picture that cannot be written means that the score is not
// written either, except where the name holds no picture at all (a
// directory, a link to nothing): there the score stands alone.
void save_score_and_picture(std::uint8_t mode, const RecordTable& records,
                            const ScreenInfo& screen) {
    const RecordFile file;
    const bool locked = file.lock();
    const StoredScore stored = file.read_score(mode);
    settle_picture(file, mode, stored, locked);
    const std::int32_t score = records.best[mode];
    capture_thumbnail(records.thumbnail[mode], screen);
    if (!stored.known || score <= stored.value || !file.is_writable()) {
        return;
    }
    platform::StageOutcome staging = platform::StageOutcome::failed;
    platform::StagedFile picture = platform::stage_image_bmp(
        thumbnail_file_name(mode).text, records.thumbnail[mode], picture_tag(score), staging);
    if (staging == platform::StageOutcome::failed) {
        return;
    }
    if (!file.write_score(mode, score) ||
        (picture.is_staged() && !platform::put_staged_file(picture))) {
        const bool put_back = file.write_score(mode, stored.value);
        (void)put_back;  // when even that fails, nothing more can be done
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
