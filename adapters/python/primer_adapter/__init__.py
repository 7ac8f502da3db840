"""Turns a Python class into an implementation that `tester --io symbols` drives.

Write a subclass of `Adapter` with `step(symbol)` (and `reset()`, `close()` as
needed) and end the script with `raise SystemExit(run(MyAdapter))`. The kit
reads one input symbol per line on standard input, writes each output symbol on
a line of its own, flushed, and the quiescence line (`Delta` unless
`--quiescence` says otherwise) once the system has nothing more to say:

* at the start, after `start()` and the settle time;
* after each input, taken once the answer to the one before has ended: the outputs `step()` returned, then whatever `emit()`
  reported within the settle time (`--settle SECONDS`), then the quiescence
  line;
* after the reset line (`--reset-line LINE`): `reset()`, the settle time
  (outputs emitted while `reset()` runs are dropped), the quiescence line;
* after an output emitted on its own while the system was quiescent: that
  output, the settle time, the quiescence line again.

At the end of input the answer to the last input is finished, then `close()`
runs and the program exits with status 0; SIGTERM and SIGINT end it the same
way at once. A fault of the adapter (`AdapterError`, or any other exception)
ends it with status 1 and a message on standard error. Logging goes to
standard error (`-v` shows every line in and out, `-vv` the adapter's debug
messages too).
"""

import argparse
import collections
import logging
import math
import os
import signal
import sys
import threading
import time

__all__ = ["Adapter", "AdapterError", "UnknownInput", "run"]


class AdapterError(Exception):
    """A fault that ends the adapter with a one-line message and status 1."""


class UnknownInput(Exception):
    """Raised by `step()` for a symbol that the system has no input for.

    The kit writes no output for it and says so on standard error; the system
    stays quiescent, as a model player does for an input no state accepts.
    """


class Adapter:
    """Base class of an adapter: override `step()`, and the others as needed."""

    # The settle time used when --settle is not given, in seconds.
    default_settle = 0.1
    # False for adapters whose step() itself waits for the late answers of the
    # system (and returns them): the quiescence line then follows at once.
    settle_after_step = True

    @classmethod
    def add_arguments(cls, parser):
        """Adds the adapter's own command-line options to the argparse parser."""

    def __init__(self, options):
        self.options = options
        self.log = logging.getLogger("adapter")
        self._sink = None

    def start(self):
        """Called once before the first quiescence line; resets by default."""
        self.reset()

    def reset(self):
        """Returns the system to its initial state."""

    def step(self, symbol):
        """Gives the input `symbol` and returns the list of output symbols it caused."""
        raise NotImplementedError("the adapter has no step()")

    def close(self):
        """Releases connections and processes; called once at the end."""

    def emit(self, symbol):
        """Reports an output that came on its own; callable from any thread."""
        if self._sink is None:
            raise AdapterError("emit() called before the adapter runs")
        self._sink(symbol)


class _Stopped(Exception):
    """Raised in the main thread by SIGTERM or SIGINT."""


def _check_symbol(symbol, quiescence):
    if not isinstance(symbol, str):
        raise AdapterError(f"output symbol {symbol!r} is not a string")
    if symbol == "" or "\n" in symbol or "\r" in symbol:
        raise AdapterError(f"output symbol {symbol!r} is empty or holds a line break")
    if symbol == quiescence:
        raise AdapterError(f"output symbol {symbol!r} is the quiescence line")


def _positive_seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a number of seconds") from None
    if not math.isfinite(value) or value < 0 or value > 3600:
        raise argparse.ArgumentTypeError(f"'{text}' is not between 0 and 3600 seconds")
    return value


def _line_text(text):
    if "\n" in text or "\r" in text:
        raise argparse.ArgumentTypeError("a line cannot hold a line break")
    return text


def _parser(adapter_class, prog):
    parser = argparse.ArgumentParser(prog=prog, description=adapter_class.__doc__)
    common = parser.add_argument_group("options of every adapter")
    common.add_argument(
        "--reset-line",
        metavar="LINE",
        type=_line_text,
        help="the input line that returns the system to its initial state (tester's --reset); "
        "without it every line is an input",
    )
    common.add_argument(
        "--quiescence",
        metavar="TEXT",
        type=_line_text,
        default="Delta",
        help="the line that announces quiescence (tester's -d; default: %(default)s)",
    )
    common.add_argument(
        "--settle",
        metavar="SECONDS",
        type=_positive_seconds,
        default=adapter_class.default_settle,
        help="how long to wait for late outputs before announcing quiescence (default: %(default)s)",
    )
    common.add_argument(
        "-v", "--verbose", action="count", default=0, help="log every line (twice: debug messages too)"
    )
    adapter_class.add_arguments(parser)
    return parser


