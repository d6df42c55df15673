#!/usr/bin/env python3
"""Plays loopchase through loopchase-replay and writes the script it played.

The script is built a few frames at a time: the autopilot replays what it has
so far with a trace, reads the marker, the ring and the scores from the last
trace line, chooses the next pointer position and adds it as a mouse line at
that line's time (so the next frame reads it). While the run still wants
rings it steers the marker to the ring on the field; then it leaves the arena,
holds still until the swarm catches it, or holds still and presses Esc,
whatever the run's plan says. The results screen is answered with a click.

    autopilot.py --replay BIN --mode survival --seeds 1-50 \\
        --run rings=2,end=escape,answer=left,shot=results.bmp \\
        --run end=esc,frames=40 --out road.script

Each --run is one run, in order:
  rings=N      rings to collect first (at least N)
  end=escape   then steer out of the arena
  end=capture  then hold still until caught (a run ended by an escape fails)
  end=esc      then hold still and press Esc after frame `frames`
  frames=F     for end=esc (default 20)
  answer=A     left, right or esc on the results screen (default left)
  shot=FILE    a shot of the results screen before it is answered
  run_shot=FILE  a shot of the play field once the run reaches frame `run_shot_frame`
  run_shot_frame=F  (default 100)
  title_shot=FILE  with answer=right: a shot of the title page
  mode=M       with answer=right: the mode chosen on the title for the next run
  start=B      with answer=right: the button that starts the next run (1, 2, 4)
A last run answered with the right button ends the title visit with Esc.

The first seed whose play meets every run's plan is kept; its script starts
with the command that makes it again, then a "seed N" line, so that
loopchase-replay plays it alone.
"""

import argparse
import math
import os
import shlex
import subprocess
import sys
import tempfile

FRAME_MS = 4.01
CENTRE = (320, 240)
ARENA_RADIUS = 240.0
MODE_BUTTON = {"escape": 1, "survival": 4, "maxrun": 2}
ANSWER_BUTTON = {"left": 1, "right": 2}


class Failed(Exception):
    """This seed's play did not follow the plan."""


def ms(value):
    """A script time: milliseconds with three decimals, as the trace prints them."""
    return f"{value:.3f}"


def parse_trace_line(text):
    words = text.split()
    if len(words) != 20:
        raise ValueError(f"trace line with {len(words)} fields: {text!r}")
    return {
        "run": int(words[0]), "visit": int(words[1]), "frame": int(words[2]), "t": float(words[3]),
        "t_text": words[3], "mode": int(words[4]), "mouse_x": int(words[5]), "mouse_y": int(words[6]),
        "buttons": int(words[7]), "x": float(words[8]), "y": float(words[9]),
        "chaser_count": int(words[10]), "ring_state": int(words[11]), "ring_x": int(words[12]),
        "ring_y": int(words[13]), "carried": int(words[14]), "banked": int(words[15]),
        "streak_best": int(words[16]), "end_code": int(words[17]), "quit_flag": int(words[18]),
        "chasers": words[19],
    }


def parse_run_plan(text):
    plan = {"rings": 0, "end": "escape", "frames": 20, "answer": "left", "shot": None,
            "title_shot": None, "mode": None, "start": 1, "run_shot": None, "run_shot_frame": 100}
    for item in text.split(","):
        key, _, value = item.partition("=")
        if key not in plan:
            raise SystemExit(f"autopilot: unknown run key {key!r}")
        plan[key] = int(value) if key in ("rings", "frames", "start", "run_shot_frame") else value
    if plan["end"] not in ("escape", "capture", "esc"):
        raise SystemExit(f"autopilot: unknown end {plan['end']!r}")
    if plan["answer"] not in ("left", "right", "esc"):
        raise SystemExit(f"autopilot: unknown answer {plan['answer']!r}")
    if plan["mode"] is not None and plan["mode"] not in MODE_BUTTON:
        raise SystemExit(f"autopilot: unknown mode {plan['mode']!r}")
    return plan


