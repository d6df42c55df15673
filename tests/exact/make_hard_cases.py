#!/usr/bin/env python3
"""Writes tests/exact/hard_cases.txt: the inputs whose exact atan2, sin or cos
lies closest to the midpoint between two doubles, and the special values,
each with the outside reference's result (tests/exact/math_reference.py).

  find_hard_cases > candidates.txt      (tests/exact/find_hard_cases.cpp)
  tests/exact/make_hard_cases.py candidates.txt > tests/exact/hard_cases.txt

The candidates are only inputs: the expected values come from mpmath alone.
"""
import math
import sys

import mpmath

import math_reference as ref

KEEP = 40  # the closest of each function
KEEP_SMALL = 20  # and of sin and cos below 1/8, where the table's first point serves


def closeness(function, args):
    """How far the exact value lies from the nearest midpoint, in units of
    the last place of the double nearest to it (0.5 is as far as can be)."""
    with mpmath.workprec(400):
        if function == "atan2":
            exact = mpmath.atan2(mpmath.mpf(args[0]), mpmath.mpf(args[1]))
        else:
            exact = getattr(mpmath, function)(mpmath.mpf(args[0]))
        nearest = getattr(ref, function)(*args)
        if nearest == 0 or math.isinf(nearest) or nearest != nearest:
            return 1.0
        ulp = mpmath.mpf(math.ulp(nearest))
        below = mpmath.mpf(nearest) - ulp / 2
        above = mpmath.mpf(nearest) + ulp / 2
        return float(min(abs(exact - below), abs(exact - above)) / ulp)


def specials():
    inf, nan = math.inf, math.nan
    tiny, least = 2.0 ** -1074, 2.0 ** -1022
    big = 1.7976931348623157e308
    cases = []
    for x in (0.0, -0.0, inf, -inf, nan, tiny, -tiny, least, 2.0 ** -27, math.nextafter(2.0 ** -27, 0),
              2.0 ** -26, 1e-8, 0.5, 1.0, -1.0, 2.0, math.pi, -math.pi, math.pi / 2, math.pi / 4,
              3.1415927410125732, 6.282, 6.2831859, 2.0 ** 20, math.nextafter(2.0 ** 20, 0), -(2.0 ** 20),
              1e6, 1e15, 1e22, 2.0 ** 1023, big, -big, 6381956970095103 * 2.0 ** 797,
              5.319372648326541e255, 1.2454376519860244e300):
        cases += [("sin", (x,)), ("cos", (x,))]
    # The doubles nearest to k pi/2 (the reduced argument nearly 0).
    for k in list(range(1, 65)) + [1000, 65535, 665000, 2 ** 21, 2 ** 30, 2 ** 40]:
        near = float(mpmath.mpf(k) * mpmath.pi / 2)
        for x in (near, math.nextafter(near, 0), math.nextafter(near, inf)):
            cases += [("sin", (x,)), ("cos", (x,))]
    values = (0.0, -0.0, 1.0, -1.0, inf, -inf, nan, tiny, -tiny, big, -big, 0.5, 3.0)
    for y in values:
        for x in values:
            cases.append(("atan2", (y, x)))
    for y, x in ((1e-300, 1e300), (-1e-300, 1e300), (1e-300, -1e300), (1e300, 1e-300), (tiny, big),
                 (tiny, -big), (big, tiny), (-tiny, -1.0), (2.0 ** -1000, 2.0 ** 500), (2.0 ** 950, 2.0 ** 951),
                 (2.0 ** -950, 2.0 ** -949), (0.41421356237309503, 1.0), (0.41421356237309515, 1.0),
                 (0.4, 1.0), (0.40000000000000002, 1.0), (1.0, 1.0000000000000002), (1.0000000000000002, 1.0),
                 (3.0, 4.0), (-3.0, -4.0), (1.0, 128.0), (1.0, 256.0), (3.0, 256.0), (255.0, 256.0)):
        cases.append(("atan2", (y, x)))
    return cases


def hexf(v):
    if v != v:
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return v.hex()


def main():
    candidates = {"sin": set(), "cos": set(), "atan2": set()}
    with open(sys.argv[1]) as source:
        for line in source:
            parts = line.split()
            function, args = parts[0], tuple(float.fromhex(p) for p in parts[1:-1])
            candidates[function].add(args)
    out = sys.stdout
    out.write("# Hard cases of the game's own atan2, sin and cos: FUNCTION INPUT... EXPECTED,\n")
    out.write("# written by tests/exact/make_hard_cases.py; the expected values are mpmath's,\n")
    out.write("# rounded to the nearest double. First the special values, then the inputs\n")
    out.write("# whose exact value lies closest to a midpoint between two doubles (in ulps).\n")
    for function, args in specials():
        out.write(f"{function} {' '.join(hexf(a) for a in args)} {hexf(getattr(ref, function)(*args))}\n")
    for function in ("sin", "cos", "atan2"):
        ranked = sorted((closeness(function, args), args) for args in candidates[function])
        kept = ranked[:KEEP]
        if function != "atan2":
            kept += [c for c in ranked if abs(c[1][0]) < 0.125 and c not in kept][:KEEP_SMALL]
        for distance, args in kept:
            expected = getattr(ref, function)(*args)
            out.write(f"# {distance:.3e} ulp from a midpoint\n")
            out.write(f"{function} {' '.join(hexf(a) for a in args)} {hexf(expected)}\n")


if __name__ == "__main__":
    main()
