"""Integer model of script math and of the random draws of a script execution, for the script system's tests.

  script_math_model.py math COUNT SEED   sequences of math operations, one per line:
                                         text TAB raw TAB thousandths TAB integer TAB errors
  script_math_model.py draws SEED...     the range draws of the test's fixed blocks for each seed, one line each
Both end with a line END.
"""
import random
import sys
from decimal import Decimal, ROUND_HALF_UP

INT64_MIN, INT64_MAX = -(1 << 63), (1 << 63) - 1
INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1
MASK32 = 0xFFFFFFFF


class Errors:
    def __init__(self):
        self.count = 0


def wrap64(value):
    value &= (1 << 64) - 1
    return value - (1 << 64) if value >= 1 << 63 else value


def saturate64(value, errors):
    if value < INT64_MIN or value > INT64_MAX:
        errors.count += 1
        return INT64_MIN if value < 0 else INT64_MAX
    return value


def truncated_quotient(dividend, divisor):
    quotient = abs(dividend) // abs(divisor)
    return quotient if (dividend < 0) == (divisor < 0) else -quotient


def round_to_integer(raw):
    return (raw - 1 + 16384) >> 15 if raw <= 0 else (raw + 16384) >> 15


def clamp_integer_part(whole, errors):
    if whole < INT32_MIN or whole > INT32_MAX:
        errors.count += 1
        whole = INT32_MIN if whole < 0 else INT32_MAX
    return whole * 32768


def apply(operation, value, operand, errors):
    if operation == "value":
        return operand
    if operation == "add":
        return wrap64(value + operand)
    if operation == "subtract":
        return wrap64(value - operand)
    if operation == "multiply":
        return saturate64((value * operand) >> 15, errors)
    if operation == "divide":
        if operand == 0:
            errors.count += 1
            return value
        return saturate64(truncated_quotient(value << 15, operand), errors)
    if operation == "modulo":
        if operand == 0:
            errors.count += 1
            return 0
        return value - truncated_quotient(value, operand) * operand
    if operation == "max":
        return min(value, operand)
    if operation == "min":
        return max(value, operand)
    if operation == "round":
        return clamp_integer_part(round_to_integer(value), errors)
    if operation == "ceiling":
        return clamp_integer_part((value + (32768 if value & 0x7FFF else 0)) >> 15, errors)
    if operation == "floor":
        return clamp_integer_part(value >> 15, errors)
    raise ValueError(operation)


def parse_number(text):
    """The math-number parse: the integer part, then the fraction rounded to the nearest 1/32768."""
    negative = text.startswith("-")
    body = text[1:] if negative else text
    whole_text, _, fraction_text = body.partition(".")
    whole = int(whole_text) * (-1 if negative else 1)
    fraction = 0
    if fraction_text:
        fraction = int((Decimal("0." + fraction_text) * 32768).quantize(Decimal(1), rounding=ROUND_HALF_UP))
    return wrap64(whole * 32768 + (-fraction if negative else fraction))


def to_thousandths(raw, errors):
    magnitude = (abs(raw) * 1000 + 16384) // 32768
    value = -magnitude if raw < 0 else magnitude
    if value < INT32_MIN or value > INT32_MAX:
        errors.count += 1
        value = INT32_MIN if value < 0 else INT32_MAX
    return value


def to_integer(raw, errors):
    whole = round_to_integer(raw)
    if ((raw + (1 << 46)) & ((1 << 64) - 1)) > ((1 << 32) - 1) * 32768:
        errors.count += 1
        whole = max(INT32_MIN, min(INT32_MAX, whole))
    return whole


OPERATIONS = ["value", "add", "subtract", "multiply", "divide", "modulo", "max", "min", "round", "ceiling", "floor"]


def make_number(rng):
    kind = rng.random()
    if kind < 0.1:
        return "0"
    if kind < 0.55:
        whole = rng.randint(0, 12)
    elif kind < 0.85:
        whole = rng.randint(0, 40000)
    else:
        whole = rng.randint(0, 4000000000)
    text = str(whole)
    if rng.random() < 0.6:
        digits = rng.randint(1, 4)
        text += "." + str(rng.randint(0, 10**digits - 1)).zfill(digits)
    if rng.random() < 0.4:
        text = "-" + text
    return text


def sequences(count, seed):
    rng = random.Random(seed)
    for _ in range(count):
        errors = Errors()
        value = 0
        parts = []
        for index in range(12):
            operation = "value" if index == 0 else rng.choice(OPERATIONS)
            if operation in ("round", "ceiling", "floor"):
                parts.append(operation + " = " + rng.choice(["yes", "no"]))
                value = apply(operation, value, 0, errors)
                continue
            number = make_number(rng)
            parts.append(operation + " = " + number)
            value = apply(operation, value, parse_number(number), errors)
        thousandths = to_thousandths(value, errors)
        integer = to_integer(value, errors)
        print("\t".join([" ".join(parts), str(value), str(thousandths), str(integer), str(errors.count)]))


class RandomState:
    """The random state of one script execution: a draw counter and a seed."""

    def __init__(self, seed, count=0):
        self.seed = seed & MASK32
        self.count = count & MASK32

    def draw(self):
        x = (self.seed - self.count * 1255572915) & MASK32
        self.count = (self.count + 1) & MASK32
        y = ((x ^ (x >> 8)) + 1759714724) & MASK32
        z = ((y ^ ((y << 8) & MASK32)) * 458671337) & MASK32
        z ^= z >> 8
        z = (z * 2463534242) & MASK32
        return (z ^ (z >> 8)) & 0x7FFFFFFF

    def draw64(self):
        first = self.draw()
        second = self.draw()
        return (first << 32) | second


def draws(seed):
    """The fixed blocks of the test, drawn from a fresh state of the seed each."""
    results = []
    # fixed_range = { min = 1 max = 5 }: raw numbers, two draws.
    low, high = parse_number("1"), parse_number("5")
    state = RandomState(seed)
    results.append(low + state.draw64() % (high - low + 1))
    # integer_range = { min = -3.5 max = 7.49 }: the bounds rounded half away from zero, one draw.
    low, high = round_to_integer(parse_number("-3.5")), round_to_integer(parse_number("7.49"))
    state = RandomState(seed)
    results.append((low + state.draw() % (high - low + 1)) * 32768)
    # A math-number value { 1 5 }.
    low, high = parse_number("1"), parse_number("5")
    state = RandomState(seed)
    results.append(low + state.draw64() % (high - low + 1))
    # A thousandths value { 1.5 -2.25 }: the smaller bound first, one draw.
    low, high = -2250, 1500
    state = RandomState(seed)
    results.append(low + state.draw() % (high - low + 1))
    # An integer value { 2 9 }.
    state = RandomState(seed)
    results.append(2 + state.draw() % 8)
    print(" ".join(str(result) for result in results))


def main():
    if sys.argv[1] == "math":
        sequences(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "draws":
        for seed in sys.argv[2:]:
            draws(int(seed))
    print("END")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
