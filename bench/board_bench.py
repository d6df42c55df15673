#!/usr/bin/env python3
"""The score board's figures:

  verify_ms_per_min_of_play   a verification as the board runs it (the replay
                              program with --summary in a fresh folder), per
                              minute of SURVIVAL play at the cap of 300
                              chasers: the wall time the longer of two cap
                              scripts takes beyond the shorter, over the
                              minutes of play it has beyond it (the replay
                              runs on one thread)
  board_submit_p99_ms         the 99th percentile of a submission's answer
                              (taken, before its verification) at 200
                              submissions a second, SQLite and PostgreSQL
  board_read_p99_ms           the same of a read of the best 100 of a mode
                              (JSON) at 1,000 reads a second
  board_verifications_per_s   verifications a second by one verifier (its
                              replays one at a time, a core's worth), of
                              road.script (4.9 s of play); _tmpfs with the
                              replays' folders on a tmpfs

    board_bench.py --board BIN --replay BIN --load BIN --source DIR [--seconds S]

Prints "figure NAME VALUE UNIT" lines. Requests are sent by
loopchase_board_load (bench/board_load.cpp) on a fixed schedule (open
loop), each answer timed from the moment it was due.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board", "tests"))
from board_support import Board, Folder, Postgres, recording_of  # noqa: E402


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def timed_verification(replay, script):
    """Seconds of wall time and ms of play of one verification."""
    with tempfile.TemporaryDirectory() as folder:
        began = time.perf_counter()
        subprocess.run([replay, "--dir", folder, "--summary", f"{folder}/summary", script],
                       check=True, stdout=subprocess.DEVNULL)
        seconds = time.perf_counter() - began
        with open(f"{folder}/summary") as f:
            summary = dict(line.split() for line in f)
        return seconds, int(summary["time_ms"])


def verify_ms_per_min(args, folder):
    scripts = {}
    for name, at_cap in (("climb", 0), ("cap", 400)):
        scripts[name] = os.path.join(folder, name + ".script")
        with open(scripts[name], "w") as f:
            subprocess.run([sys.executable, os.path.join(args.source, "bench/make_cap_script.py"), "440",
                            str(at_cap), "1"], stdout=f, check=True)
    rounds = []
    for _ in range(3):
        climb_s, climb_ms = timed_verification(args.replay, scripts["climb"])
        cap_s, cap_ms = timed_verification(args.replay, scripts["cap"])
        rounds.append((cap_s - climb_s) * 1000 / ((cap_ms - climb_ms) / 60000))
    print(f"detail verify_rounds {' '.join(f'{r:.0f}' for r in rounds)} ms/min")
    print(f"figure verify_ms_per_min_of_play {sorted(rounds)[1]:.0f} ms")


def load(args, port, rate, threads, what, target):
    """The loader's (p50, p99, max) in ms and its counts."""
    result = subprocess.run([args.load, str(port), str(rate), str(args.seconds), str(threads), what, target],
                            capture_output=True, text=True, check=True, timeout=args.seconds * 20 + 60)
    lines = dict(line.split(" ", 1) for line in result.stdout.splitlines())
    return [float(v) for v in lines["latency_ms"].split()], int(lines["answered"]), int(lines["failed"])


def board_figures(args, folder, database, label):
    recording = os.path.join(folder, "road.script")
    with open(recording, "wb") as f:
        f.write(recording_of(args.source, "road.script"))
    suffix = "" if label == "sqlite" else "_" + label
    # The loader is one address with 32 connections.
    extra = ["--rate", "1000000", "--verifiers", "1", "--connections", "64"] + (
        ["--database", database] if database else [])
    board = Board(args.board, args.replay, os.path.join(folder, "data-" + label), extra)
    try:
        (p50, p99, worst), answered, failed = load(args, board.port, 200, 16, "submit", recording)
        print(f"detail board_submit{suffix} {answered} taken, {failed} failed, p50 {p50} ms, max {worst} ms")
        print(f"figure board_submit_p99_ms{suffix} {p99:.1f} ms")
        # The board holds more than 100 scores of the mode by now; the queue
        # is left to empty before the reads.
        deadline = time.monotonic() + 600
        while board.get_json("/api/counts")[1]["pending"] > 0 and time.monotonic() < deadline:
            time.sleep(0.5)
        (p50, p99, worst), answered, failed = load(args, board.port, 1000, 32, "get", "/api/board?mode=survival")
        print(f"detail board_read{suffix} {answered} answered, {failed} failed, p50 {p50} ms, max {worst} ms")
        print(f"figure board_read_p99_ms{suffix} {p99:.1f} ms")
    finally:
        board.stop()


def verifications_per_s(args, folder, label, work):
    """A queue of 300 recordings verified by one verifier, whose replays
    run one after another (a core's worth): the board is started on a full
    database. The replays play in
    the data folder, or in work (a tmpfs: the game's saves of its records
    sync the disk)."""
    game = recording_of(args.source, "road.script")
    data = os.path.join(folder, "data-verify-" + label)
    board = Board(args.board, args.replay, data, ["--rate", "1000000", "--verifiers", "0"])
    count = 300
    for i in range(count):
        board.submit(game + f"# verify {i}\n".encode(), "verify")
    board.stop()
    began = time.perf_counter()
    board = Board(args.board, args.replay, data, ["--verifiers", "1"] + (["--work", work] if work else []))
    while board.get_json("/api/counts")[1]["pending"] > 0:
        time.sleep(0.01)
    seconds = time.perf_counter() - began
    board.stop()
    print(f"figure board_verifications_per_s{label} {count / seconds:.0f} /s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--board", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--load", required=True, help="loopchase_board_load")
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    args.board, args.replay, args.source, args.load = map(os.path.abspath,
                                                          (args.board, args.replay, args.source, args.load))
    with Folder() as folder:
        verify_ms_per_min(args, folder.path)
        board_figures(args, folder.path, None, "sqlite")
        postgres = Postgres(folder.path)
        try:
            board_figures(args, folder.path, postgres.url, "postgres")
        finally:
            postgres.stop()
        verifications_per_s(args, folder.path, "", None)
        shm = tempfile.mkdtemp(prefix="loopchase-board-bench-", dir="/dev/shm")
        try:
            os.chmod(shm, 0o777)
            verifications_per_s(args, folder.path, "_tmpfs", shm)
        finally:
            subprocess.run(["rm", "-rf", shm], check=True)


if __name__ == "__main__":
    main()
