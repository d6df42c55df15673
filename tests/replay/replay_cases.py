#!/usr/bin/env python3
"""Whole-game checks: scripts played by loopchase-replay, judged by what a
player would see on the screen, what the game keeps in its files, and the
numbers of the trace that the game's rules fix.

    replay_cases.py --replay BIN --source DIR CASE

Each case plays in a temporary directory of its own and removes it (set
LOOPCHASE_KEEP_REPLAY_DIRS=1 to keep it). Exit status 0 when every check of
the case holds, 1 otherwise.
"""

import argparse
import difflib
import math
import os
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # leave no cache beside the sources

from replay_support import (
    ARENA_RADIUS, BEST_TALLY_COLOUR, CAPTURE_COLOUR, CENTRE_X, CENTRE_Y, ESCAPE_COLOUR, FRAME_MS, TALLY_COLOUR,
    CheckFailed, Checker, Sandbox, circle_extremes, distance_from_centre, file_bytes, load_glyphs, moved,
    paint_text, play, read_shot, replay_command, runs_of, known_step, tally_centre, text_differences,
    thumbnail_block, thumbnail_header, thumbnail_pixel_bytes, to_565)

START_CHASERS = {0: 81, 1: 9, 2: 1}
ESCAPE, SURVIVAL, MAXRUN = 0, 1, 2
RING_RADIUS = 7

# The title screen: passes read the mouse at 700.01 ms and every 20.01 ms
# after; the scripts click below the green line at 750 ms, so the pass reading
# at 760.04 ms leaves the page at the end of its 20 ms wait.
TITLE_LEFT_MS = 780.04
FIRST_FRAME_MS = TITLE_LEFT_MS + FRAME_MS

# Text cells that the results screen prints after the capture of a new record.
RECORD_LINES = [(10, 1, "saving.."), (11, 1, "press button to continue")]


def micro(t):
    return int(round(t * 1000))


# Rules over a whole trace ----------------------------------------------------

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


# Screens -----------------------------------------------------------------------

def check_text(c, picture, glyphs, row, column, text, colour, what):
    wrong = text_differences(picture, glyphs, row, column, text, colour)
    c.check(not wrong, f"{what}: {len(wrong)} pixels of {text!r} at row {row}, column {column} "
                       f"are not as printed in {colour:06X} (first {wrong[:3]})")


def in_record_lines(x, y):
    return any(top <= y < top + 8 and 0 <= x < 8 * len(text)
               for top, text in ((8 * (row - 1), text) for row, _, text in RECORD_LINES))


def check_tallies(c, picture, banked, streak_best, record_lines, what):
    """The tally circles of an escape: 1..banked in the current-streak colour,
    the rest up to streak_best in the best-streak colour, none after."""
    for i in range(1, max(banked, streak_best) + 2):
        cx, cy = tally_centre(i)
        colour = TALLY_COLOUR if i <= banked else BEST_TALLY_COLOUR if i <= streak_best else None
        for px, py in circle_extremes(cx, cy, 5):
            if py >= picture.height or (record_lines and in_record_lines(px, py)):
                continue
            if colour is None:
                c.check(not picture.shows(px, py, to_565(TALLY_COLOUR)) and
                        not picture.shows(px, py, to_565(BEST_TALLY_COLOUR)),
                        f"{what}: a tally circle {i} at ({cx},{cy}) beyond {streak_best}")
            else:
                c.check(picture.shows(px, py, to_565(colour)),
                        f"{what}: tally circle {i} at ({cx},{cy}): pixel ({px},{py}) is {picture.at(px, py)}, "
                        f"not {colour:06X}")


def check_escape_screen(c, picture, glyphs, banked, streak_best, new_record, what):
    check_text(c, picture, glyphs, 9, 36, "ESCAPE!", ESCAPE_COLOUR, what)
    check_tallies(c, picture, banked, streak_best, new_record, what)
    check_record_lines(c, picture, glyphs, new_record, what)


def check_record_lines(c, picture, glyphs, printed, what):
    if printed:
        for row, column, text in RECORD_LINES:
            check_text(c, picture, glyphs, row, column, text, TALLY_COLOUR, what)
    else:
        painted = [(x, y) for y in range(72, 88) for x in range(0, 192)
                   if picture.shows(x, y, to_565(TALLY_COLOUR))]
        c.check(not painted, f"{what}: the lines of a new record are printed (pixels {painted[:3]})")


