#!/usr/bin/env python3
"""What the recording's window test works out from traces, scripts and
pictures.

    recording_judge.py with-shots TRACE SCRIPT OUT   the script with shots of
        the title page every 20 ms from 700.5 ms to the first run, and of the
        first 100 frames of that run (title_N.bmp, frame_N.bmp)
    recording_judge.py pictures DIR PREFIX OUT       the digests of the shots
        DIR/PREFIX*.bmp, one a line, into OUT
    recording_judge.py match DIGESTS GRAB...         exit 0 when a grab of the
        display (as recording_x_helper writes it: the shots' pixel bytes) is
        one of the pictures listed
    recording_judge.py first-run TRACE              exit 0 when the trace's
        first run ended in an escape with a ring or more and went back to
        the title (the results screen left with the right button)
"""

import hashlib
import struct
import sys

sys.dont_write_bytecode = True

# Trace fields (see the replay program).
RUN, VISIT, FRAME, TIME, STREAK_BEST, END_CODE = 0, 1, 2, 3, 16, 17
END_TITLE = -2


def trace_lines(path):
    with open(path) as f:
        return [line.split() for line in f if line.strip()]


def with_shots(trace_path, script_path, out_path):
    frames = [w for w in trace_lines(trace_path) if w[RUN] == "1"]
    first = float(frames[0][TIME])
    shots = []
    t = 700.5
    while t < min(first - 4.0, 3000.5):
        shots.append((t, f"title_{len(shots):04d}.bmp"))
        t += 20.0
    for w in frames[:100]:
        shots.append((float(w[TIME]), f"frame_{int(w[FRAME]):04d}.bmp"))
    with open(script_path) as f:
        lines = f.read().splitlines()
    with open(out_path, "w") as f:
        f.write("\n".join(insert_shots(lines, shots)) + "\n")


def insert_shots(lines, shots):
    """A script's lines with a shot line before the first event after each
    (time, name)."""
    out = []
    pending = sorted(shots)
    for line in lines:
        words = line.split()
        if words and words[0][0].isdigit():
            while pending and pending[0][0] < float(words[0]):
                out.append(f"{pending[0][0]:.3f} shot {pending[0][1]}")
                pending.pop(0)
        out.append(line)
    return out + [f"{when:.3f} shot {name}" for when, name in pending]


def bmp_pixels(path):
    """The picture of a shot: its 24-bit pixels, top row first, as
    recording_x_helper writes a grab."""
    with open(path, "rb") as f:
        data = f.read()
    offset, width, height = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from("<ii", data, 18)
    row = (width * 3 + 3) // 4 * 4
    return b"".join(data[offset + (height - 1 - y) * row:offset + (height - 1 - y) * row + 3 * width]
                    for y in range(height))


def digest(data):
    return hashlib.sha256(data).hexdigest()


def pictures(directory, prefix, out_path):
    """Digests the shots, and removes them."""
    import glob
    import os
    names = sorted(glob.glob(os.path.join(directory, prefix + "*.bmp")))
    with open(out_path, "w") as f:
        for name in names:
            f.write(digest(bmp_pixels(name)) + "\n")
            os.remove(name)
    return 0 if names else 1


def match(digests_path, grabs):
    with open(digests_path) as f:
        wanted = set(f.read().split())
    for name in grabs:
        with open(name, "rb") as f:
            if digest(f.read()) in wanted:
                print(name)
                return 0
    return 1


def first_run(trace_path):
    frames = [w for w in trace_lines(trace_path) if w[RUN] == "1"]
    if not frames:
        print("no frame of a first run")
        return 1
    last = frames[-1]
    if int(last[END_CODE]) != END_TITLE or int(last[STREAK_BEST]) < 1:
        print(f"the first run's last frame: {' '.join(last)}")
        return 1
    return 0


def main():
    command = sys.argv[1]
    if command == "with-shots":
        with_shots(*sys.argv[2:5])
        return 0
    if command == "pictures":
        return pictures(*sys.argv[2:5])
    if command == "match":
        return match(sys.argv[2], sys.argv[3:])
    if command == "first-run":
        return first_run(sys.argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
