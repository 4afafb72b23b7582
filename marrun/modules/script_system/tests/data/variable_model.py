"""Model of the fixed-point rules of the variable effects change, clamp and round, and of the weighted pick of the
random list effects, for the script system's tests.

  variable_model.py cases SEED COUNT   COUNT cases, one per line:
                                       operation TAB current TAB operand TAB result TAB outcome
                                       (numbers in thousandths; outcome done, clamped, division, nearest)
  variable_model.py draw STATES W...   for each random state (draw count and seed, "COUNT:SEED" joined by ","),
                                       one line: the index the weighted pick of a random list effect chooses among
                                       members of the weights (in thousandths)
Both end with a line END.
"""
import random
import sys

INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1
M = 0xFFFFFFFF
OPERATIONS = ["add", "subtract", "multiply", "divide", "modulo", "clamp_min", "clamp_max", "clamp_both", "round"]


def truncated_quotient(dividend, divisor):
    quotient = abs(dividend) // abs(divisor)
    return quotient if (dividend < 0) == (divisor < 0) else -quotient


def truncated_remainder(dividend, divisor):
    return dividend - divisor * truncated_quotient(dividend, divisor)


def to_variable(value):
    if value < INT32_MIN:
        return INT32_MIN, "clamped"
    if value > INT32_MAX:
        return INT32_MAX, "clamped"
    return value, "done"


def apply(operation, current, operand, second):
    if operation == "add":
        return to_variable(current + operand)
    if operation == "subtract":
        return to_variable(current - operand)
    if operation == "multiply":
        return to_variable(truncated_quotient(current * operand, 1000))
    if operation == "divide":
        if operand == 0:
            return current, "division"
        return to_variable(truncated_quotient(current * 1000, operand))
    if operation == "modulo":
        if operand == 0:
            return current, "division"
        return to_variable(truncated_remainder(current, operand))
    if operation == "clamp_min":
        return to_variable(operand) if current < operand else (current, "done")
    if operation == "clamp_max":
        return to_variable(operand) if current > operand else (current, "done")
    if operation == "clamp_both":
        # operand is the minimum, second the maximum; the minimum wins when they cross.
        if current < operand:
            return to_variable(operand)
        if current > second:
            return to_variable(second)
        return current, "done"
    if operation == "round":
        if operand == 0:
            return current, "nearest"
        half = truncated_quotient((operand if current >= 0 else -operand) * 1000, 2000)
        shifted = current + half
        return to_variable(shifted - truncated_remainder(shifted, operand))
    raise ValueError(operation)


def number(rng, wide):
    choice = rng.random()
    edges = [0, 1, -1, 1000, -1000, 500, -500, 2500, -2500, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1]
    if choice < 0.25:
        return rng.choice(edges)
    if choice < 0.55:
        return rng.randint(-20000, 20000)
    if wide and choice < 0.75:
        return rng.randint(-9 * 10 ** 15, 9 * 10 ** 15)
    return rng.randint(INT32_MIN, INT32_MAX)


def cases(seed, count):
    rng = random.Random(seed)
    for index in range(count):
        operation = OPERATIONS[index % len(OPERATIONS)]
        current = number(rng, False)
        operand = number(rng, True)
        second = number(rng, True)
        if operation == "clamp_both" and rng.random() < 0.7 and operand > second:
            operand, second = second, operand
        result, outcome = apply(operation, current, operand, second)
        print("%s\t%d\t%d\t%d\t%d\t%s" % (operation, current, operand, second, result, outcome))


def mix(x):
    x ^= x >> 8
    x = (x + 0x68E31DA4) & M
    x ^= (x << 8) & M
    x = (x * 0x1B56C4E9) & M
    x ^= x >> 8
    x = (x * 0x92D68CA2) & M
    x ^= x >> 8
    return x


class State:
    def __init__(self, counter, base=0):
        self.counter = counter
        self.base = base

    def draw(self):
        value = mix((self.base - self.counter * 0x4AD685B3) & M) & 0x7FFFFFFF
        self.counter = (self.counter + 1) & M
        return value


def whole_weight(thousandths):
    whole = truncated_quotient(thousandths, 1000)
    if thousandths > 0 and thousandths % 1000 != 0:
        whole += 1
    return max(INT32_MIN, min(INT32_MAX, whole))


def pick(state, weights):
    """The member a random list effect picks: weights rounded up to whole numbers, summed without bound."""
    whole = [whole_weight(weight) for weight in weights]
    total = sum(whole)
    if total < 1:
        return state.draw() % len(whole)
    left = state.draw() % total
    for position, weight in enumerate(whole):
        left -= weight
        if left < 0:
            return position
    return 0


def main():
    if sys.argv[1] == "cases":
        cases(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "draw":
        weights = [int(weight) for weight in sys.argv[3:]]
        for entry in sys.argv[2].split(","):
            count, seed = entry.split(":")
            print(pick(State(int(count) & M, int(seed) & M), weights))
    print("END")


main()