# Thumbnail pixels of a block of k pixels in the tally colour 0xE1E196 and
# 4 - k black ones. The tally colour is (28, 56, 18) in 5-6-5 and reads back
# widened as (231, 227, 148): red 28 x 8 + 28 / 4, green 56 x 4 + 56 / 16,
# blue 18 x 8 + 18 / 4. A quarter of the channel sums, to the nearest integer
# with halves to even, then cut to 5-6-5:
#   k = 1: 57.75, 56.75, 37     -> 58, 57, 37    -> (7, 14, 4)
#   k = 2: 115.5, 113.5, 74     -> 116, 114, 74  -> (14, 28, 9)
#   k = 3: 173.25, 170.25, 111  -> 173, 170, 111 -> (21, 42, 13)
# Four pixels of one colour give that colour back (the quarter of four equal
# widened values is the value, whose top bits are the 5-6-5 ones).
TALLY_AND_BLACK_BLOCKS = {1: 7 << 11 | 14 << 5 | 4, 2: 14 << 11 | 28 << 5 | 9, 3: 21 << 11 | 42 << 5 | 13}


def block_colour(shot, block):
    """The thumbnail pixel that a block of the shot gives by the values above,
    or None for a block of other colours (or of an ambiguous green)."""
    levels = [shot.levels(x, y) for x, y in block]
    if all(len(options) == 1 and options == levels[0] for options in levels):
        return levels[0][0]
    tally = sum(shot.shows(x, y, to_565(TALLY_COLOUR)) for x, y in block)
    black = sum(shot.is_black(x, y) for x, y in block)
    if tally + black == 4 and tally in TALLY_AND_BLACK_BLOCKS:
        return TALLY_AND_BLACK_BLOCKS[tally]
    return None


def check_record_picture(c, data, results_shot, what):
    """The thumbnail picture file against the results screen it was taken
    from: its headers, its row 0 left black, and every pixel whose block of
    the screen is of one colour, or of the tally colour and black. The two
    record lines are printed after the capture, so the blocks under them are
    left out (a shot that shows the lines cannot tell what was there)."""
    c.equal(len(data), 57654, f"{what}: size")
    c.equal(data[:54], thumbnail_header(), f"{what}: headers")
    c.check(all(thumbnail_pixel_bytes(data, u, 0) == (0, 0, 0) for u in range(160)),
            f"{what}: row 0 is not black")
    wrong = []
    checked = {"one colour": 0, "tally and black": 0}
    for v in range(1, 120):
        for u in range(160):
            block = thumbnail_block(u, v)
            if any(in_record_lines(x, y) for x, y in block):
                continue
            expected = block_colour(results_shot, block)
            if expected is None:
                continue
            uniform = len({results_shot.at(x, y) for x, y in block}) == 1
            checked["one colour" if uniform else "tally and black"] += 1
            if thumbnail_pixel_bytes(data, u, v) != file_bytes(expected):
                wrong.append((u, v))
    c.check(not wrong, f"{what}: {len(wrong)} thumbnail pixels differ from their blocks of the results "
                       f"screen (first {wrong[:4]})")
    for kind, count in checked.items():
        c.check(count > 0, f"{what}: no block of {kind} to check")


def record_file(values):
    """high.dat as the game leaves it after writing {offset: value}."""
    end = max(values) + 4
    data = bytearray(end)
    for offset, value in values.items():
        data[offset:offset + 4] = struct.pack("<i", value)
    return bytes(data)


def script(args, name):
    with open(os.path.join(args.source, "tests", "replay", "scripts", name)) as f:
        return f.read()


# Cases -----------------------------------------------------------------------

