#!/usr/bin/env python3
"""Packed recordings and the checks recordings carry, played by
loopchase-replay: every example script packed and unpacked plays the same
frames; a recording the replay makes (--record) passes its own checks; one
with an event moved is stopped at the first check after it; another rules
version is refused; a recording cut short plays to its last block; damaged
files end with a status of their own, never a crash.

    replay_packed.py --replay BIN --source DIR [--runner PROGRAM ...] CASE

Exit status 0 when every check of the case holds, 1 otherwise.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

FRAME_MS = 4.01          # a frame of play: one mouse reading and a 4 ms wait
CHECK_PERIOD = 250       # frames of play between two checks
SCRIPTS = ["road", "escape_capture", "maxrun", "back_to_title"]
STATUS_MALFORMED, STATUS_DIFFERS, STATUS_RULES, STATUS_CUT = 2, 6, 7, 8


class Case:
    def __init__(self, args):
        self.args = args
        self.failures = []
        self.directory = tempfile.mkdtemp(prefix="loopchase-replay-packed-")

    def close(self):
        shutil.rmtree(self.directory, ignore_errors=True)

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def script(self, name):
        return os.path.join(self.args.source, "tests", "replay", "scripts", name + ".script")

    def run(self, argv, game_dir=None):
        cwd = self.path(game_dir) if game_dir else self.directory
        os.makedirs(cwd, exist_ok=True)
        return subprocess.run(self.args.runner + [self.args.replay] + argv, cwd=cwd, capture_output=True,
                              text=True, timeout=300)

    def play(self, recording, game_dir, *more):
        """Plays in a fresh directory of its own; the result, the trace's lines, high.dat."""
        shutil.rmtree(self.path(game_dir), ignore_errors=True)
        trace = self.path(game_dir + ".trace")
        result = self.run(["--trace", trace, "--verdict", *more, recording], game_dir)
        return result, read_lines(trace), read_bytes(self.path(game_dir, "high.dat"))

    def record(self, name, recording):
        """The example played with --record in a fresh directory: the recording it makes."""
        shutil.rmtree(self.path("recorder-" + name), ignore_errors=True)
        result = self.run(["--record", recording, self.script(name)], "recorder-" + name)
        self.check(result.returncode == 0, f"{name}: --record: status {result.returncode}: {result.stderr}")
        return recording


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def read_lines(path):
    data = read_bytes(path)
    return [] if data is None else data.decode().splitlines()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def event_lines(text):
    """The lines of a script that hold events or marks, as they read."""
    return [line for line in text.splitlines() if line and line[0].isdigit()]


def round_trip(case):
    for name in SCRIPTS:
        packed, unpacked, again = case.path(name + ".lcr"), case.path(name + ".txt"), case.path(name + "2.lcr")
        for argv in (["--pack", case.script(name), packed], ["--unpack", packed, unpacked],
                     ["--pack", unpacked, again]):
            result = case.run(argv)
            case.check(result.returncode == 0, f"{name}: {argv[0]}: status {result.returncode}: {result.stderr}")
        case.check(read_bytes(packed) == read_bytes(again), f"{name}: the unpacked script packs to other bytes")
        with open(case.script(name)) as f:
            original = event_lines(f.read())
        times = [float(line.split()[0]) for line in original]
        with open(unpacked) as f:
            lines = event_lines(f.read())
        case.check([float(line.split()[0]) for line in lines] == times, f"{name}: the times differ unpacked")
        case.check([line.split()[1:] for line in lines] == [line.split()[1:] for line in original],
                   f"{name}: the events differ unpacked")
        text_result, text_trace, text_high = case.play(case.script(name), "text-" + name)
        packed_result, packed_trace, packed_high = case.play(packed, "packed-" + name)
        case.check(text_result.returncode == 0 and packed_result.returncode == 0,
                   f"{name}: statuses {text_result.returncode}, {packed_result.returncode}")
        case.check(text_trace and packed_trace == text_trace, f"{name}: the packed script plays other frames")
        case.check(packed_high == text_high, f"{name}: the packed script leaves another high.dat")
        case.check(packed_result.stdout.startswith("unchecked frames="), f"{name}: {packed_result.stdout!r}")


def checks(case):
    for name in SCRIPTS:
        for suffix in (".lcr", ".script"):
            recording = case.record(name, case.path(name + "-recorded" + suffix))
            plain = case.play(case.script(name), "plain-" + name)
            result, trace, high = case.play(recording, "checked-" + name)
            case.check(result.returncode == 0, f"{name}{suffix}: status {result.returncode}: {result.stderr}")
            case.check(trace == plain[1] and high == plain[2], f"{name}{suffix}: other frames or records")
            verdict = f"passed frames={len(trace)} "
            case.check(result.stdout.startswith(verdict), f"{name}{suffix}: {result.stdout!r}, wanted {verdict}...")
        packed = read_bytes(case.path(name + "-recorded.lcr"))
        case.check(packed[:4] == b"\x89LCR", f"{name}: --record into .lcr wrote no packed recording")


def unpacked_recording(case, name):
    recording = case.record(name, case.path(name + ".lcr"))
    text = case.path(name + "-recorded.script")
    result = case.run(["--unpack", recording, text])
    case.check(result.returncode == 0, f"--unpack: {result.stderr}")
    with open(text) as f:
        return f.read().splitlines()


