#!/usr/bin/env python3
"""A drinks machine that pours tea (LIQ) a moment after each coin (SHIL)."""
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "adapters", "python"))
from primer_adapter import Adapter, UnknownInput, run  # noqa: E402


class DrinksMachine(Adapter):
    default_settle = 0.2

    @classmethod
    def add_arguments(cls, parser):
        parser.add_argument("--pour-time", type=float, default=0.05, help="seconds from coin to tea")

    def reset(self):
        self.close()
        self.timers = []

    def step(self, symbol):
        if symbol != "SHIL":
            raise UnknownInput("the machine takes coins (SHIL) only")
        timer = threading.Timer(self.options.pour_time, self.emit, ["LIQ"])
        self.timers.append(timer)
        timer.start()
        return []  # the tea comes later, from the timer's thread

    def close(self):
        for timer in getattr(self, "timers", []):
            timer.cancel()


if __name__ == "__main__":
    raise SystemExit(run(DrinksMachine))