def case_road(c, args):
    """The typical road: SURVIVAL chosen with the middle button in the red box,
    started with the left button, rings collected, an escape, the record saved,
    the left button on the results screen, the next run with the streak kept."""
    glyphs = load_glyphs(args.source)
    with Sandbox() as box:
        played = play(args.replay, script(args, "road.script"), box.directory)
        c.equal(played.status, 0, "exit status")
        runs = check_rules(c, played.trace)
        c.require(len(runs) == 2, f"{len(runs)} runs, expected 2")
        first, second = runs
        c.check(all(line["mode"] == SURVIVAL for line in played.trace), "the mode is SURVIVAL throughout")
        c.equal(first["lines"][0]["t_text"], f"{FIRST_FRAME_MS:.3f}", "the first frame's time")
        c.equal(first["lines"][0]["chaser_count"], 9, "chasers at the start of SURVIVAL")
        c.equal(first["outcome"], "escape", "run 1")
        rings = first["rings"]
        c.check(rings >= 2, f"run 1 collected {rings} rings")
        carried_seen = sorted({line["carried"] for line in first["lines"]})
        c.equal(carried_seen, list(range(rings + 1)), "carried rises one ring at a time")
        end = first["end"]
        c.equal((end["carried"], end["banked"], end["streak_best"], end["end_code"]),
                (rings, rings, rings, -1), "run 1's end (carried, banked, streak_best, end_code)")
        start = second["lines"][0]
        c.equal((start["banked"], start["streak_best"], start["carried"]), (rings, rings, 0),
                "run 2's first frame keeps the streak (banked, streak_best, carried)")
        c.check(max(line["chaser_count"] for line in played.trace) > 9, "the swarm grew")
        c.equal((second["outcome"], second["end"]["quit_flag"]), ("esc", 0), "run 2 left with Esc")

        c.equal(played.read("high.dat"), record_file({384: rings}), "high.dat")
        shot = read_shot(played, "results.bmp")
        check_escape_screen(c, shot, glyphs, rings, rings, True, "results screen")
        check_record_picture(c, played.read("high1.bmp"), shot, "high1.bmp")
        c.check(not played.exists("high0.bmp") and not played.exists("high2.bmp"),
                "only the SURVIVAL thumbnail is written")


def case_escape_capture(c, args):
    """ESCAPE: an escape banks a ring; the next run ends in a capture that
    loses it and leaves the record as the escape set it."""
    glyphs = load_glyphs(args.source)
    with Sandbox() as box:
        played = play(args.replay, script(args, "escape_capture.script"), box.directory)
        c.equal(played.status, 0, "exit status")
        runs = check_rules(c, played.trace)
        c.require(len(runs) == 3, f"{len(runs)} runs, expected 3")
        escaped, captured, after = runs
        c.equal(escaped["lines"][0]["chaser_count"], 81, "chasers at the start of ESCAPE")
        c.equal(escaped["outcome"], "escape", "run 1")
        rings = escaped["rings"]
        c.equal(rings, 1, "rings of run 1 (one ring per run in ESCAPE)")
        c.equal(escaped["end"]["banked"], rings, "banked after the escape")
        c.equal((captured["lines"][0]["banked"], captured["lines"][0]["chaser_count"]), (rings, 81 + rings),
                "run 2 starts with the streak and the swarm the ring grew")
        c.equal(captured["outcome"], "capture", "run 2")
        c.equal((captured["end"]["banked"], captured["end"]["carried"], captured["end"]["streak_best"],
                 captured["end"]["chaser_count"]), (0, 0, rings, 81),
                "after the capture (banked, carried, streak_best, chaser_count)")
        c.equal((after["lines"][0]["banked"], after["lines"][0]["chaser_count"]), (0, 81),
                "run 3 starts from nothing")

        escape_shot = read_shot(played, "escape.bmp")
        check_escape_screen(c, escape_shot, glyphs, rings, rings, True, "escape screen")
        capture_shot = read_shot(played, "captured.bmp")
        check_text(c, capture_shot, glyphs, 9, 36, "CAPTURED", CAPTURE_COLOUR, "capture screen")
        check_tallies(c, capture_shot, 0, 0, False, "capture screen")
        check_record_lines(c, capture_shot, glyphs, False, "capture screen")
        c.equal(played.read("high.dat"), record_file({0: rings}), "high.dat after the capture")
        check_record_picture(c, played.read("high0.bmp"), escape_shot, "high0.bmp after the capture")


