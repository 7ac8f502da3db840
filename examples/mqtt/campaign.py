#!/usr/bin/env python3
"""Tests MQTT brokers against the model of the standard and prints a table.

For each broker (mosquitto, aedes, RabbitMQ's MQTT plugin): start it on a free
port, test it, stop it. The test is

* `tester -m mqtt.aut --io symbols -g check` driving the adapter, when the
  tester reads symbols (`--io` in `tester --help`): the verdict and the shrunk
  failing run come from the tester;
* otherwise (or with `--probe`) a transition cover run by this script: every
  input in every state of the model, each reached by a shortest input
  sequence from the reset, every answer judged by the model's rules.

Each failure is then run again `--confirm K` times (default 5) from a reset,
its inputs given directly to the adapter and judged by the model's rules:
stable means it failed the same way every time. The table gives the broker,
its version, the verdict, the failing inputs with the answer not allowed, the
clauses of the rule that answer contradicts, and how often it came back.

    campaign.py [--brokers mosquitto,aedes,rabbitmq] [--steps N] [--seed S] [--confirm K]
                [--settle S] [--probe] [--tester build/bin/tester]
"""

import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import brokers  # noqa: E402
import make_model as model  # noqa: E402

ADAPTER = os.path.join(HERE, "adapter.py")
MODEL = os.path.join(HERE, "mqtt.aut")
RESET = "reset"
PATIENCE = 60.0


class Failure:
    def __init__(self, inputs, observed, allowed, rules):
        self.inputs, self.observed, self.allowed, self.rules = inputs, observed, allowed, rules

    def key(self):
        return (self.inputs[-1], self.observed, tuple(sorted(rule.name for rule in self.rules)))

    def trace(self):
        return " ".join(self.inputs) + f" -> {self.observed or 'quiescence'}"

    def clauses(self):
        seen = []
        for rule in self.rules:
            for clause in rule.clauses:
                if clause not in seen:
                    seen.append(clause)
        names = ", ".join(rule.name for rule in self.rules)
        return f"{names}: {', '.join(seen)}"


def judge(inputs, answers):
    """The first answer the model does not allow, as a Failure, or None."""
    states = {model.INITIAL}
    for index, (symbol, outputs) in enumerate(zip(inputs, answers)):
        observed = "\n".join(outputs) if outputs else None
        allowed, following, rules = set(), set(), []
        for state in states:
            rule = model.rule_for(state, symbol)
            if rule not in rules:
                rules.append(rule)
            for answer in rule.then(state):
                allowed.add(model.output_symbol(answer))
                if model.output_symbol(answer) == observed:
                    following.add(answer.next)
        if not following:
            return Failure(inputs[: index + 1], observed, allowed, rules)
        states = following
    return None


class AdapterSession:
    """The adapter as a process, given inputs directly and read up to each quiescence line."""

    def __init__(self, broker, settle):
        command = [sys.executable, ADAPTER, "--host", broker.host, "--port", str(broker.port)]
        command += ["--reset-line", RESET] + (["--settle", str(settle)] if settle is not None else [])
        self.process = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        self.pending = b""
        self.started = False

    def line(self):
        end = time.monotonic() + PATIENCE
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise RuntimeError(f"the adapter wrote nothing for {PATIENCE:.0f} s")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                err = self.process.stderr.read().decode(errors="replace")
                raise RuntimeError(f"the adapter ended: {err.strip()}")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def answer(self, symbol):
        if symbol is not None:
            self.process.stdin.write(f"{symbol}\n".encode())
            self.process.stdin.flush()
        outputs = []
        while (line := self.line()) != "Delta":
            outputs.append(line)
        return outputs

    def run(self, inputs):
        """The answers to the inputs, from the initial state."""
        self.answer(RESET if self.started else None)
        self.started = True
        return [self.answer(symbol) for symbol in inputs]

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=PATIENCE)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()


def transition_cover():
    """Input sequences that together give every input in every state of the model once,
    each state reached by a shortest sequence; sequences that are prefixes of others are left out."""
    access = {model.INITIAL: []}
    queue = [model.INITIAL]
    for state in queue:
        for symbol in model.INPUTS:
            for answer in model.answers(state, symbol):
                if answer.next not in access:
                    access[answer.next] = access[state] + [symbol]
                    queue.append(answer.next)
    sequences = sorted((access[state] + [symbol] for state in queue for symbol in model.INPUTS), key=len)
    kept = []
    for index, sequence in enumerate(sequences):
        if not any(longer[: len(sequence)] == sequence for longer in sequences[index + 1 :]):
            kept.append(sequence)
    return kept


def probe(session, log):
    failures = {}
    sequences = transition_cover()
    for number, inputs in enumerate(sequences, 1):
        failure = judge(inputs, session.run(inputs))
        if failure is not None:
            known = failures.get(failure.key())
            if known is None or len(failure.inputs) < len(known.inputs):
                failures[failure.key()] = failure
        if log.isatty():
            print(f"\r  {number}/{len(sequences)} sequences, {len(failures)} failures", end="", file=log, flush=True)
        elif number % 25 == 0 or number == len(sequences):
            print(f"  {number}/{len(sequences)} sequences, {len(failures)} failures", file=log, flush=True)
    if log.isatty():
        print(file=log)
    return list(failures.values()), f"{len(sequences)} sequences"


