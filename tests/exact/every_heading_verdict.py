#!/usr/bin/env python3
"""Settles with mpmath every difference that tests/exact/every_heading.cpp
found between the game's own sin and cos and the C library's: fails when the
game's value is not the correctly rounded one (or when the slow path
disagreed anywhere). Prints how many differences there were and how often
each side was right.

  every_heading | tests/exact/every_heading_verdict.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import math_reference as ref  # noqa: E402


def main():
    counts = {"sin": [0, 0, 0], "cos": [0, 0, 0]}  # differences, ours right, theirs right
    wrong = 0
    for line in sys.stdin:
        what, x, ours, theirs = line.split()
        if what == "slow":
            print(f"the slow path differs at {x}")
            wrong += 1
            continue
        x, ours, theirs = float.fromhex(x), float.fromhex(ours), float.fromhex(theirs)
        expected = getattr(ref, what)(x)
        c = counts[what]
        c[0] += 1
        c[1] += ours == expected
        c[2] += theirs == expected
        if ours != expected:
            print(f"{what}({x.hex()}): ours {ours.hex()}, the reference {expected.hex()}")
            wrong += 1
    for what, (n, ours_right, theirs_right) in counts.items():
        print(f"{what}: {n} differences from the C library; ours correctly rounded in {ours_right}, "
              f"the C library's in {theirs_right}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