def case_maxrun(c, args):
    """MAXRUN: every run starts from nothing; the record is the most rings of
    one run, and an escape with fewer rings saves nothing."""
    glyphs = load_glyphs(args.source)
    with Sandbox() as box:
        played = play(args.replay, script(args, "maxrun.script"), box.directory)
        c.equal(played.status, 0, "exit status")
        runs = check_rules(c, played.trace)
        c.require(len(runs) == 3, f"{len(runs)} runs, expected 3")
        best = 0
        record_run = None
        for number, run in enumerate(runs, 1):
            start = run["lines"][0]
            c.equal((start["banked"], start["chaser_count"]), (0, 1),
                    f"run {number}'s first frame (banked, chaser_count)")
            for line in run["lines"][:-1]:
                if not c.check(line["chaser_count"] == 1 + line["carried"],
                               f"run {number} frame {line['frame']}: {line['chaser_count']} chasers "
                               f"with {line['carried']} rings"):
                    break
            if run["outcome"] != "escape":
                continue
            c.equal((run["end"]["banked"], run["end"]["carried"], run["end"]["chaser_count"]), (0, 0, 1),
                    f"run {number} after its escape (banked, carried, chaser_count)")
            streak_best = max(best, run["rings"])
            shot = read_shot(played, f"results{number}.bmp")
            check_escape_screen(c, shot, glyphs, run["rings"], streak_best, run["rings"] > best,
                                f"run {number}'s results screen")
            if run["rings"] > best:
                best, record_run = run["rings"], (number, shot)
        c.equal([run["outcome"] for run in runs], ["escape", "escape", "esc"], "outcomes")
        c.check(runs[1]["rings"] < runs[0]["rings"], "run 2 collected fewer rings than run 1")
        c.equal(played.read("high.dat"), record_file({896: best}), "high.dat")
        c.require(record_run is not None, "no record was set")
        check_record_picture(c, played.read("high2.bmp"), record_run[1], f"high2.bmp (run {record_run[0]})")


def title_page(glyphs, mode_name, pointer):
    """The title page as it is drawn before its thumbnails (5-6-5 rows),
    with the cursor marker at `pointer`."""
    page = [[0] * 640 for _ in range(480)]
    red = to_565(0xFF0000)
    for x in range(1, 640):
        page[30][x] = page[50][x] = red
    for y in range(30, 51):
        page[y][1] = page[y][639] = red
    for x in range(640):
        page[168][x] = to_565(0x00FA00)
    paint_text(page, glyphs, 1, 30, "loopchase", 0xA0BEFA)
    paint_text(page, glyphs, 2, 14, "collect and escape with as many rings as possible", 0x96FA96)
    paint_text(page, glyphs, 3, 28, "GAME MODE:", 0xE1E196)
    paint_text(page, glyphs, 3, 38, mode_name.ljust(32, "\0"), 0xE1E196)
    paint_text(page, glyphs, 5, 14, "use the mouse buttons inside the box to change game mode", 0x969696)
    paint_text(page, glyphs, 33, 28, "start", 0xFFFFFF)
    paint_text(page, glyphs, 36, 21, "left mouse button to continue, rmb for splashscreen", 0xC89696)
    paint_text(page, glyphs, 17, 20, "press 1 for cursor", 0xC89696)
    px, py = pointer
    for mx, my in ((px - 3, py), (px + 3, py), (px, py - 3), (px, py + 3)):
        page[my][mx] = to_565(0xFFFFFF)
    return page


THUMBNAIL_LEFT = (0, 213, 427)


def compare_title(title, page, thumbnail_files):
    """Pixels of a title shot that differ from the page with the thumbnails
    combined in (each the bytes of a picture file, or None for black)."""
    wrong = []
    for y in range(480):
        for x in range(640):
            index = next((i for i, left in enumerate(THUMBNAIL_LEFT) if left <= x < left + 160), None)
            if 320 <= y < 440 and index is not None and thumbnail_files[index] is not None:
                # Black page XOR thumbnail: the thumbnail's own pixel.
                ok = title.at(x, y) == thumbnail_pixel_bytes(thumbnail_files[index], x - THUMBNAIL_LEFT[index],
                                                             y - 320)
            else:
                ok = title.shows(x, y, page[y][x])
            if not ok:
                wrong.append((x, y))
    return wrong


