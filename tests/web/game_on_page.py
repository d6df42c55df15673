"""The game as the browser test reads and plays it on the page: its
pictures on the canvas (pixels, console-font text, the marker, the ring, the
arena) and a small autopilot that takes a ring and steers out.

The colours are the game's 0xRRGGBB ones; the canvas shows them as the
screen keeps them (see browser_support.widened).
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replay"))

from browser_support import FIND_MARKER, FIND_RING, LEFT, TOP, widened  # noqa: E402
from replay_support import load_glyphs  # noqa: E402

RED, GREEN, BLACK = 0xFF0000, 0x00FA00, 0x000000
TITLE_COLOUR, MODE_COLOUR, MARKER_COLOUR, RING_COLOUR = 0xA0BEFA, 0xE1E196, 0xA0BEFA, 0xE1E196
ESCAPE_COLOUR, CAPTURE_COLOUR = 0x96FA96, 0xC896C8
ARENA_POINTS = [(320, 0), (80, 240), (560, 240)]  # the arena outline's pure green

GLYPHS = load_glyphs(TOP)


# Reading the canvas ---------------------------------------------------------

def shows(browser, expected):
    """Whether every (x, y, 0xRRGGBB) is on the canvas."""
    seen = browser.pixels([(x, y) for x, y, _ in expected])
    return all(got == widened(rgb) for got, (_, _, rgb) in zip(seen, expected))


def shows_text(browser, row, column, text, colour):
    """Whether the cells from (row, column) hold the text as the console font
    prints it: the glyph in the colour, the rest of each cell black."""
    left, top = (column - 1) * 8, (row - 1) * 8
    data = browser.region(left, top, 8 * len(text), 8)
    ink, paper = widened(colour), widened(BLACK)
    for index, character in enumerate(text):
        rows = GLYPHS[ord(character)]
        for dy in range(8):
            for dx in range(8):
                i = (dy * 8 * len(text) + 8 * index + dx) * 4
                want = ink if rows[dy] & (0x80 >> dx) else paper
                if tuple(data[i:i + 3]) != want:
                    return False
    return True


def arena_shown(browser):
    """The title page cleared and the arena outline drawn; a chaser's erase
    may already have crossed one of the outline's points."""
    seen = browser.pixels(ARENA_POINTS + [(1, 30), (320, 168)])
    outline = sum(1 for r, g, b in seen[:3] if g >= 200 and r == 0 and b == 0)
    return outline >= 2 and seen[3:] == [widened(BLACK)] * 2


def title_page_shown(browser):
    red_box = [(1, 30), (320, 30), (639, 30), (1, 40), (639, 40), (1, 50), (320, 50), (639, 50)]
    inside_or_beside = [(0, 30), (0, 40), (2, 31), (638, 49), (320, 51)]
    green_line = [(0, 168), (320, 168), (639, 168)]
    return shows(browser, [(x, y, RED) for x, y in red_box] + [(x, y, BLACK) for x, y in inside_or_beside] +
                 [(x, y, GREEN) for x, y in green_line] + [(320, 167, BLACK), (320, 169, BLACK)])


def marker(browser):
    found = browser.run(FIND_MARKER, list(widened(MARKER_COLOUR)))
    return tuple(found) if found else None


def page_message(browser):
    return browser.run("const m = document.getElementById('message');"
                       "return m.classList.contains('shown') ?"
                       "  [m.querySelector('p').textContent, !document.getElementById('again').hidden] : null;")


def record_files(browser):
    """The page's record files as the game keeps them: {name: bytes}."""
    return {f["name"]: bytes(f["bytes"]) for f in browser.run(
        "return Module.loopchaseRecordFiles().map(f => ({name: f.name, bytes: Array.from(f.bytes)}))")}


# Playing -------------------------------------------------------------------

def start_run(browser):
    """A left click below the green line, at the centre; the page position of
    the click is where the page pointer was when the run put the game's
    pointer at the centre, and the steering stays within the page from there."""
    browser.click(320, 240, LEFT)
    browser.run_started_at = browser.page_position(320, 240)


def steer(browser, dx, dy):
    """The game's pointer at an offset from the centre. With the pointer lock
    the game's pointer moves with the page pointer's motion from where the
    run started; without it, it is where the page pointer is."""
    length = math.hypot(dx, dy)
    if length > 230:
        dx, dy = dx * 230 / length, dy * 230 / length
    if browser.run("return document.pointerLockElement === document.getElementById('canvas')"):
        x, y = browser.run_started_at
        browser.move_to_page(int(round(x + dx * browser.scale())), int(round(y + dy * browser.scale())))
    else:
        browser.move(int(320 + dx), int(240 + dy))


def collect_ring_and_escape(browser, steer=steer):
    """Steers to the ring until it is collected (a new one then shows
    elsewhere), then straight out of the arena; True on ESCAPE! after a
    ring, False on a capture or when it takes too long. `steer` puts the
    game's pointer at an offset from the centre (the page pointer by
    default)."""
    until = time.monotonic() + 25
    first_ring = None
    collected = False
    while time.monotonic() < until:
        if shows_text(browser, 9, 36, "ESCAPE!", ESCAPE_COLOUR):
            print(f"  the run: ESCAPE! {'after' if collected else 'before'} a ring")
            return collected
        if shows_text(browser, 9, 36, "CAPTURED", CAPTURE_COLOUR):
            print(f"  the run: CAPTURED {'after' if collected else 'before'} a ring")
            return False
        at = marker(browser)
        if at is None:
            time.sleep(0.02)
            continue
        if not collected:
            ring = browser.run(FIND_RING, list(widened(RING_COLOUR)))
            first_ring = first_ring or ring
            collected = ring is not None and first_ring is not None and ring != first_ring
        if not collected and first_ring is not None:
            dx, dy = first_ring[0] - at[0], first_ring[1] - at[1]
            distance = math.hypot(dx, dy)
            speed = min(60 + 1.5 * distance, 230)  # slower near the ring, so as not to overshoot
            steer(browser, dx / max(distance, 1) * speed, dy / max(distance, 1) * speed)
        elif collected:
            dx, dy = at[0] - 320, at[1] - 240
            distance = math.hypot(dx, dy)
            steer(browser, dx / max(distance, 1) * 230, dy / max(distance, 1) * 230)
        time.sleep(0.02)
    print("  the run: neither the ring nor out within 25 s")
    return False


# MAXRUN's thumbnail on the title page (x, y, width, height: at 640 * 2 / 3
# to the nearest pixel), and the offset of its best score in high.dat. A run
# of MAXRUN has one chaser and a second after the ring: the autopilot
# gets its ring and out far more often than among SURVIVAL's swarm.
THUMBNAIL = (427, 320, 160, 120)
MAXRUN_OFFSET = 896
