"""What the whole-game checks share: playing a script, reading the trace and
the pictures, and the game's rules worked out again on their own (the speed
law, the quarter-size capture, the thumbnail picture file, the text cells).

Nothing here calls the game's code: the rules are written from the game's
description, and the glyphs come from the console-font table that
tests/font_reference.py reads out of Debian's Lat15-VGA8 font.
"""

import math
import os
import shutil
import struct
import subprocess
import tempfile

CENTRE_X = 320
CENTRE_Y = 240
ARENA_RADIUS = 240.0
WIDTH = 640
HEIGHT = 480
FRAME_MS = 4.01  # a frame: one mouse reading (0.01 ms) and a 4 ms wait

# Colours, 0xRRGGBB.
BLACK = 0x000000
ESCAPE_COLOUR = 0x96FA96
CAPTURE_COLOUR = 0xC896C8
BEST_TALLY_COLOUR = 0x787832
TALLY_COLOUR = 0xE1E196  # the current-streak tally, the ring, the record lines


class CheckFailed(Exception):
    pass


class Checker:
    """Collects failed checks, so that one run reports every fault it shows."""

    def __init__(self, name):
        self.name = name
        self.failures = []
        self.count = 0

    def check(self, condition, message):
        self.count += 1
        if not condition:
            self.failures.append(message)
        return bool(condition)

    def equal(self, actual, expected, what):
        return self.check(actual == expected, f"{what}: {actual!r}, expected {expected!r}")

    def require(self, condition, message):
        """A check without which the rest of the case makes no sense."""
        if not self.check(condition, message):
            raise CheckFailed(message)


# Playing -------------------------------------------------------------------

class Played:
    def __init__(self, status, stdout, stderr, trace, directory):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.trace = trace
        self.directory = directory

    def path(self, name):
        return os.path.join(self.directory, name)

    def exists(self, name):
        return os.path.exists(self.path(name))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class Sandbox:
    """A temporary directory of its own for one case, removed afterwards."""

    def __enter__(self):
        self.directory = tempfile.mkdtemp(prefix="loopchase-replay-test-")
        return self

    def __exit__(self, *exc):
        if os.environ.get("LOOPCHASE_KEEP_REPLAY_DIRS"):
            print(f"kept {self.directory}")
        else:
            shutil.rmtree(self.directory, ignore_errors=True)
        return False

    def subdirectory(self, name):
        path = os.path.join(self.directory, name)
        os.makedirs(path, exist_ok=True)
        return path


def script_seed(script_text):
    for line in script_text.splitlines():
        words = line.split()
        if len(words) == 3 and words[0] == "#" and words[1] == "seed":
            return words[2]
    return None


def replay_command(replay):
    """The command line that starts the replay program: its path, or a list
    of a runner and its arguments ending with the program (Node and the .js
    of the WebAssembly build)."""
    return list(replay) if isinstance(replay, (list, tuple)) else [replay]


def play(replay, script_text, directory, seed=None, extra_args=(), trace=True):
    """Plays a script in `directory` (the game's files and the shots go there)."""
    script_path = os.path.join(directory, "play.script")
    with open(script_path, "w") as f:
        f.write(script_text)
    args = replay_command(replay)
    seed = seed if seed is not None else script_seed(script_text)
    if seed is not None:
        args += ["--seed", str(seed)]
    trace_path = os.path.join(directory, "play.trace")
    if trace:
        args += ["--trace", trace_path]
    args += list(extra_args) + [script_path]
    result = subprocess.run(args, cwd=directory, capture_output=True, text=True, timeout=600)
    lines = []
    if trace and os.path.exists(trace_path):
        with open(trace_path) as f:
            lines = [parse_trace_line(text) for text in f.read().splitlines()]
    return Played(result.returncode, result.stdout, result.stderr, lines, directory)


# The trace -----------------------------------------------------------------

TRACE_FIELDS = ("run visit frame t mode mouse_x mouse_y buttons x y chaser_count ring_state ring_x ring_y "
                "carried banked streak_best end_code quit_flag chasers").split()


def parse_trace_line(text):
    words = text.split()
    if len(words) != len(TRACE_FIELDS):
        raise CheckFailed(f"trace line with {len(words)} fields: {text!r}")
    line = {}
    for name, word in zip(TRACE_FIELDS, words):
        if name in ("x", "y"):
            line[name] = f32(float(word))  # nine digits give back the float32
        elif name == "t":
            line[name] = float(word)
        elif name == "chasers":
            line[name] = word
        else:
            line[name] = int(word)
    line["t_text"] = words[3]
    return line