def case_back_to_title(c, args):
    """The right button on the results screen: the title page comes back and
    shows the new record's thumbnail; leaving it starts the scores afresh."""
    glyphs = load_glyphs(args.source)
    with Sandbox() as box:
        played = play(args.replay, script(args, "back_to_title.script"), box.directory)
        c.equal(played.status, 0, "exit status")
        runs = check_rules(c, played.trace)
        c.require(len(runs) == 2, f"{len(runs)} runs, expected 2")
        first, second = runs
        c.equal((first["outcome"], first["end"]["end_code"]), ("escape", -2), "run 1 (outcome, end_code)")
        rings = first["rings"]
        c.check(rings >= 1, f"run 1 collected {rings} rings")
        start = second["lines"][0]
        c.equal((start["visit"], start["banked"], start["streak_best"], start["carried"], start["chaser_count"]),
                (2, 0, 0, 0, 9), "the run after the title (visit, banked, streak_best, carried, chaser_count)")

        results = read_shot(played, "results.bmp")
        record = played.read("high1.bmp")
        check_record_picture(c, record, results, "high1.bmp")
        title = read_shot(played, "title.bmp")
        page = title_page(glyphs, "SURVIVAL", (CENTRE_X, CENTRE_Y))
        wrong = compare_title(title, page, [None, record, None])
        c.check(not wrong, f"title page: {len(wrong)} pixels differ from the page with the new thumbnail "
                           f"(first {wrong[:4]})")
        # Where the results screen had "ESCAPE!" and the first tally circle,
        # the SURVIVAL thumbnail on the title is not black.
        escape_text = [title.is_black(213 + u, 320 + v) for u in range(70, 84) for v in (17, 18)]
        c.check(not all(escape_text), "the thumbnail shows the outcome line")
        first_circle = [title.is_black(213 + u, 320 + v) for u in range(1, 4) for v in range(6, 10)]
        c.check(not all(first_circle), "the thumbnail shows the first tally circle")
        others = [title.is_black(left + u, 320 + v) for left in (0, 427) for u in range(160) for v in range(120)]
        c.check(all(others), "the ESCAPE and MAXRUN thumbnails stay black")


ESC_SCRIPTS = {
    # Esc held on the title page: the page returns, one frame is played, Esc
    # is still down at its end, and the program ends.
    "title": "0 mouse 600 100 0\n750 press esc\n",
    # Esc during play ends the run at the end of the frame that sees it held.
    "play": "0 mouse 600 100 0\n750 mouse 300 300 1\n770 mouse 300 300 0\n900 press esc\n",
    # Esc pressed and let go between two frames' exit tests is not seen.
    "play_tap": "0 mouse 600 100 0\n750 mouse 300 300 1\n770 mouse 300 300 0\n"
                "900.5 press esc\n902 release esc\n1000 press esc\n",
    # Esc on the results screen of a capture (the marker held at the centre).
    "results": "# seed 3\n0 mouse 600 100 0\n750 mouse 300 300 1\n770 mouse 300 300 0\n"
               "20000 shot captured.bmp\n20050 press esc\n",
}


def title_left_by_esc(press_ms):
    """Esc is looked at after each pass's wait; the waits end at 720.01 ms and
    every 20.01 ms after."""
    k = max(0, math.ceil((micro(press_ms) - 720010) / 20010))
    return (720010 + 20010 * k) / 1000


def first_frame_at_or_after(ms, first=FIRST_FRAME_MS):
    n = max(0, math.ceil((micro(ms) - micro(first)) / micro(FRAME_MS)))
    return n + 1


def case_esc(c, args):
    """Esc on the title screen, during play and on the results screen: each
    ends the program with status 0, and only where it is held when looked at."""
    glyphs = load_glyphs(args.source)
    for name, text in ESC_SCRIPTS.items():
        with Sandbox() as box:
            played = play(args.replay, text, box.directory)
            what = f"Esc ({name})"
            c.equal(played.status, 0, f"{what}: exit status")
            if not c.check(played.trace, f"{what}: no frame was played"):
                continue
            runs = check_rules(c, played.trace)
            last = played.trace[-1]
            c.equal(len(runs), 1, f"{what}: runs")
            if name == "title":
                c.equal(len(played.trace), 1, f"{what}: frames")
                c.equal((last["t_text"], last["end_code"], last["chaser_count"]),
                        (f"{title_left_by_esc(750) + FRAME_MS:.3f}", 0, 81),
                        f"{what}: the one frame (t, end_code, chaser_count)")
            elif name in ("play", "play_tap"):
                esc_ms = 900 if name == "play" else 1000
                c.equal(len(played.trace), first_frame_at_or_after(esc_ms), f"{what}: frames")
                c.equal((last["end_code"], last["quit_flag"]), (0, 0), f"{what}: (end_code, quit_flag)")
            else:
                c.equal(runs[0]["outcome"], "capture", f"{what}: outcome")
                c.equal((last["end_code"], last["quit_flag"]), (-1, -1), f"{what}: (end_code, quit_flag)")
                shot = read_shot(played, "captured.bmp")
                check_text(c, shot, glyphs, 9, 36, "CAPTURED", CAPTURE_COLOUR, f"{what}: results screen")
            c.equal(played.read("high.dat"), b"", f"{what}: high.dat (created empty, nothing saved)")


