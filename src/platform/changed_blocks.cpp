// The record of what changed in the frame buffer since the back end last
// presented it: the changed blocks of each row and the changed rows; and
// the bands of rows unchanged since text was printed into them.
#include "platform/internal/screen.h"

namespace platform::detail {

void size_changes(Screen& s) {
    s.block_shift = block_shift_for(s.width);
    s.changed_blocks.assign(static_cast<std::size_t>(s.height), 0);
    s.changed_rows.assign((static_cast<std::size_t>(s.height) + 63) / 64, 0);
    const std::size_t bands = (static_cast<std::size_t>(s.height) + (1u << band_shift) - 1) >> band_shift;
    s.bands_as_printed.assign((bands + 63) / 64, 0);
    mark_all_rows_changed(s);
}

void mark_all_rows_changed(Screen& s) {
    if (s.width < 1 || s.height < 1) {
        return;
    }
    const int last_block = (s.width - 1) >> s.block_shift;
    std::fill(s.changed_blocks.begin(), s.changed_blocks.end(), block_mask(0, last_block));
    std::fill(s.changed_rows.begin(), s.changed_rows.end(), ~std::uint64_t{0});
    // No row past the last is ever marked.
    s.changed_rows.back() = block_mask(0, (s.height - 1) % 64);
    s.any_row_changed = true;
    std::fill(s.bands_as_printed.begin(), s.bands_as_printed.end(), 0);
}

// Only the rows marked are cleared: after a frame of a run a few hundred
// of the screen's rows, on the title page a handful.
void mark_no_row_changed(Screen& s) {
    for (std::size_t word = 0; word < s.changed_rows.size(); ++word) {
        for (std::uint64_t rows = s.changed_rows[word]; rows != 0; rows &= rows - 1) {
            s.changed_blocks[word * 64 + static_cast<std::size_t>(std::countr_zero(rows))] = 0;
        }
        s.changed_rows[word] = 0;
    }
    s.any_row_changed = false;
}

}  // namespace platform::detail
