#!/usr/bin/env python3
"""A small implementation under learning that speaks symbols: one input symbol
a line in, the step's output symbols one a line out, then "Delta" (also once at
the start and after the reset line).

A coffee machine whose symbols hold blanks, quotes, '|' and letters beyond
ASCII: two coins and a press give coffee (two outputs); a press after one coin
gives a hint; "say \"hi\"" answers "é" once a coin is in.

  --reset LINE       that line returns to the initial state
  --flaky            every other press after two coins gives tea
  --die-after N      exit with status 3 after N inputs
"""
import sys

STEPS = {
    # state: {input: (target, outputs)}
    0: {"coin": (1, ["light|green"]), "press button": (0, []), 'say "hi"': (0, [])},
    1: {"coin": (2, ["light|green"]), "press button": (1, ["beep beep"]), 'say "hi"': (1, ["é"])},
    2: {"coin": (2, ["coin back"]), "press button": (0, ["coffee", "{cup}; -> [ready]"]),
        'say "hi"': (2, ["é"])},
}


def main():
    args = sys.argv[1:]
    reset = args[args.index("--reset") + 1] if "--reset" in args else None
    flaky = "--flaky" in args
    die_after = int(args[args.index("--die-after") + 1]) if "--die-after" in args else None
    state = 0
    seen = 0
    presses = 0
    print("Delta", flush=True)
    for line in sys.stdin:
        symbol = line.rstrip("\n")
        if reset is not None and symbol == reset:
            state = 0
            print("Delta", flush=True)
            continue
        seen += 1
        if die_after is not None and seen > die_after:
            sys.exit(3)
        target, outputs = STEPS[state].get(symbol, (state, ["unknown input"]))
        if flaky and state == 2 and symbol == "press button":
            presses += 1
            if presses % 2 == 0:
                outputs = ["tea"]
        state = target
        for output in outputs:
            print(output)
        print("Delta", flush=True)


if __name__ == "__main__":
    main()