CREDIT_LINES = [
    (1, 1, "Quillmarch", 0xC89696),
    (1, 12, "Meadows' Crossing v1.0", 0x787832),
    (1, 35, "by Lanternfish Studio", 0x96FA96),
    (2, 1, "based on village catchers", 0xA0BEFA),
    (3, 1, "dedicated to parlour croquet", 0xE1E196),
]

CREDITS_MS = 5500


def case_credits(c, args):
    """The credits come only for the right button alone below the green line;
    they stay 5500 ms unless a key stroke cuts them short."""
    glyphs = load_glyphs(args.source)
    credits_start = TITLE_LEFT_MS
    cases = [
        # (what, start button, extra lines, first frame's time)
        ("right button", 2, "", credits_start + CREDITS_MS + FRAME_MS),
        ("left button", 1, "", FIRST_FRAME_MS),
        ("middle button", 4, "", FIRST_FRAME_MS),
        ("left and right", 3, "", FIRST_FRAME_MS),
        # A stroke at 2000 ms is found at the check before the 50 ms step
        # that starts at 780.04 + 25 x 50 ms.
        ("right button, a key typed", 2, "2000 press a\n2010 release a\n", credits_start + 1250 + FRAME_MS),
    ]
    for what, button, extra, first_frame in cases:
        # A shot during the credits, or during the first frame without them;
        # Esc ends the program at the end of the second frame.
        shot_ms = 1500 if button == 2 else first_frame - 1
        lines = [(0, "mouse 600 100 0"), (750, f"mouse 300 300 {button}"), (770, "mouse 300 300 0"),
                 (shot_ms, "shot during.bmp"), (first_frame + 2, "press esc")]
        for extra_line in extra.splitlines():
            at, event = extra_line.split(" ", 1)
            lines.append((float(at), event))
        text = "".join(f"{at:.3f} {event}\n" for at, event in sorted(lines))
        with Sandbox() as box:
            played = play(args.replay, text, box.directory)
            c.equal(played.status, 0, f"{what}: exit status")
            if not c.check(played.trace, f"{what}: no frame was played"):
                continue
            c.equal(played.trace[0]["t_text"], f"{first_frame:.3f}", f"{what}: the first frame's time")
            c.equal(played.trace[0]["mode"], ESCAPE, f"{what}: the mode stays ESCAPE")
            shot = read_shot(played, "during.bmp")
            shows_credits = button == 2
            if shows_credits:
                for row, column, line, colour in CREDIT_LINES:
                    check_text(c, shot, glyphs, row, column, line, colour, f"{what}: credits")
                lit = [(x, y) for y in range(24, 480) for x in range(640) if not shot.is_black(x, y)]
                c.check(not lit, f"{what}: the screen below the credits is not clear ({lit[:3]})")
            else:
                lit = [(x, y) for y in range(24) for x in range(448)
                       if any(shot.shows(x, y, to_565(colour)) for _, _, _, colour in CREDIT_LINES)]
                c.check(not lit, f"{what}: credits on the play field ({lit[:3]})")


def run_replay_alone(args, box, argv, script_text=None, name="play.script"):
    if script_text is not None:
        with open(os.path.join(box.directory, name), "w") as f:
            f.write(script_text)
    return subprocess.run(replay_command(args.replay) + argv, cwd=box.directory, capture_output=True, text=True,
                          timeout=600)


