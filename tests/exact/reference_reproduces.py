#!/usr/bin/env python3
"""The committed fixture of the game's own atan2, sin and cos is mpmath's:
works out again with the outside reference the expected value of every
hard case (tests/exact/hard_cases.txt) and the digest of the first block of
two streams (tests/exact/fixture_digests.txt), and fails on any difference.

  tests/exact/reference_reproduces.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import math_fixture as fixture  # noqa: E402
import math_reference as ref  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def same(a, b):
    return (a != a and b != b) or (a == b and math.copysign(1.0, a) == math.copysign(1.0, b))


def check_hard_cases():
    bad = 0
    count = 0
    with open(os.path.join(HERE, "hard_cases.txt")) as source:
        for line in source:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.split()
            values = [float.fromhex(p) if p not in ("nan", "inf", "-inf") else float(p) for p in parts[1:]]
            expected = getattr(ref, parts[0])(*values[:-1])
            count += 1
            if not same(expected, values[-1]):
                print(f"hard case: {line.strip()}: the reference gives {expected.hex()}")
                bad += 1
    print(f"{count} hard cases, {bad} differing")
    return bad


def committed_digests():
    out = {}
    with open(os.path.join(HERE, "fixture_digests.txt")) as source:
        for line in source:
            name, index, count, digest = line.split()
            out[(name, int(index))] = (int(count), int(digest, 16))
    return out


def check_first_blocks():
    digests = committed_digests()
    bad = 0
    pairs = fixture.aims(fixture.BLOCK)
    xs = fixture.angles(fixture.SEED + 2, 6.283185307, fixture.BLOCK)
    for name, values in (("aim_atan2", fixture.atan2_block(pairs)), ("ring_sin", fixture.sin_block(xs))):
        count, digest = digests[(name, 0)]
        if count != len(values) or fixture.fnv1a(values) != digest:
            print(f"{name} block 0: the reference's digest differs from the committed one")
            bad += 1
        else:
            print(f"{name} block 0: {count} values, the committed digest")
    return bad


if __name__ == "__main__":
    sys.exit(1 if check_hard_cases() + check_first_blocks() else 0)