class Player:
    def __init__(self, replay, seed, work):
        self.replay = replay
        self.seed = seed
        self.work = work
        self.lines = []  # (time in ms, text)
        self.pointer = None

    def add(self, time, text):
        assert not self.lines or time >= self.lines[-1][0] - 1e-9, (time, text)
        self.lines.append((round(time, 3), text))

    def script_text(self):
        return "".join(f"{ms(t)} {text}\n" for t, text in self.lines)

    def simulate(self, limit):
        """Replays the script so far up to `limit` ms; returns (status, trace lines)."""
        script = os.path.join(self.work, "script")
        trace = os.path.join(self.work, "trace")
        with open(script, "w") as f:
            f.write(self.script_text())
        result = subprocess.run(
            [self.replay, "--seed", str(self.seed), "--dir", self.work, "--trace", trace,
             "--limit", ms(limit), script],
            cwd=self.work, capture_output=True, text=True)
        if result.returncode not in (0, 3):
            raise SystemExit(f"autopilot: loopchase-replay failed ({result.returncode}): {result.stderr}")
        with open(trace) as f:
            return result.returncode, [parse_trace_line(line) for line in f if line.strip()]

    def title_visit(self, start, mode, button):
        """Mode choice and start click of a title visit whose page is drawn by `start` ms."""
        self.add(start + 5, f"mouse 320 40 {MODE_BUTTON[mode]}")
        self.add(start + 30, "mouse 320 40 0")
        self.add(start + 50, f"mouse 300 300 {button}")
        self.add(start + 70, "mouse 300 300 0")
        self.pointer = None

    def point(self, at, x, y):
        x = max(0, min(639, int(round(x))))
        y = max(0, min(479, int(round(y))))
        if self.pointer != (x, y):
            self.add(at, f"mouse {x} {y} 0")
            self.pointer = (x, y)


def distance_from_centre(line):
    return math.hypot(line["x"] - CENTRE[0], line["y"] - CENTRE[1])


def toward_ring(line):
    dx = line["ring_x"] - line["x"]
    dy = line["ring_y"] - line["y"]
    gain = 30.0
    off_x = max(-240.0, min(240.0, dx * gain))
    off_y = max(-240.0, min(239.0, dy * gain))
    frames = max(1, min(12, int(math.hypot(dx, dy) / 1.5)))
    return CENTRE[0] + off_x, CENTRE[1] + off_y, frames


def out_of_arena(line):
    dx = line["x"] - CENTRE[0]
    dy = line["y"] - CENTRE[1]
    if math.hypot(dx, dy) < 2.0:
        dx, dy = 1.0, 0.0
    scale = 240.0 / max(abs(dx), abs(dy))
    return CENTRE[0] + dx * scale, CENTRE[1] + dy * scale, 12