def runs_of(trace):
    """The trace cut into runs, in order; each a list of its frames' lines."""
    runs = {}
    for line in trace:
        runs.setdefault(line["run"], []).append(line)
    return [runs[number] for number in sorted(runs)]


def distance_from_centre(line):
    return math.hypot(line["x"] - CENTRE_X, line["y"] - CENTRE_Y)


# Numbers -------------------------------------------------------------------

def f32(value):
    """The float32 nearest to a double."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


BAND_SCALE = f32(1 / 240)  # 0.004166666883975267


def speed_law_step(offset):
    """One axis of the marker's step for a pointer offset (no right button)."""
    d = f32(abs(offset))
    if d > 240.0:
        d = 240.0
    t = BAND_SCALE * d * 4.0
    n = f32(math.floor(t))
    s = f32((1.0 + n) * n * 0.5)
    s = f32(math.sqrt(t - n) + s)
    sign = (offset > 0) - (offset < 0)
    return f32(sign * s)


def moved(coordinate, offset):
    step = speed_law_step(offset)
    return coordinate if step == 0 else f32(0.1 * step + coordinate)


# Pictures ------------------------------------------------------------------

def to_565(rgb):
    """A 0xRRGGBB colour as the screen keeps it (truncated to 5-6-5)."""
    return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F)


def widen_5(v):
    return (v << 3) | (v >> 2)


def widen_6_for_file(v):
    """Green as the picture files store it: the low bits shifted by 3, not 4,
    so that two neighbouring green levels (56 and 57, say) can give one byte."""
    return (v << 2) | (v >> 3)


def file_bytes(pixel):
    """A 5-6-5 value as the (red, green, blue) bytes of a 24-bit picture file."""
    return widen_5(pixel >> 11), widen_6_for_file((pixel >> 5) & 0x3F), widen_5(pixel & 0x1F)


GREEN_LEVELS_OF_BYTE = {}
for _level in range(64):
    GREEN_LEVELS_OF_BYTE.setdefault(widen_6_for_file(_level), []).append(_level)


