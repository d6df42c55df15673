#!/usr/bin/env python3
"""Draws the loopchase icon and writes it as PNG files, one per size.

The picture is a 32 x 32 patch of the play field at the game's own scale: the
marker (the five-pixel plus), a few chasers (single pixels, the newest one
white) closing in on it, the ring (a radius-7 outline) and an arc of the
arena's green edge, on the black of the screen, on a tile with rounded
corners. The arena's edge is bent more tightly than the real one (radius 240
would be a straight line across 32 pixels) so that it reads as the edge of a
circle. Circles are drawn with the same integer midpoint walk as the game.

Sizes that are a multiple of 32 are the patch enlarged pixel by pixel; the
others are enlarged to a common multiple and then averaged down, so every
size shows the same picture. Only the standard library is used (zlib for the
PNG data), and the output is the same byte for byte on every run.

Usage: tools/make_icon.py [OUTPUT_DIR]
  writes OUTPUT_DIR/<N>x<N>/loopchase.png for each size
  (default: packaging/icons beside this tool's folder).
"""
import math
import os
import struct
import sys
import zlib

GRID = 32
SIZES = (32, 48, 64, 128, 256)

BLACK = 0x000000
MARKER = 0xA0BEFA
RING = 0xE1E196
NEWEST_CHASER = 0xFFFFFF
ARENA = 0x00E600  # the arena's green is drawn between 200 and 254; 230 here

ARENA_CENTRE = (2, 34)
ARENA_RADIUS = 36
RING_CENTRE = (10, 11)
RING_RADIUS = 7
MARKER_CENTRE = (19, 20)
# Chasers as (x, y, green): their colour is 0xCD, green, 0xCD as in the game.
CHASERS = ((23, 24, 150), (18, 26, 235), (26, 20, 190), (22, 28, 210), (27, 26, 170), (14, 27, 200))
NEWEST = (25, 23)
CORNER_RADIUS = 4.0  # in pixels of the patch


def circle_outline(cx, cy, r):
    """The pixels of a circle outline, by the game's integer midpoint walk."""
    points = set()
    x, y, decision = r, 0, 1 - r
    while y <= x:
        for dx, dy in ((x, y), (-x, y), (x, -y), (-x, -y), (y, x), (-y, x), (y, -x), (-y, -x)):
            points.add((cx + dx, cy + dy))
        y += 1
        if decision < 0:
            decision += 2 * y + 1
        else:
            x -= 1
            decision += 2 * (y - x) + 1
    return points


def draw_scene():
    """The patch: a GRID x GRID list of rows of 0xRRGGBB values."""
    pixels = [[BLACK] * GRID for _ in range(GRID)]

    def put(x, y, colour):
        if 0 <= x < GRID and 0 <= y < GRID:
            pixels[y][x] = colour

    for x, y in circle_outline(*ARENA_CENTRE, ARENA_RADIUS):
        put(x, y, ARENA)
    for x, y in circle_outline(*RING_CENTRE, RING_RADIUS):
        put(x, y, RING)
    for x, y, green in CHASERS:
        put(x, y, 0xCD00CD | green << 8)
    put(*NEWEST, NEWEST_CHASER)
    mx, my = MARKER_CENTRE
    for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
        put(mx + dx, my + dy, MARKER)
    return pixels


def tile_coverage(px, py, size):
    """How much of icon pixel (px, py) lies on the rounded tile, 0 to 1."""
    radius = CORNER_RADIUS * size / GRID
    steps = 4
    inside = 0
    for sy in range(steps):
        for sx in range(steps):
            x = px + (sx + 0.5) / steps
            y = py + (sy + 0.5) / steps
            nearest_x = min(max(x, radius), size - radius)
            nearest_y = min(max(y, radius), size - radius)
            if math.hypot(x - nearest_x, y - nearest_y) <= radius:
                inside += 1
    return inside / (steps * steps)


def render(scene, size):
    """The icon of one size as rows of RGBA bytes."""
    fine = size * GRID // math.gcd(size, GRID)  # a common multiple of both
    scale = fine // GRID
    shrink = fine // size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            totals = [0, 0, 0]
            for fy in range(py * shrink, (py + 1) * shrink):
                for fx in range(px * shrink, (px + 1) * shrink):
                    colour = scene[fy // scale][fx // scale]
                    totals[0] += colour >> 16 & 0xFF
                    totals[1] += colour >> 8 & 0xFF
                    totals[2] += colour & 0xFF
            count = shrink * shrink
            row += bytes((total + count // 2) // count for total in totals)
            row.append(round(255 * tile_coverage(px, py, size)))
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows, size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) > 2:
        sys.exit("usage: tools/make_icon.py [OUTPUT_DIR]")
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) == 2 else os.path.join(here, "..", "packaging", "icons")
    scene = draw_scene()
    for size in SIZES:
        folder = os.path.join(out_dir, f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "loopchase.png"), "wb") as out:
            out.write(encode_png(render(scene, size), size))


if __name__ == "__main__":
    main()
