#!/usr/bin/env python3
"""An adapter whose inputs say what to do, for the kit's tests.

  out A B        returns the outputs A and B
  emit A S       emits A from another thread after S seconds
  sleep S        takes S seconds
  fail           raises AdapterError
  crash          raises RuntimeError
  unknown        raises UnknownInput
  say TEXT       returns TEXT with '\\n' read as a line break

reset() emits 'from-reset'; close() writes 'closed' to standard error.
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from primer_adapter import Adapter, AdapterError, UnknownInput, run  # noqa: E402


class Scripted(Adapter):
    @classmethod
    def add_arguments(cls, parser):
        parser.add_argument("--fail-start", action="store_true")

    def start(self):
        if self.options.fail_start:
            raise AdapterError("cannot reach the system")
        self.reset()

    def reset(self):
        self.emit("from-reset")

    def step(self, symbol):
        word, _, rest = symbol.partition(" ")
        if word == "out":
            return rest.split()
        if word == "emit":
            name, delay = rest.split()
            threading.Timer(float(delay), self.emit, [name]).start()
            return []
        if word == "sleep":
            time.sleep(float(rest))
            return []
        if word == "fail":
            raise AdapterError("the system went away")
        if word == "crash":
            raise RuntimeError("a bug")
        if word == "say":
            return [rest.replace("\\n", "\n")]
        raise UnknownInput("no such input")

    def close(self):
        print("closed", file=sys.stderr, flush=True)


if __name__ == "__main__":
    raise SystemExit(run(Scripted))
