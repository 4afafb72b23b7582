"""Model of the random states of script execution and of the firing of the on-action fixture "on_action_tree".

  on_action_model.py vectors          the states and draws of the random-state derivation, one value per line
  on_action_model.py fire SEED...     for each seed, the callbacks of firing yearly_country_pulse:
                                      seed ":" then "kind name delay" entries joined by ";"
Both end with a line END.
"""
import sys

M = 0xFFFFFFFF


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

    @staticmethod
    def for_seed(seed):
        return State(mix((0x5EA6BA9F - seed * 0x4AD685B3) & M))

    def draw(self):
        value = mix((self.base - self.counter * 0x4AD685B3) & M) & 0x7FFFFFFF
        self.counter = (self.counter + 1) & M
        return value

    def child(self, index):
        r = self.draw()
        return State(mix((0x5EA6BA9F - ((r + index * 1000033) & M) * 0x4AD685B3) & M))


NO_DELAY = (-1, -1)
# Events of the fixture: name -> (can trigger, weight multiplier in thousandths).
EVENTS = {"oa.1": (True, 1000), "oa.2": (True, 1000), "oa.3": (True, 500), "oa.4": (False, 1000),
          "oa.5": (True, 1000), "oa.6": (True, 2000)}
# On-actions: trigger, events, first_valid, random events (chance, [(weight, event or None, delay)]), on_actions,
# first_valid_on_action, random on-actions (chance, [(weight, name or "", delay)]), fallback.
ON_ACTIONS = {
    "yearly_country_pulse": {
        "events": [("oa.1", NO_DELAY), ("oa.2", (2, 9)), ("oa.4", (2, 9))],
        "first_valid": [("oa.4", NO_DELAY), ("oa.5", NO_DELAY), ("oa.2", NO_DELAY)],
        "random_events": (70000, [(100, None, (3, 3)), (50, "oa.3", (3, 3)), (30, "oa.4", (3, 3)),
                                  (80, "oa.6", (3, 3))]),
        "on_actions": [("nested_a", NO_DELAY), ("nested_b", (30, 60))],
        "first_valid_on_action": [("gated", NO_DELAY), ("nested_a", NO_DELAY)],
        "random_on_action": (100000, [(40, "", NO_DELAY), (60, "nested_b", NO_DELAY), (20, "unknown_one", NO_DELAY)]),
    },
    "nested_a": {
        "random_events": (100000, [(10, "oa.1", NO_DELAY), (10, "oa.2", NO_DELAY), (10, "oa.5", (5, 4)),
                                   (10, None, (5, 4))]),
        "fallback": "fallback_one",
    },
    "nested_b": {"first_valid": [("oa.5", NO_DELAY)]},
    "gated": {"trigger": False, "events": [("oa.1", NO_DELAY)]},
    "fallback_one": {"random_events": (100000, [(50, None, NO_DELAY), (50, "oa.1", NO_DELAY)]),
                     "fallback": "fallback_two"},
    "fallback_two": {"events": [("oa.2", (14, 14))]},
}


def draw_delay(delay, state):
    r = state.draw()
    low, high = delay
    if low == high:
        return low
    width = high - low + 1
    return low if width <= 0 else low + r % width


def chance_passes(chance, state):
    if chance < 100000 and state.draw() % 100000 > chance:
        return False
    return True


def pick(weights, state):
    total = sum(weights)
    if total <= 0:
        return -1
    r = state.draw() % total
    for index, weight in enumerate(weights):
        r -= weight
        if r < 0:
            return index
    return -1


def triggered(name):
    return name in ON_ACTIONS and ON_ACTIONS[name].get("trigger", True)


def fire(name, seed, out, chain):
    if name is None or name in chain:
        return
    action = ON_ACTIONS[name]
    if not action.get("trigger", True):
        return
    chain.append(name)
    state = State.for_seed(seed)
    fired_events = False
    for event, delay in action.get("events", []):
        if EVENTS[event][0]:
            out.append(("event", event, draw_delay(delay, state)))
            fired_events = True
    for event, delay in action.get("first_valid", []):
        if EVENTS[event][0]:
            out.append(("event", event, draw_delay(delay, state)))
            fired_events = True
            break
    if "random_events" in action:
        chance, entries = action["random_events"]
        if chance_passes(chance, state):
            weights, candidates = [], []
            for weight, event, delay in entries:
                if event is not None:
                    if not EVENTS[event][0]:
                        continue
                    weight = weight * EVENTS[event][1] // 1000
                if weight <= 0:
                    continue
                weights.append(weight)
                candidates.append((event, delay))
            chosen = pick(weights, state)
            if chosen >= 0:
                event, delay = candidates[chosen]
                delay = draw_delay(delay, state)
                if event is not None:
                    out.append(("event", event, delay))
                    fired_events = True
    fired_actions = False

    def call(target, delay):
        out.append(("on_action", target, delay))
        if delay <= 0:
            fire(target, seed, out, chain)

    for target, delay in action.get("on_actions", []):
        if triggered(target):
            call(target, draw_delay(delay, state))
            fired_actions = True
    for target, delay in action.get("first_valid_on_action", []):
        if triggered(target):
            call(target, draw_delay(delay, state))
            fired_actions = True
            break
    if "random_on_action" in action:
        chance, entries = action["random_on_action"]
        if chance_passes(chance, state):
            weights, candidates = [], []
            for weight, target, delay in entries:
                if target in ON_ACTIONS and not triggered(target):
                    continue
                weights.append(weight)
                candidates.append((target, delay))
            chosen = pick(weights, state)
            if chosen >= 0 and candidates[chosen][0] in ON_ACTIONS:
                target, delay = candidates[chosen]
                call(target, draw_delay(delay, state))
                fired_actions = True
    if not fired_events and not fired_actions:
        fire(action.get("fallback"), seed, out, chain)
    chain.pop()


def main():
    if sys.argv[1] == "vectors":
        for seed in (0, 1):
            print(State.for_seed(seed).counter)
        state = State.for_seed(0)
        print(state.draw(), state.draw(), state.draw())
        for index in (0, 5):
            parent = State.for_seed(0)
            child = parent.child(index)
            print(child.counter, child.base, parent.counter)
    else:
        for seed in sys.argv[2:]:
            out = []
            fire("yearly_country_pulse", int(seed), out, [])
            print(seed + ":" + ";".join("%s %s %d" % entry for entry in out))
    print("END")


main()
