"""Whole runs through each mode: the rings, the escapes and captures, the
scores and records they leave, and the title page that comes back with the
new record's thumbnail."""

from replay_rules import FIRST_FRAME_MS, SURVIVAL, check_rules, script
from replay_screens import (
    check_escape_screen, check_record_lines, check_record_picture, check_tallies, check_text, compare_title,
    record_file, title_page)
from replay_support import CAPTURE_COLOUR, CENTRE_X, CENTRE_Y, Sandbox, load_glyphs, play, read_shot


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
