#!/usr/bin/env python3
"""The fixture of the game's own atan2, sin and cos: inputs shaped like a
run's, drawn from a fixed seed, and a digest of the outside reference's
results (tests/exact/math_reference.py: mpmath), so that millions of
expected values take a few kilobytes.

  tests/exact/math_fixture.py [JOBS] > tests/exact/fixture_digests.txt

Each line of the output is "STREAM BLOCK COUNT DIGEST": the 64-bit FNV-1a
hash of the little-endian bytes of COUNT expected doubles, block by block of
65536. tests/exact/fixture_check.cpp draws the same inputs with the same
generator (splitmix64) and the same float32 roundings, hashes the game's
own results and fails on any block that differs. Written once; run again
only to change the streams (it takes some minutes).

The streams:
  aim_atan2      atan2 of float32 aims: the gap from a chaser to the marker
                 plus a random part of the marker's last move, on each axis
  heading_sin/_cos  of the float32 headings of those aims
  place_sin/_cos    of float32(R x 6.282), the chasers' placement angles
  ring_sin/_cos     of float32(R x 6.283185307), the ring's
  creep_atan2    atan2 of every integer pointer offset from (-321, -241) to
                 (400, 400), as float32, and creep_sin/_cos of its headings
"""
import multiprocessing
import struct
import sys

import math_reference as ref

BLOCK = 65536
MASK = (1 << 64) - 1
AIMS = 1 << 21
ANGLES = 1 << 19
SEED = 0x6C6F6F70636861  # "loopcha"


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        return (self.next() >> 11) * (1.0 / 9007199254740992.0)


def aim_axis(g, centre):
    f = ref.float32
    marker = f(centre + (g.uniform() * 500.0 - 250.0))
    chaser = f(centre + (g.uniform() * 520.0 - 260.0))
    move = f((g.uniform() * 2.0 - 1.0) * 1.0000457)
    r = g.uniform()
    gap = f(marker - chaser)
    return f(gap + r * move * 0.5)


def aims(count=AIMS):
    g = SplitMix64(SEED)
    out = []
    for _ in range(count):
        x = aim_axis(g, 320.0)
        y = aim_axis(g, 240.0)
        out.append((y, x))
    return out


def angles(seed, scale, count=ANGLES):
    g = SplitMix64(seed)
    return [ref.float32((g.next() >> 32) * (1.0 / 4294967296.0) * scale) for _ in range(count)]


def creep_offsets():
    return [(float(oy), float(ox)) for oy in range(-241, 401) for ox in range(-321, 401)]


def fnv1a(values):
    h = 0xCBF29CE484222325
    for v in values:
        for byte in struct.pack("<d", v):
            h = ((h ^ byte) * 0x100000001B3) & MASK
    return h


def atan2_block(pairs):
    return [ref.atan2(y, x) for y, x in pairs]


def sin_block(xs):
    return [ref.sin(x) for x in xs]


def cos_block(xs):
    return [ref.cos(x) for x in xs]


def blocks(values):
    return [values[i:i + BLOCK] for i in range(0, len(values), BLOCK)]


def run(pool, name, function, inputs, out):
    results = pool.map(function, blocks(inputs))
    flat = []
    for index, block in enumerate(results):
        out.write(f"{name} {index} {len(block)} {fnv1a(block):016x}\n")
        out.flush()
        flat.extend(block)
    return flat


def main():
    jobs = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    out = sys.stdout
    with multiprocessing.Pool(jobs) as pool:
        for prefix, pairs in (("aim", aims()), ("creep", creep_offsets())):
            headings = [ref.float32(a) for a in run(pool, prefix + "_atan2", atan2_block, pairs, out)]
            if prefix == "aim":
                run(pool, "heading_sin", sin_block, headings, out)
                run(pool, "heading_cos", cos_block, headings, out)
            else:
                run(pool, "creep_sin", sin_block, headings, out)
                run(pool, "creep_cos", cos_block, headings, out)
        for name, seed, scale in (("place", SEED + 1, 6.282), ("ring", SEED + 2, 6.283185307)):
            xs = angles(seed, scale)
            run(pool, name + "_sin", sin_block, xs, out)
            run(pool, name + "_cos", cos_block, xs, out)


if __name__ == "__main__":
    main()
