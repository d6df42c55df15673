#!/usr/bin/env python3
"""Writes src/exact/tables.cpp (the constants of the game's own sine, cosine
and arctangent) and src/exact/sine_cosine_table.cpp (the table of sine and
cosine over a quarter turn), worked out with mpmath at 400 bits and rounded
to the nearest double (a pair of doubles where a constant needs more than
one).

  tools/make_exact_tables.py > src/exact/tables.cpp
  tools/make_exact_tables.py sine_cosine > src/exact/sine_cosine_table.cpp

The file it writes is committed; run this only to change the tables.
"""
import sys

import mpmath

mpmath.mp.prec = 400

SIN_COS_PARTS = 512  # sine and cosine at i pi / 512 for i = 0 .. SIN_COS_ENTRIES - 1
SIN_COS_ENTRIES = 256  # a quarter turn; the other quarters are the same values turned
ATAN_STEP = 128      # arctangent at i / 128 for i = 0 .. 128
TWO_OVER_PI_WORDS = 64
HALF_PI_WORDS = 24


def nearest(value):
    """The double nearest to an mpf (ties to even), as a Python float."""
    return float(mpmath.mpf(value))  # mpf -> float rounds to nearest


def pair(value):
    hi = nearest(value)
    lo = nearest(value - hi)
    return hi, lo


def head_and_rest(value):
    """value as a head of 26 significant bits (which multiplies exactly with
    another half of 26 bits) and the nearest double to the rest."""
    head = rounded_to_bits(value, 26) if value != 0 else 0.0
    return head, nearest(value - head)


def rounded_to_bits(value, bits):
    """value rounded to a double of at most BITS significant bits."""
    m, e = mpmath.frexp(value)
    scale = mpmath.mpf(2) ** bits
    return float(mpmath.nint(m * scale) / scale * mpmath.mpf(2) ** e)


def words_of_fraction(make_value, count):
    """The first 32 * COUNT bits after the binary point of make_value(), worked
    out at enough precision for all of them, most significant first."""
    with mpmath.workprec(32 * count + 128):
        return fraction_words(make_value(), count)


def fraction_words(value, count):
    frac = value - mpmath.floor(value)
    out = []
    for _ in range(count):
        frac *= 2 ** 32
        word = int(mpmath.floor(frac))
        out.append(word)
        frac -= word
    return out


def hexf(value):
    return value.hex() if value != 0.0 else "0x0p+0"


def opening(w, what, more):
    w(f"// Written by tools/make_exact_tables.py: {what}")
    w(f"// {more}")
    w("// each the nearest double to the exact value (hi) and the nearest double")
    w("// to what is left (lo).")
    w('#include "exact/tables.h"')
    w("")
    w("namespace exact::tables {")
    w("")


def sine_cosine_table(w):
    pi = mpmath.pi
    w(f"// sin(i pi / {SIN_COS_PARTS}) and cos(i pi / {SIN_COS_PARTS}), each as a head of 26 bits"
      " and the rest.")
    w(f"const std::array<SinCosEntry, {SIN_COS_ENTRIES}> sin_cos = {{{{")
    for i in range(SIN_COS_ENTRIES):
        a = i * pi / SIN_COS_PARTS
        sh, sl = head_and_rest(mpmath.sin(a))
        ch, cl = head_and_rest(mpmath.cos(a))
        w(f"    {{{{{{{hexf(sh)}, {hexf(sl)}}}, {{{hexf(ch)}, {hexf(cl)}}}}}}},")
    w("}};")
    w("")


def constants(w):
    pi = mpmath.pi
    half_pi = pi / 2
    c1 = rounded_to_bits(half_pi, 33)
    c2 = rounded_to_bits(half_pi - c1, 33)
    c3 = rounded_to_bits(half_pi - c1 - c2, 33)
    c4 = nearest(half_pi - c1 - c2 - c3)
    w("// pi/2 = c1 + c2 + c3 + c4: c1, c2 and c3 of 33 significant bits, so that k")
    w("// times any of them is exact for |k| < 2^20.")
    for name, value in (("half_pi_c1", c1), ("half_pi_c2", c2), ("half_pi_c3", c3), ("half_pi_c4", c4)):
        w(f"const double {name} = {hexf(value)};")
    w(f"const double two_over_pi = {hexf(nearest(2 / pi))};")
    step = pi / SIN_COS_PARTS
    s1 = rounded_to_bits(step, 42)
    s2 = rounded_to_bits(step - s1, 42)
    s3 = nearest(step - s1 - s2)
    w(f"// pi/{SIN_COS_PARTS} = s1 + s2 + s3: s1 and s2 of 42 significant bits, so that n times")
    w("// either is exact for |n| < 2^11.")
    for name, value in (("step_s1", s1), ("step_s2", s2), ("step_s3", s3)):
        w(f"const double {name} = {hexf(value)};")
    w(f"const double steps_per_radian = {hexf(nearest(SIN_COS_PARTS / pi))};")
    for name, value in (("half_pi", half_pi), ("pi", pi), ("quarter_pi", pi / 4),
                        ("three_quarter_pi", 3 * pi / 4)):
        hi, lo = pair(value)
        w(f"const Pair {name} = {{{hexf(hi)}, {hexf(lo)}}};")
    w("")
    w(f"// atan(i / {ATAN_STEP}).")
    w(f"const std::array<Pair, {ATAN_STEP + 1}> atan = {{{{")
    for i in range(ATAN_STEP + 1):
        hi, lo = pair(mpmath.atan(mpmath.mpf(i) / ATAN_STEP))
        w(f"    {{{hexf(hi)}, {hexf(lo)}}},")
    w("}};")
    w("")
    w("// The bits of 2/pi after the binary point, 32 to a word, most significant first.")
    w(f"const std::array<std::uint32_t, {TWO_OVER_PI_WORDS}> two_over_pi_bits = {{{{")
    words = words_of_fraction(lambda: 2 / mpmath.pi, TWO_OVER_PI_WORDS)
    for k in range(0, len(words), 6):
        w("    " + " ".join(f"0x{x:08x}u," for x in words[k:k + 6]))
    w("}};")
    w("")
    w("// The bits of pi/2 after the binary point (pi/2 = 1.bits), as above.")
    w(f"const std::array<std::uint32_t, {HALF_PI_WORDS}> half_pi_bits = {{{{")
    words = words_of_fraction(lambda: mpmath.pi / 2, HALF_PI_WORDS)
    for k in range(0, len(words), 6):
        w("    " + " ".join(f"0x{x:08x}u," for x in words[k:k + 6]))
    w("}};")
    w("")


def main(which):
    out = []
    w = out.append
    if which == "sine_cosine":
        opening(w, "the game's own sine and cosine at the", "points of a quarter turn,")
        sine_cosine_table(w)
    else:
        opening(w, "the constants of the game's own sine,", "cosine and arctangent,")
        constants(w)
    w("}  // namespace exact::tables")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "constants")
