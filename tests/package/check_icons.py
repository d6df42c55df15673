#!/usr/bin/env python3
"""Checks the installed icons of loopchase: the game's look at every size.

Reads ICON_ROOT/<N>x<N>/apps/loopchase.png for each size named and checks,
from the pictures alone, what the icon is meant to show:

- each file is a valid PNG (every chunk's CRC, 8 bits per channel) of its
  folder's size, on a tile whose four corner pixels are transparent, whose
  centre is opaque and whose transparency is the same in all four corners;
- a size that is a multiple of 32 is a 32 x 32 picture enlarged pixel by
  pixel, and that picture holds the play field's things in the game's
  colours: the marker as a five-pixel plus in 0xA0BEFA, single-pixel chasers
  in 0xCD, green 150..249, 0xCD, one white (the newest), the ring as an
  outline in 0xE1E196 of radius 7 (15 pixels across, the same in all eight
  mirror images), an arc of the arena in pure green 200..254 that runs from
  one edge of the picture to another, and black everywhere else;
- the same 32 x 32 picture is used for every such size, and any other size
  has the same average colour (the picture averaged down) and still shows the
  marker's exact colour.

Usage: check_icons.py ICON_ROOT SIZE...
"""
import struct
import sys
import zlib

MARKER = (0xA0, 0xBE, 0xFA)
RING = (0xE1, 0xE1, 0x96)
WHITE = (0xFF, 0xFF, 0xFF)
BLACK = (0, 0, 0)

failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """(width, height, rows of (r, g, b, a) tuples), or None after a failure."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        fail(f"{path}: cannot be read: {error.strerror}")
        return None
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG file")
        return None
    pos, header, idat = 8, None, b""
    while pos + 12 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            fail(f"{path}: bad CRC in chunk {kind!r}")
            return None
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        fail(f"{path}: no IHDR chunk")
        return None
    width, height, depth, colour_type, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour_type)
    if depth != 8 or channels is None or interlace != 0:
        fail(f"{path}: expected 8-bit RGB or RGBA, not interlaced; got depth {depth}, "
             f"colour type {colour_type}, interlace {interlace}")
        return None
    raw = zlib.decompress(idat)
    stride = width * channels
    if len(raw) != height * (stride + 1):
        fail(f"{path}: image data is {len(raw)} bytes, expected {height * (stride + 1)}")
        return None
    rows, previous = [], bytes(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, up_left)) & 0xFF
            elif kind != 0:
                fail(f"{path}: unknown filter {kind} on row {y}")
                return None
        previous = bytes(line)
        pixels = [tuple(line[x * channels:(x + 1) * channels]) for x in range(width)]
        rows.append([p if channels == 4 else p + (255,) for p in pixels])
    return width, height, rows


def check_tile(name, size, rows):
    corners = [rows[0][0], rows[0][size - 1], rows[size - 1][0], rows[size - 1][size - 1]]
    if any(p[3] != 0 for p in corners):
        fail(f"{name}: corner pixels are not transparent: alphas {[p[3] for p in corners]}")
    if rows[size // 2][size // 2][3] != 255:
        fail(f"{name}: the centre is not opaque")
    for y in range(size):
        for x in range(size):
            alphas = {rows[y][x][3], rows[y][size - 1 - x][3], rows[size - 1 - y][x][3]}
            if len(alphas) != 1:
                fail(f"{name}: transparency differs between mirrored pixels of ({x}, {y})")
                return


def block_picture(name, size, rows):
    """The 32 x 32 picture of an icon enlarged pixel by pixel, or None."""
    scale = size // 32
    picture = []
    for gy in range(32):
        line = []
        for gx in range(32):
            colours = {rows[y][x][:3] for y in range(gy * scale, (gy + 1) * scale)
                       for x in range(gx * scale, (gx + 1) * scale)}
            if len(colours) != 1:
                fail(f"{name}: the {scale} x {scale} block of picture pixel ({gx}, {gy}) "
                     f"is not of one colour")
                return None
            line.append(colours.pop())
        picture.append(line)
    return picture


def is_chaser(c):
    return c[0] == 0xCD and c[2] == 0xCD and 150 <= c[1] <= 249


def is_arena(c):
    return c[0] == 0 and c[2] == 0 and 200 <= c[1] <= 254


def neighbours(x, y):
    return [(x + dx, y + dy) for dy in (-1, 0, 1) for dx in (-1, 0, 1)
            if (dx or dy) and 0 <= x + dx < 32 and 0 <= y + dy < 32]


def check_picture(name, picture):
    at = {(x, y): picture[y][x] for y in range(32) for x in range(32)}
    marker = {p for p, c in at.items() if c == MARKER}
    ring = {p for p, c in at.items() if c == RING}
    white = {p for p, c in at.items() if c == WHITE}
    chasers = {p for p, c in at.items() if is_chaser(c)}
    arena = {p for p, c in at.items() if is_arena(c)}
    others = {p for p, c in at.items() if c != BLACK} - marker - ring - white - chasers - arena
    if others:
        fail(f"{name}: pixels in none of the game's colours, e.g. {sorted(others)[:3]}")

    plus_centres = [(x, y) for x, y in marker
                    if marker == {(x, y), (x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)}]
    if not plus_centres:
        fail(f"{name}: the marker's {len(marker)} pixels are not a five-pixel plus: "
             f"{sorted(marker)[:6]}")

    for kind, points in (("newest chaser", white), ("chaser", chasers)):
        for x, y in points:
            if any(at[n] != BLACK for n in neighbours(x, y)):
                fail(f"{name}: the {kind} at ({x}, {y}) is not a single pixel on black")
    if len(white) != 1:
        fail(f"{name}: {len(white)} white pixels; the newest chaser is the one white pixel")
    if len(chasers) < 3:
        fail(f"{name}: {len(chasers)} chasers, expected a few (3 or more)")

    if not ring:
        fail(f"{name}: no ring")
    else:
        xs, ys = [x for x, _ in ring], [y for _, y in ring]
        if max(xs) - min(xs) != 14 or max(ys) - min(ys) != 14:
            fail(f"{name}: the ring is {max(xs) - min(xs) + 1} x {max(ys) - min(ys) + 1} "
                 f"pixels, a radius-7 outline is 15 x 15")
        cx, cy = min(xs) + 7, min(ys) + 7
        if (cx, cy) in ring or any(at.get((cx + dx, cy + dy)) == RING
                                   for dx in range(-4, 5) for dy in range(-4, 5)):
            fail(f"{name}: the ring is filled, not an outline")
        offsets = {(x - cx, y - cy) for x, y in ring}
        mirrors = ({(-dx, dy) for dx, dy in offsets}, {(dx, -dy) for dx, dy in offsets},
                   {(dy, dx) for dx, dy in offsets})
        if any(m != offsets for m in mirrors):
            fail(f"{name}: the ring is not the same in its mirror images")

    if len(arena) < 10:
        fail(f"{name}: {len(arena)} arena pixels, expected an arc across the picture")
    else:
        start = min(arena)
        reached, todo = {start}, [start]
        while todo:
            for n in neighbours(*todo.pop()):
                if n in arena and n not in reached:
                    reached.add(n)
                    todo.append(n)
        if reached != arena:
            fail(f"{name}: the arena's arc is broken into pieces")
        edges = {side for x, y in arena for side, on in
                 (("left", x == 0), ("right", x == 31), ("top", y == 0), ("bottom", y == 31)) if on}
        if len(edges) < 2:
            fail(f"{name}: the arena's arc touches {sorted(edges)}, expected two edges")


def average_colour(rows):
    count = len(rows) * len(rows[0])
    return [sum(p[i] for row in rows for p in row) / count for i in range(3)]


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: check_icons.py ICON_ROOT SIZE...")
    root, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
    pictures, averages, reference = {}, {}, None
    for size in sizes:
        name = f"{size}x{size}/apps/loopchase.png"
        image = read_png(f"{root}/{name}")
        if image is None:
            continue
        width, height, rows = image
        if (width, height) != (size, size):
            fail(f"{name}: {width} x {height} pixels")
            continue
        check_tile(name, size, rows)
        averages[size] = average_colour(rows)
        if size % 32 == 0:
            picture = block_picture(name, size, rows)
            if picture is not None:
                check_picture(name, picture)
                pictures[size] = picture
                reference = reference or picture
        elif not any(p[:3] == MARKER for row in rows for p in row):
            fail(f"{name}: the marker's colour is lost")
    for size, picture in pictures.items():
        if picture != reference:
            fail(f"{size}x{size}: not the same picture as the other sizes")
    if pictures:
        expected = averages[next(iter(pictures))]
        for size, average in averages.items():
            if any(abs(a - e) > 1.0 for a, e in zip(average, expected)):
                fail(f"{size}x{size}: average colour {average}, the picture's is {expected}")
    if not pictures:
        fail("no icon size is a multiple of 32, so the picture could not be checked")
    if failures:
        sys.exit(1)
    print(f"ok   icons {', '.join(map(str, sizes))}: the game's look at every size")


if __name__ == "__main__":
    main()