def case_errors(c, args):
    """The replay program's own answers to a bad command line, a missing or
    malformed script, and a game that outlives the limit."""
    program = "loopchase-replay: "
    good = "0 mouse 600 100 0\n750 press esc\n"
    command_lines = [
        ("unknown option", ["--bogus", "play.script"], "unknown option --bogus"),
        ("no script", [], "no script given"),
        ("two scripts", ["play.script", "play.script"], "only one script"),
        ("seed without a value", ["play.script", "--seed"], "--seed needs a value"),
        ("seed not a number", ["--seed", "abc", "play.script"], "--seed wants a number"),
        ("negative limit", ["--limit", "-5", "play.script"], "--limit wants a number of milliseconds"),
        ("missing script", ["nothing-here.script"], "nothing-here.script: cannot read the script"),
        ("directory that is not there", ["--dir", "no/such/dir", "play.script"], "no/such/dir: cannot enter"),
    ]
    for what, argv, message in command_lines:
        with Sandbox() as box:
            result = run_replay_alone(args, box, argv, good)
            c.equal(result.returncode, 2, f"{what}: exit status")
            c.check(result.stderr.startswith(program) and message in result.stderr,
                    f"{what}: message {result.stderr!r} lacks {message!r}")

    malformed = [
        ("not a time", "abc mouse 1 2 0"),
        ("X beyond the screen", "100 mouse 640 0 0"),
        ("Y beyond the screen", "100 mouse 0 480 0"),
        ("button mask beyond 7", "100 mouse 0 0 8"),
        ("too few mouse values", "100 mouse 1 2"),
        ("unknown event", "100 jump"),
        ("unknown key", "100 press nokey"),
        ("shot without a file", "100 shot"),
        ("time without an event", "100"),
        ("time going back", "10 mouse 1 1 0"),
        ("negative time", "-5 mouse 1 1 0"),
    ]
    for what, bad_line in malformed:
        with Sandbox() as box:
            text = "# a comment\n50 mouse 600 100 0\n" + bad_line + "\n750 press esc\n"
            result = run_replay_alone(args, box, ["bad.script"], text, "bad.script")
            c.equal(result.returncode, 2, f"{what}: exit status")
            c.check(result.stderr.startswith(program + "bad.script:3:"),
                    f"{what}: message {result.stderr!r} does not name bad.script:3")

    limits = [
        # (what, argv, script, expected message)
        ("limit given", ["--limit", "5000"], "0 mouse 600 100 0\n", "the game was still running at 5000 ms"),
        ("limit with a fraction", ["--limit", "1234.5"], "0 mouse 600 100 0\n",
         "the game was still running at 1234.500 ms"),
        ("default limit", [], "1000 mouse 600 100 0\n", "the game was still running at 601000 ms"),
    ]
    for what, argv, text, message in limits:
        with Sandbox() as box:
            result = run_replay_alone(args, box, argv + ["play.script"], text)
            c.equal(result.returncode, 3, f"{what}: exit status")
            c.equal(result.stderr.strip(), program + message, f"{what}: message")

    # A run left waiting on the results screen also runs into the limit, and
    # the trace holds the frames before it.
    with Sandbox() as box:
        text = "# seed 3\n0 mouse 600 100 0\n750 mouse 300 300 1\n770 mouse 300 300 0\n"
        played = play(args.replay, text, box.directory, extra_args=["--limit", "20000"])
        c.equal(played.status, 3, "results screen at the limit: exit status")
        c.check(played.trace and played.trace[-1]["end_code"] == 0, "results screen at the limit: trace")

    # Shots go where the program was started; the game's files go to --dir.
    with Sandbox() as box:
        game_dir = box.subdirectory("game")
        text = "0 mouse 600 100 0\n740 shot title.bmp\n750 press esc\n"
        result = run_replay_alone(args, box, ["--dir", "game", "play.script"], text)
        c.equal(result.returncode, 0, "--dir: exit status")
        c.check(os.path.exists(os.path.join(box.directory, "title.bmp")), "--dir: the shot is where it started")
        c.check(os.path.exists(os.path.join(game_dir, "high.dat")), "--dir: high.dat is in the game's directory")
        c.check(not os.path.exists(os.path.join(box.directory, "high.dat")), "--dir: no high.dat where it started")


def without_seed_lines(text):
    return "".join(line for line in text.splitlines(True) if not line.startswith("seed "))


