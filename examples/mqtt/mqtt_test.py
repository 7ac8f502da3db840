#!/usr/bin/env python3
"""End-to-end test of the MQTT adapter against mosquitto, started on a free port.

The adapter is driven directly with input sequences whose answers the standard
fixes; each answer is also given to primer serving mqtt.aut, which must allow
it. Then, where the tester reads symbols (`--io` in `tester --help`), a short
tester run drives the adapter against the model and must end in a verdict.

    mqtt_test.py --primer build/bin/primer --tester build/bin/tester

Exit status 77 (skipped) when mosquitto is missing.
"""

import argparse
import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import brokers  # noqa: E402
import make_model  # noqa: E402

ADAPTER = os.path.join(HERE, "adapter.py")
MODEL = os.path.join(HERE, "mqtt.aut")
PATIENCE = 30.0  # seconds; reaching it means something hangs
RESET = "reset"

# Each case: inputs, and the adapter's lines after them (quiescence lines left out).
CASES = [
    (
        "a will is published when c1's connection drops",
        ["ConnectC1WithWill", "ConnectC2", "SubscribeC2", "DisconnectTCPC1"],
        ["c1_ConnAck__Empty", "Empty__c2_ConnAck", "Empty__c2_SubAck", "c1_ConnectionClosed__Pub(c2,my_topic,bye)"],
    ),
    (
        "a DISCONNECT discards the will",
        ["ConnectC1WithWill", "ConnectC2", "SubscribeC2", "DisconnectC1"],
        ["c1_ConnAck__Empty", "Empty__c2_ConnAck", "Empty__c2_SubAck", "c1_ConnectionClosed__Empty"],
    ),
    (
        "an empty retained message reaches the subscriber",
        ["ConnectC1WithWill", "ConnectC2", "SubscribeC2", "DeleteRetainedC1"],
        ["c1_ConnAck__Empty", "Empty__c2_ConnAck", "Empty__c2_SubAck", "c1_PubAck__Pub(c2,my_topic,)"],
    ),
    (
        "a second CONNECT closes the connection",
        ["ConnectC2", "ConnectC2", "SubscribeC2"],
        ["Empty__c2_ConnAck", "Empty__c2_ConnectionClosed", "Empty__c2_ConnectionClosed"],
    ),
    (
        "UNSUBSCRIBE without a subscription is acknowledged",
        ["ConnectC2", "UnSubScribeC2", "DeleteRetainedC2"],
        ["Empty__c2_ConnAck", "Empty__c2_UnSubAck", "Empty__c2_PubAck"],
    ),
    (
        "clients that are not connected",
        ["DeleteRetainedC1", "DisconnectC1", "SubscribeC2"],
        ["c1_ConnectionClosed__Empty", "c1_ConnectionClosed__Empty", "Empty__c2_ConnectionClosed"],
    ),
    (
        "the reset clears the retained will",
        ["ConnectC1WithWillRetain", "DisconnectTCPC1", RESET, "ConnectC2", "SubscribeC2"],
        ["c1_ConnAck__Empty", "c1_ConnectionClosed__Empty", "Empty__c2_ConnAck", "Empty__c2_SubAck"],
    ),
]


class Lines:
    """A program's output lines, read with a time limit."""

    def __init__(self, stream):
        self.stream, self.pending = stream, b""

    def next(self):
        end = time.monotonic() + PATIENCE
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.stream], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise AssertionError(f"no line within {PATIENCE} s")
            chunk = os.read(self.stream.fileno(), 4096)
            if not chunk:
                raise AssertionError("the program closed its output")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()