class _Runner:
    """Serves one adapter: inputs are taken one at a time, each once the answer
    to the one before has ended in the quiescence line."""

    def __init__(self, adapter, options, stdin, stdout, log):
        self.adapter = adapter
        self.options = options
        self.stdin = stdin
        self.stdout = stdout
        self.log = log
        self.changed = threading.Condition()
        self.inputs = collections.deque()
        self.outputs = collections.deque()
        self.eof = False
        self.muted = False
        self.fault = None

    def emitted(self, symbol):
        try:
            _check_symbol(symbol, self.options.quiescence)
        except AdapterError as error:
            # Raised in the emitting thread too, but it is the main thread's
            # fault to report: that thread may be one nobody watches.
            with self.changed:
                self.fault = self.fault or error
                self.changed.notify()
            raise
        with self.changed:
            if self.muted:
                self.log.info("dropped during reset: %s", symbol)
                return
            self.outputs.append(symbol)
            self.changed.notify()

    def mute(self, muted):
        with self.changed:
            self.muted = muted

    def read_lines(self):
        # Reads the file descriptor itself where there is one: a thread blocked
        # in a buffered reader would hold its lock when the interpreter exits.
        try:
            fd = self.stdin.fileno()
        except (AttributeError, OSError, ValueError):
            fd = None
        pending = b""
        while True:
            try:
                chunk = os.read(fd, 65536) if fd is not None else self.stdin.readline()
            except (OSError, ValueError):
                chunk = b""
            lines = []
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                lines.append(line)
            if not chunk and pending:
                lines.append(pending)  # a last line without its line end
            with self.changed:
                for line in lines:
                    if line.endswith(b"\r"):
                        line = line[:-1]
                    text = line.decode("utf-8", errors="surrogateescape")
                    self.inputs.append(text)
                if not chunk:
                    self.eof = True
                self.changed.notify()
            if not chunk:
                return

    def write(self, line):
        self.log.info("out: %s", line)
        self.stdout.write(line.encode("utf-8", errors="surrogateescape") + b"\n")
        self.stdout.flush()

    def next_event(self, deadline):
        """Waits for what comes next: an output at any time; once the settle
        time is over (deadline None: quiescence was announced), the next input
        or the end of input."""
        with self.changed:
            while True:
                if self.fault is not None:
                    raise self.fault
                if self.outputs:
                    return "output", self.outputs.popleft()
                if deadline is not None:
                    remaining = deadline - time.monotonic()
                    if remaining <= 0:
                        return "quiet", None
                    self.changed.wait(remaining)
                elif self.inputs:
                    return "input", self.inputs.popleft()
                elif self.eof:
                    return "eof", None
                else:
                    self.changed.wait()

    def serve(self):
        adapter, options = self.adapter, self.options
        adapter._sink = self.emitted
        self.mute(True)
        try:
            adapter.start()
        finally:
            self.mute(False)
        threading.Thread(target=self.read_lines, name="stdin", daemon=True).start()
        deadline = time.monotonic() + options.settle
        while True:
            kind, value = self.next_event(deadline)
            if kind == "eof":
                self.log.info("end of input")
                return
            if kind == "quiet":
                self.write(options.quiescence)
                deadline = None
            elif kind == "output":
                self.write(value)
                if deadline is None:
                    deadline = time.monotonic() + options.settle
            elif options.reset_line is not None and value == options.reset_line:
                self.log.info("reset")
                self.mute(True)
                try:
                    adapter.reset()
                finally:
                    self.mute(False)
                deadline = time.monotonic() + options.settle
            else:
                self.log.info("in: %s", value)
                try:
                    outputs = adapter.step(value)
                except UnknownInput as error:
                    hint = "" if options.reset_line is not None else " (no --reset-line was given)"
                    self.log.warning("not an input, ignored: %r: %s%s", value, error, hint)
                    outputs = []
                for symbol in outputs or []:
                    _check_symbol(symbol, options.quiescence)
                    self.write(symbol)
                settle = options.settle if adapter.settle_after_step else 0.0
                deadline = time.monotonic() + settle


def run(adapter_class, argv=None, stdin=None, stdout=None):
    """Runs the adapter as a program and returns its exit status."""
    prog = os.path.basename(sys.argv[0]) or "adapter"
    options = _parser(adapter_class, prog).parse_args(argv)
    log = logging.getLogger("adapter")
    if not log.handlers:
        handler = logging.StreamHandler(sys.stderr)
        handler.setFormatter(logging.Formatter(f"{prog}: %(message)s"))
        log.addHandler(handler)
        log.propagate = False
    log.setLevel({0: logging.WARNING, 1: logging.INFO}.get(options.verbose, logging.DEBUG))
    stdin = stdin if stdin is not None else sys.stdin.buffer
    stdout = stdout if stdout is not None else sys.stdout.buffer

    def stop(signum, frame):
        raise _Stopped(signal.Signals(signum).name)

    in_main = threading.current_thread() is threading.main_thread()
    previous = {}
    if in_main:
        for signum in (signal.SIGTERM, signal.SIGINT):
            previous[signum] = signal.signal(signum, stop)
    status = 0
    adapter = None
    try:
        adapter = adapter_class(options)
        _Runner(adapter, options, stdin, stdout, log).serve()
    except _Stopped as stopped:
        log.info("ended by %s", stopped)
    except BrokenPipeError:
        log.info("standard output closed")
        # What is left in the buffer must not fail again at the interpreter's exit.
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, stdout.fileno())
            os.close(devnull)
        except (OSError, ValueError, AttributeError):
            pass
    except AdapterError as error:
        log.error("error: %s", error)
        status = 1
    except Exception as error:  # a fault in the adapter's own code
        log.exception("error: %s: %s", type(error).__name__, error)
        status = 1
    finally:
        if in_main:
            # A second signal must not cut the clean-up short.
            for signum in previous:
                signal.signal(signum, signal.SIG_IGN)
        if adapter is not None:
            try:
                adapter.close()
            except Exception as error:
                log.warning("while closing: %s: %s", type(error).__name__, error)
                status = status or 1
        if in_main:
            for signum, handler in previous.items():
                signal.signal(signum, handler)
    return status
