#!/usr/bin/env python3
"""Test of learning a real broker: mosquitto, started on a free port, learned
through the adapter on a small alphabet (c2's inputs), and what comes out used.

The learned DOT file must hold the answers the standard fixes, be read by
primer --model and pass a tester run against the same broker; a witness of
learn diff against a changed copy must be confirmed on the broker for the
learned model and refuted for the copy (learn_brokers.py's confirm path).

    learn_test.py --bin build/bin

Exit status 77 (skipped) when mosquitto is missing.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import brokers  # noqa: E402
import learn_brokers  # noqa: E402

ALPHABET = ["ConnectC2", "SubscribeC2", "UnSubScribeC2", "DeleteRetainedC2"]
SETTLE = 0.03
PATIENCE = 300  # seconds; reaching it means something hangs

# Each case: inputs from the initial state, and the learned model's answers.
CASES = [
    ("not connected: the adapter answers", ["SubscribeC2"], ["Empty__c2_ConnectionClosed"]),
    ("a CONNECT is acknowledged", ["ConnectC2"], ["Empty__c2_ConnAck"]),
    (
        "a second CONNECT closes the connection",
        ["ConnectC2", "ConnectC2"],
        ["Empty__c2_ConnAck", "Empty__c2_ConnectionClosed"],
    ),
    (
        "UNSUBSCRIBE without a subscription is acknowledged",
        ["ConnectC2", "UnSubScribeC2"],
        ["Empty__c2_ConnAck", "Empty__c2_UnSubAck"],
    ),
    (
        "a subscriber gets its own message",
        ["ConnectC2", "SubscribeC2", "DeleteRetainedC2"],
        ["Empty__c2_ConnAck", "Empty__c2_SubAck", "Empty__Pub(c2,my_topic,)__c2_PubAck"],
    ),
    (
        "after UNSUBSCRIBE it does not",
        ["ConnectC2", "SubscribeC2", "UnSubScribeC2", "DeleteRetainedC2"],
        ["Empty__c2_ConnAck", "Empty__c2_SubAck", "Empty__c2_UnSubAck", "Empty__c2_PubAck"],
    ),
]


def answers(steps, inputs):
    state, outputs = "s0", []
    for symbol in inputs:
        state, output = steps[(state, symbol)]
        outputs.append(output)
    return outputs


class LearnMosquitto(unittest.TestCase):
    bin = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="mqtt-learn-test-")
        cls.broker = brokers.start("mosquitto", cls.work.name)
        cls.broker.__enter__()
        cls.model = os.path.join(cls.work.name, "mosquitto.dot")
        cls.options = types.SimpleNamespace(bin=cls.bin, settle={"mosquitto": SETTLE}, seed=1, eq_budget=300)
        command = [os.path.join(cls.bin, "learn"), "-i", ",".join(ALPHABET), "--reset", learn_brokers.RESET]
        command += ["-q", "--eq-budget", "300", "-o", cls.model, "--"]
        command += learn_brokers.adapter_command(cls.broker, SETTLE)
        cls.learned = subprocess.run(command, capture_output=True, text=True, timeout=PATIENCE)

    @classmethod
    def tearDownClass(cls):
        cls.broker.__exit__(None, None, None)
        cls.work.cleanup()

    def test_learned_model_holds_the_answers_the_standard_fixes(self):
        self.assertEqual(self.learned.returncode, 0, self.learned.stderr)
        self.assertIn("learned 3 states", self.learned.stderr)
        steps = learn_brokers.read_model(self.model)
        self.assertEqual(len(steps), 3 * len(ALPHABET))
        for name, inputs, expected in CASES:
            with self.subTest(name):
                self.assertEqual(answers(steps, inputs), expected)

    def test_primer_and_tester_read_it(self):
        primer = subprocess.run(
            [os.path.join(self.bin, "primer"), "--model", self.model, "-i", "In", "-o", "Out", "-s", "1"],
            input="C_INPUT\tevent=In !ConnectC2\nC_OUTPUT\tevent=Out !Empty__c2_ConnAck\n",
            capture_output=True,
            text=True,
            timeout=PATIENCE,
        )
        verdicts = [line.split("\t")[0] for line in primer.stdout.splitlines() if line.startswith(("A_INPUT", "A_OUTPUT"))]
        self.assertEqual(verdicts, ["A_INPUT_OK", "A_OUTPUT_OK"], primer.stderr)
        command = [os.path.join(self.bin, "tester"), "-m", self.model, "-i", "In", "-o", "Out", "--io", "symbols"]
        command += ["--reset", learn_brokers.RESET, "-q", "announce-only", "-n", "40", "-s", "1", "--no-progress", "--"]
        command += learn_brokers.adapter_command(self.broker, SETTLE)
        tester = subprocess.run(command, capture_output=True, text=True, timeout=PATIENCE)
        self.assertEqual(tester.returncode, 0, tester.stdout + tester.stderr)
        self.assertIn("PASS", tester.stdout)

    def test_a_witness_is_confirmed_on_the_broker_only_for_its_model(self):
        with open(self.model, encoding="utf-8") as file:
            text = file.read()
        own = 'DeleteRetainedC2 / Empty__Pub(c2,my_topic,)__c2_PubAck"'
        self.assertIn(own, text)
        changed = os.path.join(self.work.name, "changed.dot")
        with open(changed, "w", encoding="utf-8") as file:
            file.write(text.replace(own, 'DeleteRetainedC2 / Empty__c2_PubAck"'))
        word, learned_answers, changed_answers = learn_brokers.diff(self.options, self.model, changed)
        self.assertEqual(word, ["ConnectC2", "SubscribeC2", "DeleteRetainedC2"])
        self.assertEqual(changed_answers[-1], "Empty__c2_PubAck")
        work = tempfile.mkdtemp(dir=self.work.name)
        confirm = learn_brokers.confirm
        self.assertTrue(confirm(self.options, self.broker, self.model, word, learned_answers, work))
        self.assertFalse(confirm(self.options, self.broker, changed, word, changed_answers, work))
        self.assertIsNone(learn_brokers.diff(self.options, self.model, self.model))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="where learn, primer and tester are")
    options, rest = parser.parse_known_args()
    reason = brokers.available("mosquitto")
    if reason is not None:
        print(f"learn_test: skipped: {reason}")
        return 77
    LearnMosquitto.bin = options.bin
    brokers.stop_on_signals()
    try:
        program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    except brokers.Stopped:
        return 1
    finally:
        learn_brokers.CHILDREN.stop_all()
        brokers.stop_all()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    raise SystemExit(main())
