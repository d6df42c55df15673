#!/usr/bin/env python3
"""Writes the seed corpus of the BMP loader's fuzz target: a tiny picture of
every variant the loader accepts, and a few broken files next to them.

    python3 tests/fuzz/make_bmp_seeds.py [OUTPUT_DIRECTORY]

The default output is corpus/bmp beside this script. The files are made the
same on every run. The test suite of the pictures reads the corpus by name:
"broken_*" must be refused, "crash_*" (inputs that once crashed the loader,
added by hand) need only be handled safely, and every other file must load."""

import os
import struct
import sys

WIDTH, HEIGHT = 5, 3  # odd, so that every depth pads its rows


def colour(x, y):
    """8-bit red, green, blue of a pixel of the seed pictures."""
    return ((x * 61) & 0xFF, (y * 97 + x * 13) & 0xFF, ((x + y) * 45) & 0xFF)


def pack_row(codes, bits):
    out = bytearray()
    if bits < 8:
        per_byte = 8 // bits
        for start in range(0, len(codes), per_byte):
            byte = 0
            for i, code in enumerate(codes[start:start + per_byte]):
                byte |= code << (8 - bits * (i + 1))
            out.append(byte)
    else:
        for code in codes:
            out += code.to_bytes(bits // 8, "little")
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def bmp(header_size=40, bits=24, compression=0, masks=(), palette=(), top_down=False,
        code=None, width=WIDTH, height=HEIGHT):
    """A whole file; `code(x, y)` gives a pixel's index or packed value."""
    if header_size == 12:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        header = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height,
                             1, bits, compression, 0, 2834, 2834, len(palette), 0)
        header += b"".join(struct.pack("<I", m) for m in masks)
        header = header.ljust(max(header_size, len(header)), b"\0")
    entry = "<BBB" if header_size == 12 else "<BBBx"
    table = b"".join(struct.pack(entry, b, g, r) for r, g, b in palette)
    order = range(height) if top_down else range(height - 1, -1, -1)
    rows = b"".join(pack_row([code(x, y) for x in range(width)], bits) for y in order)
    offset = 14 + len(header) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + header + table + rows


def rgb24(x, y):
    r, g, b = colour(x, y)
    return (r << 16) | (g << 8) | b


def rgb555(x, y):
    r, g, b = colour(x, y)
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)


def rgb565(x, y):
    r, g, b = colour(x, y)
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def rgb_10_10_10(x, y):
    r, g, b = colour(x, y)
    return (r << 22) | (g << 12) | (b << 2)


def index_of(count):
    return lambda x, y: (x + 2 * y) % count


def grey_palette(count):
    return [(i * 255 // max(count - 1, 1),) * 3 for i in range(count)]


RGB_MASKS = (0xFF0000, 0xFF00, 0xFF)
MASKS_565 = (0xF800, 0x07E0, 0x001F)


def accepted():
    yield "24_bottom_up", bmp(code=rgb24)
    yield "24_top_down", bmp(code=rgb24, top_down=True)
    yield "24_core", bmp(header_size=12, code=rgb24)
    yield "24_v4", bmp(header_size=108, code=rgb24)
    yield "24_v5", bmp(header_size=124, code=rgb24)
    yield "24_thumbnail_form", bmp(code=rgb24, width=8, height=6)
    yield "32_default", bmp(bits=32, code=rgb24)
    yield "32_bitfields", bmp(bits=32, compression=3, masks=(0x3FF00000, 0xFFC00, 0x3FF),
                              code=rgb_10_10_10)
    yield "32_alphabitfields", bmp(bits=32, compression=6, masks=RGB_MASKS + (0xFF000000,),
                                   code=rgb24)
    yield "32_v5_bitfields_top_down", bmp(header_size=124, bits=32, compression=3,
                                          masks=(0xFF, 0xFF00, 0xFF0000, 0), top_down=True,
                                          code=rgb24)
    yield "16_default", bmp(bits=16, code=rgb555)
    yield "16_bitfields", bmp(bits=16, compression=3, masks=MASKS_565, code=rgb565)
    yield "16_v2_bitfields", bmp(header_size=52, bits=16, compression=3, masks=MASKS_565,
                                 code=rgb565)
    yield "16_v3_bitfields", bmp(header_size=56, bits=16, compression=3, masks=MASKS_565 + (0,),
                                 code=rgb565)
    yield "16_v4_444", bmp(header_size=108, bits=16, compression=3,
                           masks=(0xF00, 0xF0, 0xF, 0xF000), code=lambda x, y: rgb565(x, y) & 0xFFF)
    yield "8_palette", bmp(bits=8, palette=grey_palette(7), code=index_of(7))
    yield "8_core", bmp(header_size=12, bits=8, palette=grey_palette(256), code=index_of(256))
    yield "4_palette", bmp(bits=4, palette=grey_palette(16), code=index_of(16))
    yield "4_core", bmp(header_size=12, bits=4, palette=grey_palette(16), code=index_of(16))
    yield "1_palette", bmp(bits=1, palette=grey_palette(2), code=index_of(2), width=11)
    yield "1_core", bmp(header_size=12, bits=1, palette=grey_palette(2), code=index_of(2))


def broken():
    good = bmp(code=rgb24)
    yield "broken_truncated", good[:len(good) - 5]
    yield "broken_offset_beyond_end", good[:10] + struct.pack("<I", 0xFFFFFFF0) + good[14:]
    yield "broken_huge_width", good[:18] + struct.pack("<i", 0x7FFFFFFF) + good[22:]
    yield "broken_height_int_min", good[:22] + struct.pack("<i", -2**31) + good[26:]
    yield "broken_rle8", bmp(bits=8, compression=1, palette=grey_palette(4), code=index_of(4))
    yield "odd_index_beyond_table", bmp(bits=8, palette=grey_palette(2), code=index_of(9))
    yield "odd_zero_masks", bmp(bits=32, compression=3, masks=(0, 0, 0), code=rgb24)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "bmp")
    os.makedirs(target, exist_ok=True)
    for name, content in list(accepted()) + list(broken()):
        with open(os.path.join(target, name + ".bmp"), "wb") as out:
            out.write(content)


if __name__ == "__main__":
    main()
