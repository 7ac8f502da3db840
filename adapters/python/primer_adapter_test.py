#!/usr/bin/env python3
"""Tests of the adapter kit: a scripted adapter run as a program, as tester runs it."""
import os
import select
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTED = os.path.join(HERE, "testdata", "scripted_adapter.py")
# Long enough for any machine: reaching it means the adapter hangs.
PATIENCE = 20.0


class Session:
    """The scripted adapter as a process, its lines read with a time limit."""

    def __init__(self, *options):
        self.process = subprocess.Popen(
            [sys.executable, SCRIPTED, *options],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.pending = b""

    def send(self, *lines, raw=None):
        data = raw if raw is not None else "".join(line + "\n" for line in lines).encode()
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def lines(self, count):
        got = []
        end = time.monotonic() + PATIENCE
        while len(got) < count:
            if b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                got.append(line.decode())
                continue
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise AssertionError(f"no line within {PATIENCE} s; got {got}")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError(f"output ended; got {got}")
            self.pending += chunk
        return got

    def finish(self, close_input=True):
        """Ends the input (unless asked not to) and returns (status, rest of output, error text)."""
        if close_input:
            self.process.stdin.close()
            self.process.stdin = None
        try:
            out, err = self.process.communicate(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise AssertionError("the adapter did not end")
        return self.process.returncode, (self.pending + out).decode(), err.decode()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()


class Conversation(unittest.TestCase):
    def session(self, *options):
        session = Session(*options)
        self.addCleanup(session.kill)
        return session

    def test_answers(self):
        # (options, input lines, the lines that must follow the first quiescence line)
        cases = [
            ("outputs in order, then quiescence", [], ["out A B"], ["A", "B", "Delta"]),
            ("no outputs: quiescence only", [], ["out"], ["Delta"]),
            ("unknown input changes nothing", [], ["nonsense", "out A"], ["Delta", "A", "Delta"]),
            ("reset: its own outputs dropped", ["--reset-line", "R"], ["out A", "R"], ["A", "Delta", "Delta"]),
            ("reset line not given: an input like any other", [], ["R", "out A"], ["Delta", "A", "Delta"]),
            ("emitted within the settle time", ["--settle", "2"], ["emit X 0", "out A"], ["X", "Delta", "A", "Delta"]),
            ("emitted after quiescence", ["--settle", "0"], ["emit X 1.5"], ["Delta", "X", "Delta"]),
            ("carriage return before the line end", [], [], ["A", "Delta"]),
        ]
        for name, options, inputs, expected in cases:
            with self.subTest(name):
                session = self.session("--settle", "0.05", *options)
                self.assertEqual(session.lines(1), ["Delta"])
                if inputs:
                    session.send(*inputs)
                else:
                    session.send(raw=b"out A\r\n")
                self.assertEqual(session.lines(len(expected)), expected)
                status, rest, err = session.finish()
                self.assertEqual((status, rest), (0, ""), err)
                self.assertIn("closed", err)

    def test_quiescence_text(self):
        session = self.session("--quiescence", "quiet", "--settle", "0")
        session.send("out Delta")
        self.assertEqual(session.lines(3), ["quiet", "Delta", "quiet"])

    def test_end_of_input_finishes_the_answer(self):
        session = self.session("--settle", "1")
        session.send("out A", "emit X 0")
        status, out, err = session.finish()
        self.assertEqual((status, out), (0, "Delta\nA\nDelta\nX\nDelta\n"), err)
        self.assertIn("closed", err)

    def test_signals_end_cleanly(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(signum).name):
                session = self.session("--settle", "0", "-v")
                session.send("sleep 60")
                self.assertEqual(session.lines(1), ["Delta"])
                # The step has begun once it is logged; the log line may lag, so poll.
                time.sleep(0.2)
                session.process.send_signal(signum)
                status, _, err = session.finish(close_input=False)
                self.assertEqual(status, 0, err)
                self.assertIn("closed", err)
                self.assertNotIn("Traceback", err)

    def test_faults_end_with_status_1(self):
        cases = [
            ("say a\\nb", "line break"),
            ("say Delta", "quiescence line"),
            ("emit Delta 0", "quiescence line"),
            ("fail", "the system went away"),
            ("crash", "RuntimeError: a bug"),
        ]
        for line, message in cases:
            with self.subTest(line):
                session = self.session("--settle", "0.05")
                session.send(line)
                status, out, err = session.finish(close_input=False)
                self.assertEqual((status, out), (1, "Delta\n"), err)
                self.assertIn(message, err)
                self.assertIn("closed", err)

    def test_start_fault(self):
        status, out, err = self.session("--fail-start").finish()
        self.assertEqual((status, out), (1, ""))
        self.assertIn("error: cannot reach the system", err)

    def test_bad_options(self):
        for options in (["--settle", "-1"], ["--settle", "soon"], ["--settle", "nan"], ["--no-such"]):
            with self.subTest(options):
                status, out, err = self.session(*options).finish()
                self.assertEqual((status, out), (2, ""))
                self.assertIn("usage:", err)

    def test_closed_output_ends_quietly(self):
        session = self.session("--settle", "0")
        session.lines(1)
        session.process.stdout.close()
        session.send("out A", "out B")
        status = session.process.wait(timeout=PATIENCE)
        err = session.process.stderr.read().decode()
        self.assertEqual(status, 0, err)
        self.assertNotIn("Traceback", err)
        self.assertNotIn("Exception", err)


if __name__ == "__main__":
    unittest.main()