class Primer:
    """primer serving the model, asked whether each step is allowed."""

    def __init__(self, path):
        self.process = subprocess.Popen(
            [path, "--model", MODEL, "-i", "In", "-o", "Out", "-s", "1"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        self.lines = Lines(self.process.stdout)

    def ask(self, command, event):
        self.process.stdin.write(f"{command}\tevent={event}\n".encode())
        self.process.stdin.flush()
        while True:
            line = self.lines.next()
            if not line.startswith("A_DEBUG"):
                return line.split("\t")[0]

    def reset(self):
        self.process.stdin.write(b"C_RESET\n")
        self.process.stdin.flush()
        while not self.lines.next().startswith("A_"):
            pass

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=PATIENCE)
        self.process.stdout.close()


class AgainstMosquitto(unittest.TestCase):
    primer = None
    tester = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="mqtt-test-")
        cls.broker = brokers.start("mosquitto", cls.work.name)
        cls.broker.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.broker.__exit__(None, None, None)
        cls.work.cleanup()

    def adapter(self, *options):
        process = subprocess.Popen(
            [sys.executable, ADAPTER, "--port", str(self.broker.port), "--reset-line", RESET, *options],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )

        def end():
            if process.poll() is None:
                process.kill()
                process.wait()
            for stream in (process.stdin, process.stdout, process.stderr):
                stream.close()

        self.addCleanup(end)
        return process, Lines(process.stdout)

    def answer(self, process, lines, symbol):
        """Gives one input; returns the outputs up to the quiescence line."""
        process.stdin.write(f"{symbol}\n".encode())
        process.stdin.flush()
        outputs = []
        while (line := lines.next()) != "Delta":
            outputs.append(line)
        return outputs

    def test_answers_fixed_by_the_standard(self):
        process, lines = self.adapter()
        primer = Primer(self.primer)
        self.addCleanup(primer.close)
        self.assertEqual(lines.next(), "Delta")
        for name, inputs, expected in CASES:
            with self.subTest(name):
                got = []
                for symbol in inputs:
                    outputs = self.answer(process, lines, symbol)
                    if symbol == RESET:
                        self.assertEqual(outputs, [])
                        primer.reset()
                        continue
                    got += outputs
                    self.assertEqual(primer.ask("C_INPUT", make_model.event("In", symbol)), "A_INPUT_OK", symbol)
                    for output in outputs:
                        verdict = primer.ask("C_OUTPUT", make_model.event("Out", output))
                        self.assertEqual(verdict, "A_OUTPUT_OK", f"the model does not allow {output}")
                self.assertEqual(got, expected)
            self.answer(process, lines, RESET)
            primer.reset()
        process.stdin.close()
        self.assertEqual(process.wait(timeout=PATIENCE), 0, process.stderr.read().decode())

    def test_an_answer_to_the_clients_own_packet_is_awaited(self):
        # No settle time: each step still waits for the broker's answer to the
        # packet it sent (or the end of the connection), and gives it.
        process, lines = self.adapter("--settle", "0")
        self.assertEqual(lines.next(), "Delta")
        steps = [
            ("ConnectC2", ["Empty__c2_ConnAck"]),
            ("SubscribeC2", ["Empty__c2_SubAck"]),
            ("UnSubScribeC2", ["Empty__c2_UnSubAck"]),
            ("DeleteRetainedC2", ["Empty__c2_PubAck"]),
            ("ConnectC2", ["Empty__c2_ConnectionClosed"]),
            ("SubscribeC2", ["Empty__c2_ConnectionClosed"]),
        ]
        for symbol, expected in steps:
            self.assertEqual(self.answer(process, lines, symbol), expected, symbol)

    def test_unordered_answers_in_a_fixed_order(self):
        # mosquitto sends the SUBACK before the retained will; --unordered
        # gives each client's packets sorted, whichever came first.
        inputs = ["ConnectC1WithWillRetain", "DisconnectTCPC1", "ConnectC2", "SubscribeC2"]
        cases = [
            ([], "Empty__c2_SubAck__Pub(c2,my_topic,bye)"),
            (["--unordered"], "Empty__Pub(c2,my_topic,bye)__c2_SubAck"),
        ]
        for options, last in cases:
            with self.subTest(options):
                process, lines = self.adapter(*options)
                self.assertEqual(lines.next(), "Delta")
                got = [self.answer(process, lines, symbol) for symbol in inputs]
                self.assertEqual(got[-1], [last])

    def test_ends_on_sigterm_and_closes_its_connections(self):
        process, lines = self.adapter()
        self.assertEqual(lines.next(), "Delta")
        self.assertEqual(self.answer(process, lines, "ConnectC2"), ["Empty__c2_ConnAck"])
        process.terminate()
        self.assertEqual(process.wait(timeout=PATIENCE), 0)
        # c2's client id is free again: a new adapter connects it as a first connection.
        process, lines = self.adapter()
        self.assertEqual(lines.next(), "Delta")
        self.assertEqual(self.answer(process, lines, "ConnectC2"), ["Empty__c2_ConnAck"])

    def test_unknown_input_and_missing_broker(self):
        process, lines = self.adapter()
        self.assertEqual(lines.next(), "Delta")
        self.assertEqual(self.answer(process, lines, "Publish"), [])
        process.stdin.close()
        self.assertEqual(process.wait(timeout=PATIENCE), 0)
        self.assertIn("not an input", process.stderr.read().decode())
        closed = subprocess.run(
            [sys.executable, ADAPTER, "--port", str(brokers.free_port())],
            input=b"",
            capture_output=True,
            timeout=PATIENCE,
        )
        self.assertEqual(closed.returncode, 1)
        self.assertIn("cannot clear the retained message", closed.stderr.decode())

    def test_tester_drives_the_adapter(self):
        help_text = subprocess.run([self.tester, "--help"], capture_output=True, text=True).stdout
        if "--io" not in help_text:
            self.skipTest("tester has no --io symbols yet: the tester run is left out")
        summary = os.path.join(self.work.name, "summary.json")
        command = [self.tester, "-m", MODEL, "-i", "In", "-o", "Out", "--io", "symbols", "--reset", RESET]
        command += ["-g", "check", "-n", "40", "-s", "1", "--summary", summary, "--primer", self.primer, "--"]
        command += [sys.executable, ADAPTER, "--port", str(self.broker.port), "--reset-line", RESET]
        result = subprocess.run(command, capture_output=True, text=True, timeout=600)
        self.assertIn(result.returncode, (0, 1), result.stdout + result.stderr)
        self.assertTrue(os.path.exists(summary))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--primer", required=True)
    parser.add_argument("--tester", required=True)
    options, rest = parser.parse_known_args()
    reason = brokers.available("mosquitto")
    if reason is not None:
        print(f"mqtt_test: skipped: {reason}")
        return 77
    AgainstMosquitto.primer, AgainstMosquitto.tester = options.primer, options.tester
    brokers.stop_on_signals()
    try:
        program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    except brokers.Stopped:
        return 1
    finally:
        brokers.stop_all()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    raise SystemExit(main())
