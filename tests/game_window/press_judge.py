#!/usr/bin/env python3
"""What the quick-press window test works out from a recording's replay.

    press_judge.py run-frames TRACE          the number of frames of the
        first run in the trace
    press_judge.py with-shot SCRIPT OUT      the script with a shot,
        value.bmp, 150 ms before its last event (the Esc that ends it)
    press_judge.py value-line-empty BMP      exit 0 when the title page's
        prompt "press 1 for cursor" (row 17, column 20) is shown and the
        cursor value below it (row 19, columns 20 and 21) is empty
"""

import struct
import sys

sys.dont_write_bytecode = True


def run_frames(trace_path):
    with open(trace_path) as f:
        return sum(1 for line in f if line.split()[:1] == ["1"])


def with_shot(script_path, out_path):
    with open(script_path) as f:
        lines = f.read().splitlines()
    events = [i for i, line in enumerate(lines) if line[:1].isdigit()]
    when = float(lines[events[-1]].split()[0]) - 150
    shot = f"{when:.3f} shot value.bmp"
    # In time order: before the first event that comes later.
    at = next(i for i in events if float(lines[i].split()[0]) > when)
    with open(out_path, "w") as f:
        f.write("\n".join(lines[:at] + [shot] + lines[at:]) + "\n")


def lit_in(path, left, top, width, height):
    """How many pixels of the rectangle are not black, in a 24-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    image_width, image_height = struct.unpack_from("<ii", data, 18)
    stride = (image_width * 3 + 3) // 4 * 4
    lit = 0
    for y in range(top, top + height):
        row = offset + (image_height - 1 - y) * stride if image_height > 0 else offset + y * stride
        for x in range(left, left + width):
            lit += data[row + 3 * x:row + 3 * x + 3] != b"\0\0\0"
    return lit


def value_line_empty(path):
    prompt = lit_in(path, 152, 128, 8 * 18, 8)
    value = lit_in(path, 152, 144, 16, 8)
    print(f"prompt: {prompt} lit pixels, value line: {value}")
    return prompt > 0 and value == 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "run-frames":
        print(run_frames(sys.argv[2]))
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "with-shot":
        with_shot(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "value-line-empty":
        return 0 if value_line_empty(sys.argv[2]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