class Picture:
    """A 24-bit picture as its (red, green, blue) bytes, rows from the top.

    The screenshots and the thumbnail files widen green by the files' rule,
    which maps some pairs of 5-6-5 green levels to one byte. A pixel therefore
    matches a 5-6-5 colour when it holds that colour's bytes, and reads back
    as one or two 5-6-5 values."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels  # rows of (r, g, b)

    def at(self, x, y):
        return self.pixels[y][x]

    def shows(self, x, y, pixel):
        return self.pixels[y][x] == file_bytes(pixel)

    def is_black(self, x, y):
        return self.pixels[y][x] == (0, 0, 0)

    def levels(self, x, y):
        """The 5-6-5 values that the pixel can stand for."""
        r, g, b = self.pixels[y][x]
        return [(r >> 3) << 11 | level << 5 | (b >> 3) for level in GREEN_LEVELS_OF_BYTE.get(g, [])]


def read_bmp(data):
    """Decodes an uncompressed 24-bit BMP."""
    if len(data) < 54 or data[0:2] != b"BM":
        raise CheckFailed("not a BMP picture")
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if header_size < 40 or planes != 1 or bits != 24 or compression != 0 or width <= 0 or height == 0:
        raise CheckFailed(f"BMP of a kind the checks do not read (bits {bits}, compression {compression})")
    rows = abs(height)
    stride = (width * 3 + 3) // 4 * 4
    if offset + stride * rows > len(data):
        raise CheckFailed("BMP shorter than its pixel rows")
    pixels = []
    for row in range(rows):
        stored = rows - 1 - row if height > 0 else row
        start = offset + stored * stride
        line = data[start:start + 3 * width]
        pixels.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, 3 * width, 3)])
    return Picture(width, rows, pixels)


def read_shot(played, name):
    picture = read_bmp(played.read(name))
    if (picture.width, picture.height) != (WIDTH, HEIGHT):
        raise CheckFailed(f"{name} is {picture.width}x{picture.height}")
    return picture


def widened(pixel):
    """Read pixel: the channels of a 5-6-5 value widened to 8 bits."""
    r5, g6, b5 = pixel >> 11, (pixel >> 5) & 0x3F, pixel & 0x1F
    return r5 * 8 + r5 // 4, g6 * 4 + g6 // 16, b5 * 8 + b5 // 4


def nearest_pixel(value):
    """A float32 position to a pixel, halves away from zero."""
    return int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)


def block_average(choices):
    """The thumbnail pixels that a 2 x 2 block can give: each entry of
    `choices` lists the 5-6-5 values one screen pixel can stand for (or None
    off the screen, which reads as 255 in every channel)."""
    sums = {(0, 0, 0)}
    for options in choices:
        channels = [(255, 255, 255)] if options is None else [widened(value) for value in options]
        sums = {(a + r, b + g, c + bl) for a, b, c in sums for r, g, bl in channels}
    results = set()
    for total in sums:
        red, green, blue = (round(value * 0.25) & 0xFF for value in total)
        results.add(to_565(red << 16 | green << 8 | blue))
    return results


def quarter_capture(screen):
    """The new-record capture of the screen into a 160 x 120 thumbnail, step
    by step as the game describes it: 2 x 2 blocks, column after column, each
    block's average set at the block's advanced position times 0.25, a later
    write replacing an earlier one. Each thumbnail pixel is the set of 5-6-5
    values the screen's picture allows; row 0 is never written (black here,
    where no thumbnail was loaded)."""
    thumbnail = [[{0} for _ in range(160)] for _ in range(120)]
    x = y = 0
    while True:
        choices = []
        for dy in (0, 1):
            for dx in (0, 1):
                sx, sy = x + dx, y + dy
                inside = 0 <= sx < screen.width and 0 <= sy < screen.height
                choices.append(screen.levels(sx, sy) if inside else None)
        y += 2
        u = nearest_pixel(f32(x * 0.25))
        v = nearest_pixel(f32(y * 0.25))
        if 0 <= u < 160 and 0 <= v < 120:
            thumbnail[v][u] = block_average(choices)
        if y > screen.height:
            y = 0
            x += 2
        if not x <= screen.width:
            break
    return thumbnail


def thumbnail_header():
    header = b"BM" + struct.pack("<IHHI", 57654, 0, 0, 54)
    return header + struct.pack("<IiiHHIIiiII", 40, 160, 120, 1, 24, 0, 57600, 2834, 2834, 0, 0)


def thumbnail_pixel_bytes(data, u, v):
    """The (red, green, blue) bytes of thumbnail pixel (u, v) in its picture file."""
    at = 54 + (119 - v) * 480 + 3 * u
    blue, green, red = data[at:at + 3]
    return red, green, blue


# Text ----------------------------------------------------------------------

def load_glyphs(source_dir):
    glyphs = {}
    with open(os.path.join(source_dir, "tests", "platform", "font_expected.inc")) as f:
        for line in f:
            if not line.startswith("{0x"):
                continue
            numbers = [int(word, 16) for word in line.replace("{", " ").replace("}", " ").replace(",", " ").split()]
            glyphs[numbers[0]] = numbers[1:9]
    return glyphs


def cell_of(row, column):
    return (column - 1) * 8, (row - 1) * 8


def paint_text(page, glyphs, row, column, text, colour):
    """Prints into rows of 5-6-5 values: every pixel of each cell is painted,
    the glyph in `colour` and the rest black; character 0 is an empty cell."""
    left, top = cell_of(row, column)
    for index, character in enumerate(text):
        rows = [0] * 8 if character == "\0" else glyphs[ord(character)]
        for dy in range(8):
            for dx in range(8):
                page[top + dy][left + 8 * index + dx] = to_565(colour) if rows[dy] & (0x80 >> dx) else 0


def text_differences(picture, glyphs, row, column, text, colour):
    """Pixels of a printed text that are not as printed."""
    left, top = cell_of(row, column)
    cells = [[0] * (8 * len(text) + left) for _ in range(top + 8)]
    paint_text(cells, glyphs, row, column, text, colour)
    return [(x, y) for y in range(top, top + 8) for x in range(left, left + 8 * len(text))
            if not picture.shows(x, y, cells[y][x])]


def circle_extremes(cx, cy, radius):
    """The four points of a circle outline that every midpoint walk passes."""
    return [(cx + radius, cy), (cx - radius, cy), (cx, cy + radius), (cx, cy - radius)]


def tally_centre(i):
    n = 20 * i
    return int(math.floor(n / 600.0) * 20.0 + 10), n % 600 + 10