def tester_reads_symbols(tester):
    try:
        result = subprocess.run([tester, "--help"], capture_output=True, text=True, timeout=30)
    except OSError:
        return False
    return "--io" in result.stdout + result.stderr


def run_tester(options, broker, work):
    summary = os.path.join(work, f"{broker.name}-summary.json")
    log_file = os.path.join(work, f"{broker.name}.log")
    command = [options.tester, "-m", MODEL, "-i", "In", "-o", "Out", "--io", "symbols", "--reset", RESET]
    command += ["-g", "check", "-n", str(options.steps), "-s", str(options.seed)]
    command += ["--summary", summary, "-l", log_file, "--no-progress", "--"]
    command += [sys.executable, ADAPTER, "--port", str(broker.port), "--reset-line", RESET]
    if options.settle is not None:
        command += ["--settle", str(options.settle)]
    result = subprocess.run(command, capture_output=True, text=True)
    try:
        with open(summary, encoding="utf-8") as file:
            outcome = json.load(file)
    except (OSError, ValueError):
        return None, f"error: tester ended with status {result.returncode}: {result.stdout[-500:]}{result.stderr[-500:]}"
    if outcome.get("verdict") != "fail":
        return [], f"{outcome.get('verdict')} after {outcome.get('steps')} steps"
    inputs, observed = [], None
    for step in outcome.get("trace", []):
        event = model.symbol_of(step.get("event") or "")
        if step.get("kind") == "input":
            inputs.append(event)
        elif step.get("kind") == "output":
            observed = event
        else:
            observed = None
    failure = Failure(inputs, observed, set(), [])
    found = judge_replayed(failure)
    if found is not None:
        failure.rules, failure.allowed = found.rules, found.allowed
    return [failure], f"fail after {outcome.get('steps')} steps"


def judge_replayed(failure):
    """Judges the failing run's last answer as observed, to name the rule it contradicts."""
    states = {model.INITIAL}
    for symbol in failure.inputs[:-1]:
        states = {answer.next for state in states for answer in model.answers(state, symbol)}
    rules = []
    for state in states:
        rule = model.rule_for(state, failure.inputs[-1])
        if rule not in rules:
            rules.append(rule)
    return Failure(failure.inputs, failure.observed, set(), rules)


def confirm(session, failure, times):
    """How many of `times` runs of the failing inputs fail with the same answer."""
    same = 0
    for _ in range(times):
        found = judge(failure.inputs, session.run(failure.inputs))
        if found is not None and found.inputs == failure.inputs and found.observed == failure.observed:
            same += 1
    return same


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--brokers", default=",".join(brokers.NAMES), help="comma-separated (default: %(default)s)")
    parser.add_argument("--steps", type=int, default=400, help="tester's step budget (default: %(default)s)")
    parser.add_argument("--seed", type=int, default=1, help="tester's seed (default: %(default)s)")
    parser.add_argument("--confirm", type=int, default=5, help="runs of each failure again (default: %(default)s)")
    parser.add_argument("--settle", type=float, help="the adapter's --settle (default: the adapter's)")
    parser.add_argument("--probe", action="store_true", help="the transition cover, even where the tester reads symbols")
    parser.add_argument("--tester", default=os.path.join(ROOT, "build", "bin", "tester"))
    options = parser.parse_args()
    names = [name for name in options.brokers.split(",") if name]
    unknown = [name for name in names if name not in brokers.NAMES]
    if unknown or not names:
        parser.error(f"unknown broker(s) {', '.join(unknown)} (known: {', '.join(brokers.NAMES)})")
    use_tester = not options.probe and tester_reads_symbols(options.tester)
    print(f"campaign: {'tester -g check' if use_tester else 'transition cover (the tester reads no symbols)'}",
          file=sys.stderr)
    brokers.stop_on_signals()
    rows = []
    work = tempfile.mkdtemp(prefix="mqtt-campaign-")
    try:
        for name in names:
            reason = brokers.available(name)
            if reason is not None:
                rows.append([name, "-", f"skipped: {reason}", "", "", ""])
                continue
            print(f"campaign: {name}", file=sys.stderr)
            try:
                with brokers.start(name, work) as broker:
                    session = AdapterSession(broker, options.settle)
                    try:
                        if use_tester:
                            failures, how = run_tester(options, broker, work)
                        else:
                            failures, how = probe(session, sys.stderr)
                        if failures is None:
                            rows.append([name, broker.version, how, "", "", ""])
                            continue
                        if not failures:
                            rows.append([name, broker.version, f"pass ({how})", "", "", ""])
                        for failure in sorted(failures, key=lambda f: (len(f.inputs), f.inputs)):
                            same = confirm(session, failure, options.confirm)
                            stable = "stable" if same == options.confirm else "unstable"
                            rows.append([name, broker.version, f"fail ({how})", failure.trace(),
                                         failure.clauses(), f"{same}/{options.confirm} {stable}"])
                    finally:
                        session.close()
            except (brokers.BrokerError, RuntimeError) as error:
                rows.append([name, "-", f"error: {str(error).splitlines()[0]}", "", "", ""])
    except brokers.Stopped:
        print("campaign: stopped", file=sys.stderr)
        return 130
    finally:
        brokers.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    header = ["broker", "version", "verdict", "failing inputs -> answer", "rule: clauses", "again"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |")
    return 1 if any(row[2].startswith(("fail", "error")) for row in rows) else 0


if __name__ == "__main__":
    raise SystemExit(main())
