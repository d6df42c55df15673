#!/usr/bin/env python3
"""Writes a replay script of long, varied play in one mode, for the
regression records of tests/replay/records/.

    tools/make_rule_script.py --replay BIN --mode MODE --seed N --frames F --out FILE

Like the autopilot (tools/autopilot.py, whose player it uses) it plays a few
frames at a time, reads the last trace line and chooses what to do next, but
it follows no fixed plan and never gives up: each run gets a random intent
(rings to hunt, then an escape or a capture) and random extras on the way
(the right button's creep, scatters after a turn, both buttons or the
middle one, the pointer leaving the window), and it takes whatever happens.
Results screens are answered with the left button, now and then with the
right one; the title visit that follows chooses the mode again, sometimes
toggles the cursor marker with "1", and sometimes starts with the right
button, which brings the credits (cut short by a key now and then). Shots
of runs, results screens and title pages are taken along the way. After
about F frames of runs Esc ends the game.

With --sessions N the script holds N games played one after another in one
directory, each starting with the record files the one before left; each
begins with a "# session K" line and a seed line of its own.

The script's first line is the command that makes it again.
"""

import argparse
import bisect
import glob
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import autopilot  # noqa: E402
from autopilot import CENTRE, FRAME_MS, MODE_BUTTON, distance_from_centre, out_of_arena, toward_ring  # noqa: E402

RUN_SHOT_EVERY = 1500  # frames of runs between two shots of the play field
CAPTURE_PATIENCE = 1200  # frames of waiting to be caught before running away


RECORD_FILES = ("high.dat", "high0.bmp", "high1.bmp", "high2.bmp")


def carry_records(source, target):
    """The game's record files of `source` put in `target`, and only those."""
    for name in RECORD_FILES:
        if os.path.exists(os.path.join(target, name)):
            os.remove(os.path.join(target, name))
        if source and os.path.exists(os.path.join(source, name)):
            shutil.copy(os.path.join(source, name), target)


class Player(autopilot.Player):
    """The autopilot's player, each of whose replays starts from the session's
    own record files and reads only the end of its trace."""

    def __init__(self, replay, seed, work, records):
        super().__init__(replay, seed, work)
        self.records = records

    def add(self, time, text):
        """Lines in the order of their times, a later one after an earlier
        one of the same time."""
        bisect.insort_right(self.lines, (round(time, 3), text), key=lambda line: line[0])

    def simulate(self, limit):
        carry_records(self.records, self.work)
        for shot in glob.glob(os.path.join(self.work, "*.bmp")):
            if os.path.basename(shot) not in RECORD_FILES:
                os.remove(shot)
        script, trace = os.path.join(self.work, "script"), os.path.join(self.work, "trace")
        with open(script, "w") as f:
            f.write(self.script_text())
        result = subprocess.run([self.replay, "--seed", str(self.seed), "--dir", self.work, "--trace", trace,
                                 "--limit", autopilot.ms(limit), script],
                                cwd=self.work, capture_output=True, text=True)
        if result.returncode not in (0, 3):
            raise SystemExit(f"make_rule_script: loopchase-replay failed: {result.stderr}")
        with open(trace, "rb") as f:
            f.seek(max(0, os.path.getsize(trace) - 400_000))
            tail = f.read().decode().splitlines()[1:]
        return result.returncode, [autopilot.parse_trace_line(line) for line in tail if line.strip()]


