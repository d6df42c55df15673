// The 80 x 60 text grid of 8 x 8 cells.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/internal/font_cp437.h"
#include "platform/internal/screen.h"

namespace platform {
namespace {

constexpr int cell_size = 8;

// A row of a cell: its eight pixels, left to right.
struct CellRow {
    std::uint16_t pixels[cell_size];
};

CellRow cell_row(std::uint8_t bits, std::uint16_t ink, std::uint16_t paper) {
    CellRow row{};
    for (int column = 0; column < cell_size; ++column) {
        // All ones where the font's bit is set, without a branch.
        const auto lit = static_cast<std::uint16_t>(0u - ((bits >> (7 - column)) & 1u));
        row.pixels[column] = static_cast<std::uint16_t>((ink & lit) | (paper & ~lit));
    }
    return row;
}

// Whether the screen already shows the row there: its sixteen bytes as
// two words.
bool row_shows(const std::uint16_t* line, const CellRow& row) {
    std::uint64_t shown[2];
    std::uint64_t wanted[2];
    std::memcpy(shown, line, sizeof shown);
    std::memcpy(wanted, row.pixels, sizeof wanted);
    return shown[0] == wanted[0] && shown[1] == wanted[1];
}

// The cell at the text position; a position off the grid, however far, paints
// only what falls on the screen.
void paint_cell(detail::Screen& s, unsigned char character) {
    const long long cell_left = (static_cast<long long>(s.text_column) - 1) * cell_size;
    const long long cell_top = (static_cast<long long>(s.text_row) - 1) * cell_size;
    if (cell_left <= -cell_size || cell_top <= -cell_size || cell_left >= s.width ||
        cell_top >= s.height) {
        return;
    }
    const int left = static_cast<int>(cell_left);
    const int top = static_cast<int>(cell_top);
    const std::uint16_t ink = detail::to_565(s.foreground);
    const std::uint16_t paper = detail::to_565(s.background);
    for (int row = 0; row < cell_size; ++row) {
        const int y = top + row;
        if (y < 0 || y >= s.height) {
            continue;
        }
        const std::uint8_t bits = detail::font_cp437[character][row];
        std::uint16_t* line = s.pixels.data() + static_cast<std::size_t>(y) * s.width;
        if (left >= 0 && left + cell_size <= s.width &&
            row_shows(line + left, cell_row(bits, ink, paper))) {
            continue;  // the title page prints the same lines on every pass
        }
        int changed_from = s.width;
        int changed_to = 0;
        for (int column = 0; column < cell_size; ++column) {
            const int x = left + column;
            if (x >= 0 && x < s.width) {
                const std::uint16_t pixel = ((bits >> (7 - column)) & 1u) != 0 ? ink : paper;
                if (line[x] != pixel) {
                    changed_from = std::min(changed_from, x);
                    changed_to = x + 1;
                }
                line[x] = pixel;
            }
        }
        if (changed_from < changed_to) {
            // (A cell printed again as it was is no change.)
            detail::mark_columns_changed(s, y, changed_from, changed_to);
        }
    }
}

// One step right or down; a position already at the end of the int range
// stays there, off the grid.
int next_cell(int position) {
    return position < std::numeric_limits<int>::max() ? position + 1 : position;
}

// The last text printed into each band of the screen, where it began and
// in which colours. Printing writes every pixel of its cells whatever they
// were, so a text printed again where and as it was into a band that has
// not changed since would change nothing: the title page's lines, printed
// on every pass, are then not looked at again.
struct PrintedText {
    int column = 0;
    std::uint16_t ink = 0;
    std::uint16_t paper = 0;
    std::string text;
};

std::vector<PrintedText>& printed() {
    static std::vector<PrintedText> the_printed;
    return the_printed;
}

// The band of the cells at the text position; none (-1) off the screen.
int text_band(const detail::Screen& s) {
    const int bands = (s.height + cell_size - 1) / cell_size;
    return s.text_row >= 1 && s.text_row <= bands ? s.text_row - 1 : -1;
}

bool band_as_printed(const detail::Screen& s, int band) {
    const auto b = static_cast<std::size_t>(band);
    return ((s.bands_as_printed[b / 64] >> (b % 64)) & 1u) != 0;
}

// Character by character, in place: a call into the C library's compare is
// a cold page of its own on the title page's pass.
bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool printed_there_already(const detail::Screen& s, int band, std::string_view text) {
    if (!band_as_printed(s, band) || static_cast<std::size_t>(band) >= printed().size()) {
        return false;
    }
    const PrintedText& last = printed()[static_cast<std::size_t>(band)];
    return last.column == s.text_column && last.ink == detail::to_565(s.foreground) &&
           last.paper == detail::to_565(s.background) && same_text(last.text, text);
}

void remember_printed(detail::Screen& s, int band, int column, std::string_view text) {
    std::vector<PrintedText>& all = printed();
    const auto b = static_cast<std::size_t>(band);
    if (all.size() <= b) {
        all.resize(b + 1);
    }
    PrintedText& last = all[b];
    last.column = column;
    last.ink = detail::to_565(s.foreground);
    last.paper = detail::to_565(s.background);
    last.text.assign(text);  // into the room the band's text had
    s.bands_as_printed[b / 64] |= std::uint64_t{1} << (b % 64);
}

}  // namespace

void set_text_position(int row, int column) {
    detail::Screen& s = detail::screen();
    s.text_row = row;
    s.text_column = column;
}

void print_text(std::string_view text, bool new_line) {
    detail::Screen& s = detail::screen();
    if (!s.open) {
        return;
    }
    const int band = text_band(s);
    if (band >= 0 && printed_there_already(s, band, text)) {
        // As many steps right as there are characters.
        const long long steps = static_cast<long long>(std::min<std::size_t>(text.size(), 1u << 31));
        s.text_column = static_cast<int>(
            std::min<long long>(s.text_column + steps, std::numeric_limits<int>::max()));
    } else {
        const int column = s.text_column;
        for (const char character : text) {
            paint_cell(s, static_cast<unsigned char>(character));
            s.text_column = next_cell(s.text_column);
        }
        if (band >= 0) {
            remember_printed(s, band, column, text);
        }
    }
    if (new_line) {
        s.text_row = next_cell(s.text_row);
        s.text_column = 1;
    }
}

void print_number(std::int8_t value, bool new_line) {
    char digits[8];
    const int length = std::snprintf(digits, sizeof digits, value < 0 ? "%d" : " %d", value);
    print_text(std::string_view(digits, static_cast<std::size_t>(length)), new_line);
}

}  // namespace platform