def play(replay, seed, first_mode, first_start, runs, work, max_frames):
    p = Player(replay, seed, work)
    p.add(0, "mouse 600 100 0")
    p.title_visit(700, first_mode, first_start)
    status, trace = p.simulate(6400 if first_start == 2 else 900)
    runs_seen = [line for line in trace if line["frame"] == 1]
    if not runs_seen:
        raise Failed("no run started")
    last = runs_seen[0]
    outcomes = []
    for index, plan in enumerate(runs):
        run_number = last["run"]
        if last["frame"] != 1:
            raise Failed(f"run {index + 1} did not start")
        run_shot_taken = plan["run_shot"] is None
        while True:
            wanting_rings = last["carried"] < plan["rings"] and last["ring_state"] == -1
            if wanting_rings:
                x, y, frames = toward_ring(last)
            elif last["carried"] < plan["rings"] and last["ring_state"] == 0:
                # The next ring is placed in the next frame; keep the course.
                x, y = p.pointer or CENTRE
                frames = 1
            elif last["carried"] < plan["rings"]:
                raise Failed(f"run {run_number}: no ring left to collect")
            elif plan["end"] == "escape":
                x, y, frames = out_of_arena(last)
            else:
                x, y, frames = CENTRE[0], CENTRE[1], 25
            if plan["end"] == "esc" and not wanting_rings and last["frame"] >= plan["frames"]:
                p.add(last["t"] + 2, "press esc")
                status, trace = p.simulate(last["t"] + 100)
                if status != 0:
                    raise Failed("Esc did not end the program")
                outcomes.append(("esc", trace[-1]))
                return p, outcomes
            p.point(last["t"], x, y)
            if not run_shot_taken and last["frame"] >= plan["run_shot_frame"]:
                p.add(last["t"] + 1, f"shot {plan['run_shot']}")  # between two frames
                run_shot_taken = True
            status, trace = p.simulate(last["t"] + frames * FRAME_MS + 0.002)
            same_run = [line for line in trace if line["run"] == run_number]
            newest = same_run[-1]
            if newest["frame"] - last["frame"] < frames:
                last = newest
                break  # the frame after `newest` opened the results screen
            last = newest
            if last["frame"] > max_frames:
                raise Failed(f"run {run_number} went on past {max_frames} frames")

        results_at = last["t"]
        if plan["shot"]:
            p.add(results_at + 100, f"shot {plan['shot']}")
        if plan["answer"] == "esc":
            p.add(results_at + 150, "press esc")
        else:
            p.add(results_at + 150, f"mouse 320 240 {ANSWER_BUTTON[plan['answer']]}")
            p.add(results_at + 200, "mouse 320 240 0")
        p.pointer = None
        after = results_at + 200
        following = runs[index + 1] if index + 1 < len(runs) else None
        if plan["answer"] == "right":
            if plan["title_shot"]:
                p.add(after + 800, f"shot {plan['title_shot']}")
            if following is None:
                p.add(after + 850, "press esc")
            else:
                mode = plan["mode"] or first_mode
                p.title_visit(after + 850, mode, plan["start"])
        status, trace = p.simulate(after + 7000)
        ended = [line for line in trace if line["run"] == run_number][-1]
        if ended["end_code"] == 0:
            raise Failed(f"run {run_number} has no results screen")
        outcome = "escape" if distance_from_centre(ended) > ARENA_RADIUS else "capture"
        if outcome != plan["end"]:
            raise Failed(f"run {run_number} ended by {outcome}, wanted {plan['end']}")
        before_end = [line for line in trace if line["run"] == run_number][-2]
        if before_end["carried"] < plan["rings"]:
            raise Failed(f"run {run_number} collected {before_end['carried']} rings")
        outcomes.append((outcome, ended))
        if status == 0:
            if following is not None:
                raise Failed("the program ended before the plan did")
            return p, outcomes
        if following is None:
            raise Failed("the program is still running after the plan")
        next_runs = [line for line in trace if line["run"] == run_number + 1]
        if not next_runs:
            raise Failed(f"run {run_number + 1} did not start")
        last = next_runs[0]
    return p, outcomes


def seed_range(text):
    low, _, high = text.partition("-")
    return range(int(low), int(high or low) + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--replay", required=True, help="the loopchase-replay program")
    parser.add_argument("--mode", choices=sorted(MODE_BUTTON), default="escape")
    parser.add_argument("--start", type=int, choices=(1, 2, 4), default=1,
                        help="the button that leaves the first title visit")
    parser.add_argument("--seeds", default="1-100", help="seeds to try, LOW-HIGH")
    parser.add_argument("--run", action="append", required=True, help="one run's plan")
    parser.add_argument("--max-frames", type=int, default=20000)
    parser.add_argument("--out", required=True, help="the script to write")
    args = parser.parse_args()
    runs = [parse_run_plan(text) for text in args.run]
    replay = os.path.abspath(args.replay)
    for seed in seed_range(args.seeds):
        with tempfile.TemporaryDirectory(prefix="loopchase-autopilot-") as work:
            try:
                player, outcomes = play(replay, seed, args.mode, args.start, runs, work, args.max_frames)
            except Failed as failure:
                print(f"seed {seed}: {failure}", file=sys.stderr)
                continue
        command = ["tools/autopilot.py", "--replay", "BUILD/tools/loopchase-replay", "--mode", args.mode]
        if args.start != 1:
            command += ["--start", str(args.start)]
        command += ["--seeds", f"{seed}-{seed}"]
        for text in args.run:
            command += ["--run", text]
        command += ["--out", os.path.basename(args.out)]
        with open(args.out, "w") as f:
            f.write("# made by: " + shlex.join(command) + "\n")
            for number, (outcome, line) in enumerate(outcomes, 1):
                f.write(f"# run {number}: {outcome} at frame {line['frame']}, carried {line['carried']}, "
                        f"banked {line['banked']}, streak_best {line['streak_best']}\n")
            f.write(f"seed {seed}\n")
            f.write(player.script_text())
        print(f"seed {seed}: {args.out}")
        return 0
    print("autopilot: no seed followed the plan", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