class Game:
    def __init__(self, player, rng, mode):
        self.p = player
        self.rng = rng
        self.mode = mode
        self.frames = 0
        self.shots = 0
        self.next_run_shot = RUN_SHOT_EVERY
        self.results = 0

    def shot(self, at, kind):
        self.shots += 1
        self.p.add(at, f"shot {kind}{self.shots:03d}.bmp")

    def step(self, last, frames):
        """Plays `frames` more frames of the run; returns (newest line, whether
        the run's results screen opened)."""
        _, trace = self.p.simulate(last["t"] + frames * FRAME_MS + 0.002)
        newest = [line for line in trace if line["run"] == last["run"]][-1]
        self.frames += newest["frame"] - last["frame"]
        if self.frames >= self.next_run_shot:
            self.next_run_shot += RUN_SHOT_EVERY
            self.shot(newest["t"], "run")
        return newest, newest["frame"] - last["frame"] < frames

    def extra(self, last):
        """One of the run's extras at the current frame: (frames to play)."""
        kind = self.rng.choice(["creep", "scatter", "scatter", "buttons", "away"])
        at, p = last["t"], self.p
        x, y = self.rng.randint(60, 580), self.rng.randint(20, 460)
        if kind == "creep":
            p.add(at, f"mouse {x} {y} 2")
            p.pointer = None
            return self.rng.randint(20, 80)
        if kind == "scatter":
            # A turn, then the left button: the swarm is thrown against it.
            p.point(at, 320 + self.rng.choice([-240, 240]), 240 + self.rng.randint(-100, 100))
            p.add(at + 3 * FRAME_MS, f"mouse {640 - x} {y} 1")
            p.add(at + 5 * FRAME_MS, f"mouse {640 - x} {y} 0")
            p.pointer = (640 - x, y)
            return 8
        if kind == "buttons":
            p.add(at, f"mouse {x} {y} {self.rng.choice([3, 4, 5])}")
            p.add(at + 10 * FRAME_MS, f"mouse {x} {y} 0")
            p.pointer = (x, y)
            return 12
        p.add(at, "away")
        p.pointer = None
        return self.rng.randint(3, 15)

    def intent(self):
        wanted = self.rng.choice([0, 1, 1]) if self.mode == "escape" else self.rng.randint(0, 4)
        end = "capture" if self.rng.random() < 0.35 else "escape"
        return wanted, end, self.rng.randint(1, 6)

    def play_run(self, last):
        """Plays one run from its first frame's line; returns the line of the
        frame whose step opened the results screen."""
        wanted, end, extras = self.intent()
        waited = 0
        while True:
            if extras and self.rng.random() < 0.12:
                extras -= 1
                frames = self.extra(last)
            elif last["carried"] < wanted and last["ring_state"] == -1:
                x, y, frames = toward_ring(last)
                self.p.point(last["t"], x, y)
                frames = max(1, min(24, frames * 2))
            elif last["carried"] < wanted and last["ring_state"] == 0:
                frames = 1  # the next ring is placed in the next frame
            elif end == "escape" or waited > CAPTURE_PATIENCE:
                x, y, _ = out_of_arena(last)
                self.p.point(last["t"], x, y)
                frames = max(2, int(241 - distance_from_centre(last)) // 2)
            else:
                self.p.point(last["t"], *CENTRE)
                frames = 50
                waited += frames
            last, ended = self.step(last, frames)
            if ended:
                return last

    def answer(self, last):
        """Answers the results screen; returns the time by which the next run
        has surely started."""
        at = last["t"]
        self.results += 1
        if self.results % 2 == 0:
            self.shot(at + 100, "results")
        right = self.rng.random() < 0.15
        # Whatever the run ended with (a button held, the pointer away) is
        # let go first: only a press after a full release answers.
        self.p.add(at + 50, "mouse 320 240 0")
        self.p.add(at + 150, f"mouse 320 240 {2 if right else 1}")
        self.p.add(at + 200, "mouse 320 240 0")
        self.p.pointer = None
        if not right:
            return at + 1000
        return self.title_visit(at + 200)

    def title_visit(self, after):
        self.shot(after + 800, "title")
        start = after + 850
        if self.rng.random() < 0.4:
            self.p.add(start + 10, "press 1")
            self.p.add(start + 10 + self.rng.choice([5, 15, 30]), "release 1")
        credits = self.rng.random() < 0.3
        self.p.title_visit(start, self.mode, 2 if credits else 1)
        if credits and self.rng.random() < 0.5:
            self.p.add(start + 1500, "press a")
            self.p.add(start + 1510, "release a")
        return start + (7000 if credits else 1000)

    def next_run(self, run_number, by):
        for _ in range(3):
            _, trace = self.p.simulate(by)
            following = [line for line in trace if line["run"] == run_number + 1]
            if following:
                return following[0]
            by += 2000
        raise SystemExit(f"make_rule_script: run {run_number + 1} did not start")


def make(replay, mode, seed, frames, work, records):
    rng = random.Random(seed)
    p = Player(replay, seed, work, records)
    p.add(0, "mouse 600 100 0")
    p.add(710, "shot title000.bmp")  # the page with the thumbnails the session found
    p.title_visit(700, mode, 1)
    game = Game(p, rng, mode)
    last = game.next_run(0, 1000)
    while True:
        ended = game.play_run(last)
        if game.frames >= frames:
            p.add(ended["t"] + 150, "press esc")
            return p, game
        last = game.next_run(ended["run"], game.answer(ended))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--replay", required=True, help="the loopchase-replay program")
    parser.add_argument("--mode", choices=sorted(MODE_BUTTON), required=True)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--frames", type=int, required=True, help="frames of runs to play in each session")
    parser.add_argument("--sessions", type=int, default=1, help="games played one after another")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    replay = os.path.abspath(args.replay)
    command = ["tools/make_rule_script.py", "--replay", "BUILD/tools/loopchase-replay", "--mode", args.mode,
               "--seed", str(args.seed), "--frames", str(args.frames), "--sessions", str(args.sessions),
               "--out", os.path.basename(args.out)]
    text = "# made by: " + shlex.join(command) + "\n"
    with tempfile.TemporaryDirectory(prefix="loopchase-rule-script-") as top:
        carried, work = os.path.join(top, "records"), os.path.join(top, "work")
        os.makedirs(carried)
        os.makedirs(work)
        for session in range(1, args.sessions + 1):
            seed = args.seed * 100 + session
            player, game = make(replay, args.mode, seed, args.frames, work, carried)
            script = f"seed {seed}\n" + player.script_text()
            text += f"# session {session}: {game.frames} frames of runs, {game.shots} shots\n" + script
            # The next session starts from the records this one left.
            with open(os.path.join(carried, "session.script"), "w") as f:
                f.write(script)
            subprocess.run([replay, "--dir", carried, os.path.join(carried, "session.script")], cwd=carried,
                           check=True, capture_output=True)
            for shot in glob.glob(os.path.join(carried, "*.bmp")):
                if os.path.basename(shot) not in RECORD_FILES:
                    os.remove(shot)
    with open(args.out, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
