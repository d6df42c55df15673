"""What the screens show and the record files keep: texts, tally circles and
the lines of a new record on the results screen, the thumbnail picture worked
from it, high.dat, and the title page with its thumbnails."""

import struct

from replay_support import (
    BEST_TALLY_COLOUR, ESCAPE_COLOUR, TALLY_COLOUR, circle_extremes, file_bytes, paint_text, tally_centre,
    text_differences, thumbnail_block, thumbnail_header, thumbnail_pixel_bytes, to_565)


# Text cells that the results screen prints after the capture of a new record.
RECORD_LINES = [(10, 1, "saving.."), (11, 1, "press button to continue")]


def check_text(c, picture, glyphs, row, column, text, colour, what):
    wrong = text_differences(picture, glyphs, row, column, text, colour)
    c.check(not wrong, f"{what}: {len(wrong)} pixels of {text!r} at row {row}, column {column} "
                       f"are not as printed in {colour:06X} (first {wrong[:3]})")


def in_record_lines(x, y):
    return any(top <= y < top + 8 and 0 <= x < 8 * len(text)
               for top, text in ((8 * (row - 1), text) for row, _, text in RECORD_LINES))


def check_tallies(c, picture, banked, streak_best, record_lines, what):
    """The tally circles of an escape: 1..banked in the current-streak colour,
    the rest up to streak_best in the best-streak colour, none after."""
    for i in range(1, max(banked, streak_best) + 2):
        cx, cy = tally_centre(i)
        colour = TALLY_COLOUR if i <= banked else BEST_TALLY_COLOUR if i <= streak_best else None
        for px, py in circle_extremes(cx, cy, 5):
            if py >= picture.height or (record_lines and in_record_lines(px, py)):
                continue
            if colour is None:
                c.check(not picture.shows(px, py, to_565(TALLY_COLOUR)) and
                        not picture.shows(px, py, to_565(BEST_TALLY_COLOUR)),
                        f"{what}: a tally circle {i} at ({cx},{cy}) beyond {streak_best}")
            else:
                c.check(picture.shows(px, py, to_565(colour)),
                        f"{what}: tally circle {i} at ({cx},{cy}): pixel ({px},{py}) is {picture.at(px, py)}, "
                        f"not {colour:06X}")


def check_escape_screen(c, picture, glyphs, banked, streak_best, new_record, what):
    check_text(c, picture, glyphs, 9, 36, "ESCAPE!", ESCAPE_COLOUR, what)
    check_tallies(c, picture, banked, streak_best, new_record, what)
    check_record_lines(c, picture, glyphs, new_record, what)


def check_record_lines(c, picture, glyphs, printed, what):
    if printed:
        for row, column, text in RECORD_LINES:
            check_text(c, picture, glyphs, row, column, text, TALLY_COLOUR, what)
    else:
        painted = [(x, y) for y in range(72, 88) for x in range(0, 192)
                   if picture.shows(x, y, to_565(TALLY_COLOUR))]
        c.check(not painted, f"{what}: the lines of a new record are printed (pixels {painted[:3]})")


# Thumbnail pixels of a block of k pixels in the tally colour 0xE1E196 and
# 4 - k black ones. The tally colour is (28, 56, 18) in 5-6-5 and reads back
# widened as (231, 227, 148): red 28 x 8 + 28 / 4, green 56 x 4 + 56 / 16,
# blue 18 x 8 + 18 / 4. A quarter of the channel sums, to the nearest integer
# with halves to even, then cut to 5-6-5:
#   k = 1: 57.75, 56.75, 37     -> 58, 57, 37    -> (7, 14, 4)
#   k = 2: 115.5, 113.5, 74     -> 116, 114, 74  -> (14, 28, 9)
#   k = 3: 173.25, 170.25, 111  -> 173, 170, 111 -> (21, 42, 13)
# Four pixels of one colour give that colour back (the quarter of four equal
# widened values is the value, whose top bits are the 5-6-5 ones).
TALLY_AND_BLACK_BLOCKS = {1: 7 << 11 | 14 << 5 | 4, 2: 14 << 11 | 28 << 5 | 9, 3: 21 << 11 | 42 << 5 | 13}


