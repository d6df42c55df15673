"""The rules of the game over a whole trace: the marker's moves, the rings,
the scores, the swarm's size and the frame pacing, with the times of the
title screen that the scripts leave, and the scripts under scripts/."""

import math
import os

from replay_support import (
    ARENA_RADIUS, CENTRE_X, CENTRE_Y, FRAME_MS, distance_from_centre, known_step, moved, runs_of)


START_CHASERS = {0: 81, 1: 9, 2: 1}
ESCAPE, SURVIVAL, MAXRUN = 0, 1, 2
RING_RADIUS = 7

# The title screen: passes read the mouse at 700.01 ms and every 20.01 ms
# after; the scripts click below the green line at 750 ms, so the pass reading
# at 760.04 ms leaves the page at the end of its 20 ms wait.
TITLE_LEFT_MS = 780.04
FIRST_FRAME_MS = TITLE_LEFT_MS + FRAME_MS


def micro(t):
    return int(round(t * 1000))


def ring_step(c, where, mode, ring_state, ring, x, y, line):
    """The ring step of one frame, given the ring before it; returns
    (collected, ring_state, ring) after it and checks the line against them."""
    collected = False
    if ring_state == -1:
        collected = math.hypot(x - ring[0], y - ring[1]) < RING_RADIUS + 1
    elif ring_state == 0:
        ring = (line["ring_x"], line["ring_y"])
        apart = math.hypot(ring[0] - x, ring[1] - y)
        c.check(apart > RING_RADIUS, f"{where}: ring placed {apart:.3f} from the marker")
        c.check(math.hypot(ring[0] - CENTRE_X, ring[1] - CENTRE_Y) <= 216.5,
                f"{where}: ring placed at {ring}, beyond 216 from the centre")
        collected = apart < RING_RADIUS + 1
    if collected:
        ring_state = -2 if mode == ESCAPE else 0
    elif ring_state == 0:
        ring_state = -1
    c.equal(line["ring_state"], ring_state, f"{where}: ring_state")
    c.equal((line["ring_x"], line["ring_y"]), ring, f"{where}: ring position")
    return collected, ring_state, ring


def check_rules(c, trace):
    """Every frame of every run against the rules of motion, rings, scores,
    swarm size and frame pacing. Returns the runs with their outcomes."""
    c.require(trace, "the trace is empty")
    survival_ticks = 0
    visit = 0
    previous_end = None
    model = {}
    results = []
    runs = runs_of(trace)
    for run_index, run in enumerate(runs):
        first = run[0]
        mode = first["mode"]
        where = f"run {first['run']}"
        new_visit = previous_end is None or previous_end["end_code"] == -2
        if new_visit:
            visit += 1
            model = {"banked": 0, "streak_best": 0, "chaser_count": START_CHASERS[mode]}
        c.equal(first["run"], run_index + 1, f"{where}: run number")
        c.equal(first["visit"], visit, f"{where}: visit number")
        carried = 0
        ring_state, ring = 0, None
        x, y = float(CENTRE_X), float(CENTRE_Y)
        outcome = None
        for number, line in enumerate(run, 1):
            here = f"{where} frame {number}"
            c.equal(line["frame"], number, f"{here}: frame number")
            c.equal(line["mode"], mode, f"{here}: mode")
            is_end = line["end_code"] != 0
            if number > 1 and not is_end:
                c.equal(micro(line["t"]) - micro(run[number - 2]["t"]), micro(FRAME_MS), f"{here}: frame time")
            if line["buttons"] != 2:
                for axis, before, offset in (("x", x, line["mouse_x"] - CENTRE_X), ("y", y, line["mouse_y"] - CENTRE_Y)):
                    step = known_step(offset)
                    if step is not None:
                        c.equal(line[axis], moved(before, step),
                                f"{here}: marker {axis} after the move (pointer {line['mouse_x']},{line['mouse_y']})")
            x, y = line["x"], line["y"]
            outside = distance_from_centre(line) > ARENA_RADIUS
            if is_end:
                outcome = "escape" if outside else "capture"
                if outcome == "capture":
                    carried = 0
                    model["banked"] = 0
                    model["chaser_count"] = START_CHASERS[mode]
                else:
                    model["banked"] += carried
                    model["streak_best"] = max(model["streak_best"], model["banked"])
                    if mode == MAXRUN:
                        model["banked"] = 0
                        carried = 0
                        model["chaser_count"] = START_CHASERS[MAXRUN]
            else:
                c.check(not outside, f"{here}: the marker is outside the arena and the run goes on")
            collected, ring_state, ring = ring_step(c, here, mode, ring_state, ring, x, y, line)
            if collected:
                carried += 1
                if mode != SURVIVAL:
                    model["chaser_count"] += 1
            if mode == SURVIVAL:
                survival_ticks = (survival_ticks + 1) & 0xFF
                if survival_ticks > 250:
                    survival_ticks = 0
                    model["chaser_count"] = min(300, model["chaser_count"] + 1)
            c.equal(line["carried"], carried, f"{here}: carried")
            c.equal(line["banked"], model["banked"], f"{here}: banked")
            c.equal(line["streak_best"], model["streak_best"], f"{here}: streak_best")
            c.equal(line["chaser_count"], model["chaser_count"], f"{here}: chaser_count")
            last_of_program = run_index == len(runs) - 1 and number == len(run)
            if not last_of_program:
                c.equal(line["quit_flag"], 0, f"{here}: quit_flag")
            if is_end or last_of_program:
                c.check(number == len(run), f"{here}: frames after the run ended")
                break
        end = run[-1]
        if end["end_code"] == 0:
            c.check(run_index == len(runs) - 1, f"{where}: left with Esc, yet another run follows")
            outcome = "esc"
        c.equal(end["end_code"] in (0, -1, -2), True, f"{where}: end_code {end['end_code']}")
        results.append({"lines": run, "outcome": outcome, "end": end,
                        "rings": run[-2]["carried"] if len(run) > 1 else 0})
        previous_end = end
    return results


def script(args, name):
    with open(os.path.join(args.source, "tests", "replay", "scripts", name)) as f:
        return f.read()
