"""What the whole-game checks share: playing a script, reading the trace and
the pictures, the speed law's steps for a few offsets, the thumbnail
picture file's headers and the text cells.

Nothing here calls the game's code or works its rules out again step by
step: the checks hold the game to values worked by hand from its rules, and
the glyphs come from the console-font table that tests/font_reference.py
reads out of Debian's console-data fonts.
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
    """The seed of a "# seed N" comment, for a script without a seed line of
    its own (which the replay program reads itself)."""
    seed = None
    for line in script_text.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] == "seed":
            return None
        if len(words) == 3 and words[0] == "#" and words[1] == "seed" and seed is None:
            seed = words[2]
    return seed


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


# The marker's step s on one axis (no right button) for a few pointer
# offsets, as the game stores it, worked by hand from the speed law: full
# bands of 60 pixels add 1, 2, 3, 4, the band in progress the square root of
# its covered part; every offset of 240 and more gives the step of 240. The
# move is 0.1 x s.
SPEED_LAW_STEPS = {
    0: 0.0, 15: 0.5, 30: 0.70710683, 59: 0.9916317, 60: 1.0002284, 90: 1.7071068, 119: 1.9916317,
    120: 3.000323, 179: 3.9916317, 180: 6.000396, 239: 6.991632, 240: 10.000457,
}


def known_step(offset):
    """The step for an offset of a size listed above, else None."""
    size = min(abs(offset), 240)
    if size not in SPEED_LAW_STEPS:
        return None
    sign = (offset > 0) - (offset < 0)
    return sign * f32(SPEED_LAW_STEPS[size])


def moved(coordinate, step):
    """A coordinate after a frame's move by `step`: an axis whose step is 0
    keeps its coordinate."""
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


def thumbnail_block(u, v):
    """The four screen pixels whose average thumbnail pixel (u, v) holds, for
    v of 1 and more: the block whose top-left pixel is (4u, 4v - 2). Row 0 of
    the thumbnail is never written."""
    return [(4 * u + dx, 4 * v - 2 + dy) for dy in (0, 1) for dx in (0, 1)]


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
