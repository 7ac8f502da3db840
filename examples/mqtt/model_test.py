#!/usr/bin/env python3
"""Checks mqtt.aut: it is what make_model.py writes (and README.md lists its
rules), primer reads it with the nine inputs, and it passes against itself
played by model-play, so every state it reaches is one a test can judge.

    model_test.py --primer build/bin/primer --tester build/bin/tester --model-play build/bin/model-play
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, "mqtt.aut")
sys.path.insert(0, HERE)
import make_model  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    for tool in ("primer", "tester", "model-play"):
        parser.add_argument(f"--{tool}", required=True)
    options = parser.parse_args()
    failures = []

    check = subprocess.run([sys.executable, os.path.join(HERE, "make_model.py"), "--check"])
    if check.returncode != 0:
        failures.append("mqtt.aut or the README's rule table is not up to date")

    session = subprocess.run(
        [options.primer, "--model", MODEL, "-i", "In", "-o", "Out", "-s", "1"],
        input="C_INPUTS\nC_QUIT\n",
        capture_output=True,
        text=True,
        timeout=60,
    )
    inputs = [line.split("\t")[1] for line in session.stdout.splitlines() if line.startswith("A_EVENT")]
    expected = [f"event=In ! {name}" for name in make_model.INPUTS]
    if inputs != expected:
        failures.append(f"primer lists the inputs {inputs}, not {expected}:\n{session.stdout}{session.stderr}")

    selfplay = subprocess.run(
        [options.tester, "--primer", options.primer, "-m", MODEL, "-i", "In", "-o", "Out"]
        + ["-g", "check", "-n", "3000", "-s", "3", "--", options.model_play, "-i", "In", "-o", "Out", MODEL],
        capture_output=True,
        text=True,
        timeout=600,
    )
    if selfplay.returncode != 0 or "PASS" not in selfplay.stdout:
        failures.append(f"the model played against itself does not pass:\n{selfplay.stdout}{selfplay.stderr}")
    else:
        print(selfplay.stdout, end="")

    for failure in failures:
        print(f"model_test: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    raise SystemExit(main())