def case_seed_line(c, args):
    """A script's seed line seeds the game as --seed would; --seed overrides
    it; a malformed one is refused with its line number."""
    with_line = script(args, "escape_capture.script")  # "seed 13" before its events
    c.check("\nseed 13\n" in with_line, "escape_capture.script has its seed line")
    bare = without_seed_lines(with_line).replace("# seed 13\n", "")

    def trace_of(text, argv):
        with Sandbox() as box:
            with open(os.path.join(box.directory, "play.script"), "w") as f:
                f.write(text)
            result = run_replay_alone(args, box, argv + ["--trace", "play.trace", "play.script"])
            c.equal(result.returncode, 0, f"{argv}: exit status ({result.stderr.strip()})")
            with open(os.path.join(box.directory, "play.trace")) as f:
                return f.read()

    by_line = trace_of(with_line, [])
    c.check(by_line and by_line == trace_of(bare, ["--seed", "13"]),
            "the seed line plays as --seed 13 does")
    overridden = trace_of(with_line, ["--seed", "1"])
    c.check(overridden == trace_of(bare, ["--seed", "1"]), "--seed 1 overrides the seed line")
    c.check(overridden != by_line, "seed 1 plays other chasers than seed 13")
    # The chasers' hash of the first frame: the seed fixes where they start.
    c.check(by_line.split("\n")[0].split()[-1] != overridden.split("\n")[0].split()[-1],
            "the first frame's chasers differ between the seeds")

    # Seeds as the clock gives them: the fraction is kept, the generator
    # takes the whole seconds, so 13.75 and 13 play alike.
    c.check(trace_of(with_line.replace("\nseed 13\n", "\nseed 1.3750000000000000e+01\n"), []) == by_line,
            "seed 1.3750000000000000e+01 plays as seed 13")

    malformed = [
        ("no value", "seed", 2),
        ("two values", "seed 1 2", 2),
        ("not a number", "seed abc", 2),
        ("hexadecimal", "seed 0x10", 2),
        ("infinite", "seed 1e400", 2),
        ("after an event", "0 mouse 600 100 0\nseed 3", 3),
        ("a second one", "seed 3\nseed 4", 3),
    ]
    for what, lines, line_number in malformed:
        with Sandbox() as box:
            text = "# a comment\n" + lines + "\n750 press esc\n"
            result = run_replay_alone(args, box, ["bad.script"], text, "bad.script")
            c.equal(result.returncode, 2, f"seed line {what}: exit status")
            c.check(result.stderr.startswith(f"loopchase-replay: bad.script:{line_number}:"),
                    f"seed line {what}: message {result.stderr!r} does not name bad.script:{line_number}")
        with Sandbox() as box:
            result = run_replay_alone(args, box, ["--seed", "5", "bad.script"], text, "bad.script")
            c.equal(result.returncode, 2, f"seed line {what} with --seed: still refused")


GOLDEN = {
    "survival": "road.script",
    "escape": "escape_capture.script",
    "maxrun": "maxrun.script",
}


def golden_path(args, name):
    return os.path.join(args.source, "tests", "replay", "golden", f"{name}.trace")


def case_golden(c, args, name, regenerate=False):
    """The whole trace of a fixed seed and script, byte for byte."""
    text = script(args, GOLDEN[name])
    with Sandbox() as box:
        played = play(args.replay, text, box.directory)
        c.equal(played.status, 0, "exit status")
        trace = played.read("play.trace").decode()
    if regenerate:
        with open(golden_path(args, name), "w") as f:
            f.write(trace)
        print(f"wrote {golden_path(args, name)}")
        return
    with open(golden_path(args, name)) as f:
        golden = f.read()
    if trace != golden:
        diff = list(difflib.unified_diff(golden.splitlines(), trace.splitlines(), "golden", "played",
                                         lineterm="", n=1))
        c.check(False, f"the trace differs from {GOLDEN[name]}'s golden trace:\n" + "\n".join(diff[:20]))
    else:
        c.check(True, "the trace is the golden one")


CASES = {
    "road": case_road,
    "escape_capture": case_escape_capture,
    "maxrun": case_maxrun,
    "back_to_title": case_back_to_title,
    "esc": case_esc,
    "credits": case_credits,
    "errors": case_errors,
    "seed_line": case_seed_line,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--runner", action="append", default=[],
                        help="a program (then its arguments, one per --runner) that runs the replay program")
    parser.add_argument("--source", required=True, help="the top of the source tree")
    parser.add_argument("--regenerate", action="store_true", help="golden cases: write the trace instead")
    parser.add_argument("case", help=" ".join(list(CASES) + [f"golden:{name}" for name in GOLDEN]))
    args = parser.parse_args()
    args.replay = args.runner + [os.path.abspath(args.replay)]
    args.source = os.path.abspath(args.source)
    c = Checker(args.case)
    try:
        if args.case.startswith("golden:"):
            case_golden(c, args, args.case.split(":", 1)[1], args.regenerate)
        else:
            CASES[args.case](c, args)
    except CheckFailed as stop:
        if str(stop) not in c.failures:
            c.failures.append(str(stop))
        print(f"stopped: {stop}")
    for failure in c.failures:
        print(f"FAILED: {failure}")
    passed = c.count - len(c.failures)
    print(f"{args.case}: {passed} passed, {len(c.failures)} failed")
    return 0 if not c.failures and c.count > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
