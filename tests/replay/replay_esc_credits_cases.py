"""Esc on the title page, during play and on the results screen, and the
credits that the right button brings up from the title page."""

import math

from replay_rules import ESCAPE, FIRST_FRAME_MS, TITLE_LEFT_MS, check_rules, micro
from replay_screens import check_text
from replay_support import CAPTURE_COLOUR, FRAME_MS, Sandbox, load_glyphs, play, read_shot, to_565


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
