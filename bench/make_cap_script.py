#!/usr/bin/env python3
"""Writes a replay script of SURVIVAL play that climbs to the cap of 300
chasers and then stays there, for the replay benchmark of scripts/bench.

  bench/make_cap_script.py CLIMB AT_CAP SEED > cap.script

The play is the soak scripts' dashes (tools/make_soak_script.py): every run
scatters the swarm and leaves the arena, so every run is an escape and the
swarm grows by one every 251 frames without ever being reset. CLIMB dashes
bring it to the cap, AT_CAP more follow; Esc ends the game. A script with
AT_CAP 0 and the same CLIMB and SEED is the same play cut off where the cap
is reached: the frames one has beyond the other are all at 300 chasers.
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from make_soak_script import MODE_BUTTON, dash  # noqa: E402


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    climb, at_cap, seed = (int(argument) for argument in sys.argv[1:])
    rng = random.Random(seed)
    out = sys.stdout
    out.write(f"# SURVIVAL: {climb} dashes up to the cap, {at_cap} at it, seed {seed}\n")
    out.write("0 mouse 600 100 0\n")
    out.write(f"750 mouse 600 20 {MODE_BUTTON['survival']}\n")
    out.write("800 mouse 600 100 0\n")
    out.write("850 mouse 320 300 1\n")
    out.write("900 mouse 320 300 0\n")
    t = 1000.0
    for _ in range(climb + at_cap):
        t = dash(out, rng, t)
    out.write(f"{t + 10:.2f} press esc\n")


if __name__ == "__main__":
    main()