def block_colour(shot, block):
    """The thumbnail pixel that a block of the shot gives by the values above,
    or None for a block of other colours (or of an ambiguous green)."""
    levels = [shot.levels(x, y) for x, y in block]
    if all(len(options) == 1 and options == levels[0] for options in levels):
        return levels[0][0]
    tally = sum(shot.shows(x, y, to_565(TALLY_COLOUR)) for x, y in block)
    black = sum(shot.is_black(x, y) for x, y in block)
    if tally + black == 4 and tally in TALLY_AND_BLACK_BLOCKS:
        return TALLY_AND_BLACK_BLOCKS[tally]
    return None


def check_record_picture(c, data, results_shot, what):
    """The thumbnail picture file against the results screen it was taken
    from: its headers, its row 0 left black, and every pixel whose block of
    the screen is of one colour, or of the tally colour and black. The two
    record lines are printed after the capture, so the blocks under them are
    left out (a shot that shows the lines cannot tell what was there)."""
    c.equal(len(data), 57654, f"{what}: size")
    c.equal(data[:54], thumbnail_header(), f"{what}: headers")
    c.check(all(thumbnail_pixel_bytes(data, u, 0) == (0, 0, 0) for u in range(160)),
            f"{what}: row 0 is not black")
    wrong = []
    checked = {"one colour": 0, "tally and black": 0}
    for v in range(1, 120):
        for u in range(160):
            block = thumbnail_block(u, v)
            if any(in_record_lines(x, y) for x, y in block):
                continue
            expected = block_colour(results_shot, block)
            if expected is None:
                continue
            uniform = len({results_shot.at(x, y) for x, y in block}) == 1
            checked["one colour" if uniform else "tally and black"] += 1
            if thumbnail_pixel_bytes(data, u, v) != file_bytes(expected):
                wrong.append((u, v))
    c.check(not wrong, f"{what}: {len(wrong)} thumbnail pixels differ from their blocks of the results "
                       f"screen (first {wrong[:4]})")
    for kind, count in checked.items():
        c.check(count > 0, f"{what}: no block of {kind} to check")


def record_file(values):
    """high.dat as the game leaves it after writing {offset: value}."""
    end = max(values) + 4
    data = bytearray(end)
    for offset, value in values.items():
        data[offset:offset + 4] = struct.pack("<i", value)
    return bytes(data)


def title_page(glyphs, mode_name, pointer):
    """The title page as it is drawn before its thumbnails (5-6-5 rows),
    with the cursor marker at `pointer`."""
    page = [[0] * 640 for _ in range(480)]
    red = to_565(0xFF0000)
    for x in range(1, 640):
        page[30][x] = page[50][x] = red
    for y in range(30, 51):
        page[y][1] = page[y][639] = red
    for x in range(640):
        page[168][x] = to_565(0x00FA00)
    paint_text(page, glyphs, 1, 30, "loopchase", 0xA0BEFA)
    paint_text(page, glyphs, 2, 14, "collect and escape with as many rings as possible", 0x96FA96)
    paint_text(page, glyphs, 3, 28, "GAME MODE:", 0xE1E196)
    paint_text(page, glyphs, 3, 38, mode_name.ljust(32, "\0"), 0xE1E196)
    paint_text(page, glyphs, 5, 14, "use the mouse buttons inside the box to change game mode", 0x969696)
    paint_text(page, glyphs, 33, 28, "start", 0xFFFFFF)
    paint_text(page, glyphs, 36, 21, "left mouse button to continue, rmb for splashscreen", 0xC89696)
    paint_text(page, glyphs, 17, 20, "press 1 for cursor", 0xC89696)
    px, py = pointer
    for mx, my in ((px - 3, py), (px + 3, py), (px, py - 3), (px, py + 3)):
        page[my][mx] = to_565(0xFFFFFF)
    return page


THUMBNAIL_LEFT = (0, 213, 427)


def compare_title(title, page, thumbnail_files):
    """Pixels of a title shot that differ from the page with the thumbnails
    combined in (each the bytes of a picture file, or None for black)."""
    wrong = []
    for y in range(480):
        for x in range(640):
            index = next((i for i, left in enumerate(THUMBNAIL_LEFT) if left <= x < left + 160), None)
            if 320 <= y < 440 and index is not None and thumbnail_files[index] is not None:
                # Black page XOR thumbnail: the thumbnail's own pixel.
                ok = title.at(x, y) == thumbnail_pixel_bytes(thumbnail_files[index], x - THUMBNAIL_LEFT[index],
                                                             y - 320)
            else:
                ok = title.shows(x, y, page[y][x])
            if not ok:
                wrong.append((x, y))
    return wrong
