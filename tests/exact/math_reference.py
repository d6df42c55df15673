"""The outside reference for the game's own atan2, sin and cos: mpmath at
high precision, rounded to the nearest double (ties to even) by integer
arithmetic here, with subnormals rounded once at their own precision
(mpmath's float() rounds a subnormal twice). A value whose rounding is not
certain at one precision is worked out again at a higher one."""
import math
import struct

import mpmath

# Every double is m 2^e with these bounds; the rounding below keeps 53 bits,
# or fewer for subnormals (whose last bit weighs 2^-1074).
SMALLEST_EXPONENT = -1074


def _round_man_exp(man, exp):
    """The double nearest to man 2^exp (man > 0 an int), ties to even."""
    bits = man.bit_length()
    top = bits - 1 + exp  # exponent of the leading bit
    keep_from = max(top - 52, SMALLEST_EXPONENT)  # weight of the last bit kept
    shift = keep_from - exp
    if shift <= 0:  # every bit fits
        return math.ldexp(float(man), exp)
    kept = man >> shift
    rest = man - (kept << shift)
    half = 1 << (shift - 1)
    if rest > half or (rest == half and kept & 1):
        kept += 1
    return math.ldexp(float(kept), keep_from)


def _nearest_of_interval(value, rel_bits):
    """The double nearest to value when every number within 2^-rel_bits of it
    (relatively) rounds to the same double; else None."""
    if value == 0:
        return 0.0
    sign = -1.0 if value < 0 else 1.0
    v = abs(value)
    man, exp = mpmath.mpf(v).man_exp
    # [v - v 2^-rel_bits, v + v 2^-rel_bits], widened a little, as integers
    # at a finer scale
    scale = rel_bits + 2
    delta = ((man << scale) >> rel_bits) + 1
    lo_man = (man << scale) - delta
    hi_man = (man << scale) + delta
    lo = _round_man_exp(lo_man, exp - scale)
    hi = _round_man_exp(hi_man, exp - scale)
    return sign * lo if lo == hi else None


def correctly_rounded(compute):
    """compute() gives an mpf at the current precision; the nearest double."""
    for prec in (192, 384, 768, 1536):
        with mpmath.workprec(prec):
            value = compute()
            result = _nearest_of_interval(value, prec - 8)
        if result is not None:
            return result
    raise ArithmeticError("rounding not settled at 1536 bits")


def atan2(y, x):
    if math.isnan(x) or math.isnan(y):
        return math.nan
    if y == 0 or x == 0 or math.isinf(x) or math.isinf(y):
        return _atan2_on_an_edge(y, x)
    result = correctly_rounded(lambda: mpmath.atan2(mpmath.mpf(y), mpmath.mpf(x)))
    return math.copysign(result, y) if result == 0 else result


def _pi_times(fraction):
    return correctly_rounded(lambda: mpmath.pi * fraction)


def _atan2_on_an_edge(y, x):
    """The C standard's values for zeros and infinities (Annex F), each the
    nearest double to its exact multiple of pi."""
    x_negative = math.copysign(1.0, x) < 0
    if y == 0:
        angle = _pi_times(1) if x_negative else 0.0
    elif math.isinf(y) and math.isinf(x):
        angle = _pi_times(mpmath.mpf(3) / 4) if x_negative else _pi_times(mpmath.mpf(1) / 4)
    elif x == 0 or math.isinf(y):
        angle = _pi_times(mpmath.mpf(1) / 2)
    else:  # x infinite, y finite and nonzero
        angle = _pi_times(1) if x_negative else 0.0
    return math.copysign(angle, y)


def sin(x):
    if math.isnan(x) or math.isinf(x):
        return math.nan
    if x == 0:
        return x
    return correctly_rounded(lambda: mpmath.sin(mpmath.mpf(x)))


def cos(x):
    if math.isnan(x) or math.isinf(x):
        return math.nan
    if x == 0:
        return 1.0
    return correctly_rounded(lambda: mpmath.cos(mpmath.mpf(x)))


def float32(v):
    """The float32 nearest to a double (ties to even), as a double."""
    return struct.unpack("<f", struct.pack("<f", v))[0]
