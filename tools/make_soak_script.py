#!/usr/bin/env python3
"""Writes a replay script of long random play for loopchase-replay.

  tools/make_soak_script.py MODE FRAMES SEED > soak.script

MODE is escape, survival or maxrun: the script picks it with the matching
button in the red box and starts play. From then on it alternates two kinds
of play, pressing Esc only at the end, after about FRAMES frames of a run (a frame takes
about 4.01 ms of virtual time; the results and title screens add more):

- dashes: the results screen is answered with the left button, and as soon
  as the next run has started the pointer goes to the top-left corner with
  the left button, which scatters the swarm away from the marker's path,
  and the marker runs out of the arena. Runs end as escapes, so in SURVIVAL
  the swarm grows run after run up to its 300 chasers and stays there;
- wandering: the pointer drifts about below the red box (so the mode stays),
  buttons are pressed and released at random, and now and then the pointer
  leaves the window; runs end as captures or escapes, the right button on a
  results screen goes back to the title screen, and a button below its
  green line starts play again.
"""
import random
import sys

MODE_BUTTON = {"escape": 1, "survival": 4, "maxrun": 2}
FRAME_MS = 4.01
DASH_MS = 1000.0  # one answered results screen and one run out of the arena


def dash(out, rng, t):
    corner_x, corner_y = rng.randint(0, 40), 0
    out.write(f"{t:.2f} mouse {corner_x} {corner_y} 1\n")        # answer: next run
    out.write(f"{t + 30:.2f} mouse {corner_x} {corner_y} 0\n")   # released: the run starts
    out.write(f"{t + 50:.2f} mouse {corner_x} {corner_y} 1\n")   # scatter, and off
    out.write(f"{t + 70:.2f} mouse {corner_x} {corner_y} 0\n")
    return t + DASH_MS


def wander(out, rng, t, until):
    x, y, buttons = 320, 240, 0
    while t < until:
        t += rng.uniform(5.0, 120.0)
        roll = rng.random()
        if roll < 0.02:
            out.write(f"{t:.2f} away\n")
            continue
        x = min(639, max(0, int(x + rng.gauss(0, 40) + (320 - x) * 0.1)))
        y = min(479, max(50, int(y + rng.gauss(0, 40) + (240 - y) * 0.1)))
        if roll < 0.25:
            buttons = rng.choice([0, 0, 1, 1, 2, 3, 4])
        elif roll < 0.6:
            buttons = 0
        out.write(f"{t:.2f} mouse {x} {y} {buttons}\n")
    # Leave the screen the wandering left in a known state: released, below
    # the green line, so a title screen starts play and a results screen waits.
    out.write(f"{t + 10:.2f} mouse 320 300 0\n")
    out.write(f"{t + 40:.2f} mouse 320 300 1\n")
    out.write(f"{t + 70:.2f} mouse 320 300 0\n")
    return t + 100


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in MODE_BUTTON:
        sys.exit(__doc__)
    mode, frames, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    out = sys.stdout
    out.write(f"# random play in {mode}, about {frames} frames, seed {seed}\n")
    out.write("0 mouse 600 100 0\n")
    out.write(f"750 mouse 600 20 {MODE_BUTTON[mode]}\n")
    out.write("800 mouse 600 100 0\n")
    out.write("850 mouse 320 300 1\n")
    out.write("900 mouse 320 300 0\n")
    # Results and title screens take about as long as the runs between them.
    end_ms = 900 + frames * FRAME_MS * 1.9
    t = 1000.0
    # SURVIVAL first climbs to the cap (about 300 chasers x 251 frames, some
    # 175 frames a dash) and sits there for most of the rest of its dashes.
    climb = max(500, int(0.6 * frames / 175)) if mode == "survival" else 0
    for _ in range(climb):
        if t >= end_ms:
            break
        t = dash(out, rng, t)
    while t < end_ms:
        for _ in range(rng.randint(20, 60)):
            t = dash(out, rng, t)
        t = wander(out, rng, t, min(end_ms, t + rng.uniform(5_000, 30_000)))
    # Esc, held, ends the game wherever it is.
    out.write(f"{t + 10:.2f} press esc\n")


if __name__ == "__main__":
    main()