def edited(case):
    # One pointer move of the first run played a frame later: the game
    # differs from there on, and the first check after it says so.
    lines = unpacked_recording(case, "maxrun")
    plain = case.play(case.script("maxrun"), "plain")[1]
    frame_times = [float(line.split()[3]) for line in plain]
    moves = [i for i, line in enumerate(lines)
             if " mouse " in line and frame_times[10] < float(line.split()[0]) < frame_times[200]]
    case.check(moves, "no pointer move in the first 200 frames of play")
    if not moves:
        return
    at = moves[len(moves) // 2]
    words = lines[at].split()
    moved_to = float(words[0]) + FRAME_MS
    words[0] = f"{moved_to:.2f}"
    lines[at] = " ".join(words)
    lines.sort(key=lambda line: float(line.split()[0]) if line[0].isdigit() else -1.0)
    edited_script = case.path("edited.script")
    with open(edited_script, "w") as f:
        f.write("\n".join(lines) + "\n")
    frames_before = sum(1 for t in frame_times if t < moved_to)
    first_check = (frames_before // CHECK_PERIOD + 1) * CHECK_PERIOD
    for form, recording in (("script", edited_script), ("packed", case.path("edited.lcr"))):
        if form == "packed":
            case.run(["--pack", edited_script, recording])
        result, _, _ = case.play(recording, "edited-" + form)
        case.check(result.returncode == STATUS_DIFFERS, f"{form}: status {result.returncode}: {result.stderr}")
        case.check(f"at frame {first_check} of play" in result.stderr and result.stderr.count("\n") == 1,
                   f"{form}: wanted one line naming frame {first_check}: {result.stderr!r}")
        case.check(result.stdout.startswith(f"differs frames={first_check} ") and
                   result.stdout.strip().endswith(f"at={first_check}"), f"{form}: {result.stdout!r}")


def rules(case):
    lines = unpacked_recording(case, "road")
    case.check(lines[0] == "rules 1", f"the recording's first line: {lines[0]!r}")
    other = case.path("other.script")
    with open(other, "w") as f:
        f.write("\n".join(["rules 2"] + lines[1:]) + "\n")
    case.run(["--pack", other, case.path("other.lcr")])
    for recording in (other, case.path("other.lcr")):
        result, trace, _ = case.play(recording, "other")
        case.check(result.returncode == STATUS_RULES, f"{recording}: status {result.returncode}")
        case.check(result.stderr.count("\n") == 1 and "rules version 2" in result.stderr and
                   "rules version 1" in result.stderr, f"{recording}: {result.stderr!r}")
        case.check(not trace and result.stdout == "rules\n", f"{recording}: played, or {result.stdout!r}")


def number(data, at):
    """An unsigned LEB128 number at `at`: the value and where it ends."""
    value, shift = 0, 0
    while True:
        byte = data[at]
        value |= (byte & 0x7F) << shift
        at, shift = at + 1, shift + 7
        if byte < 0x80:
            return value, at


def block_starts(data):
    """Where each block of a packed recording begins, read by the layout of
    its header: magic, version, flags, frames, then the flagged fields."""
    flags, at = data[5], 10
    if flags & 4:
        at = number(data, at)[1]
    if flags & 1:
        at += 8
    if flags & 2:
        for _ in range(3):
            at = number(data, at)[1]
    if flags & 8:
        at += 1 + data[at]
    starts = []
    while at < len(data):
        starts.append(at)
        length, at = number(data, at)
        at += length
    return starts


def cut(case):
    recording = read_bytes(case.record("maxrun", case.path("whole.lcr")))
    whole = case.play(case.path("whole.lcr"), "whole")[1]
    starts = block_starts(recording)
    case.check(len(starts) >= 2, f"the recording's blocks begin at {starts}: wanted two or more")
    last = starts[-1]
    # Cut within the first block, within the last block's length, and just
    # before the last block's end: the last two play the blocks before it.
    for size, plays in ((starts[0] + 3, False), (last + 1, True), (len(recording) - 1, True)):
        cut_file = case.path(f"cut-{size}.lcr")
        write_bytes(cut_file, recording[:size])
        result, trace, _ = case.play(cut_file, f"cut-{size}")
        case.check(result.returncode == STATUS_CUT, f"cut at {size}: status {result.returncode}: {result.stderr}")
        case.check(re.search(r"cut short at [0-9.]+ ms, after frame [0-9]+ of play", result.stderr) and
                   result.stderr.count("\n") == 1, f"cut at {size}: {result.stderr!r}")
        case.check(trace == whole[:len(trace)], f"cut at {size}: other frames than the whole recording's")
        case.check(len(trace) > 0 or not plays, f"cut at {size}: no frame played")
        case.check(result.stdout.startswith(f"cut frames="), f"cut at {size}: {result.stdout!r}")


def damaged(case):
    recording = read_bytes(case.record("road", case.path("road.lcr")))
    generator = random.Random(24)
    for trial in range(30):
        data = bytearray(recording)
        at = generator.randrange(len(data))
        data[at] ^= 1 << generator.randrange(8)
        name = case.path(f"damaged-{trial}.lcr")
        write_bytes(name, bytes(data))
        result, _, _ = case.play(name, f"damaged-{trial}", "--limit", "100000")
        case.check(result.returncode in (0, STATUS_MALFORMED, 3, STATUS_DIFFERS, STATUS_CUT),
                   f"byte {at} flipped: status {result.returncode}: {result.stderr}")
        case.check(result.stderr.count("\n") <= 1, f"byte {at} flipped: {result.stderr!r}")
    result = case.run(["--help"])
    case.check(result.returncode == 0 and all(f"{s} " in result.stdout for s in (6, 7, 8)),
               f"--help names no statuses 6, 7 and 8: {result.stdout!r}")


CASES = {"round_trip": round_trip, "checks": checks, "edited": edited, "rules": rules, "cut": cut,
         "damaged": damaged}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replay", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--runner", action="append", default=[])
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    case = Case(args)
    try:
        CASES[args.case](case)
    finally:
        case.close()
    for failure in case.failures:
        print("FAIL", failure)
    return 1 if case.failures else 0


if __name__ == "__main__":
    sys.exit(main())
