#!/usr/bin/env python3
"""Learns a model of each MQTT broker through the adapter, and cross-checks them.

For each broker (mosquitto, aedes, RabbitMQ's MQTT plugin), started on a free
port: `learn` asks the adapter input words (its nine input symbols, the
reset line between words) and writes the learned Mealy machine to
OUT/<broker>.dot. Then `learn diff` compares every two learned models; each
shortest word on which two differ is confirmed on both real brokers: a log of
the word with the answers of each broker's model is replayed with
`tester --replay` against that broker, which must answer as its model does.
Prints two tables: what learning took, and the differences.

    learn_brokers.py [--brokers mosquitto,aedes,rabbitmq] [--out DIR] [--settle S | NAME=S,...]
                     [--eq-budget N] [--seed N] [--twice | --check-only] [--bin build/bin]

--twice learns each broker a second time and compares the two models: the same
model twice is how a settle time is found stable. --check-only learns nothing
and cross-checks the models already in OUT. Besides learn diff's shortest word,
each pair's other kinds of difference (an input answered one way by one model
and another way by the other) are shown with their shortest words, up to
--differences in all. Exit status: 0 every broker
learned (and every difference confirmed), 1 otherwise, 2 a usage error.
"""

import argparse
import concurrent.futures
import contextlib
import itertools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import brokers  # noqa: E402

ADAPTER = os.path.join(HERE, "adapter.py")
RESET = "reset"
INPUTS = [
    "ConnectC1WithWill",
    "ConnectC1WithWillRetain",
    "ConnectC2",
    "DeleteRetainedC1",
    "DeleteRetainedC2",
    "SubscribeC2",
    "UnSubScribeC2",
    "DisconnectTCPC1",
    "DisconnectC1",
]
# The adapter's settle time per broker, in seconds: 0.03 s let late wills
# through on a loaded machine for each broker; 0.1 s did not (see README.md,
# "Learning the brokers").
SETTLE = {"mosquitto": 0.1, "aedes": 0.1, "rabbitmq": 0.1}
EQ_BUDGET = 3000
LEARNED = re.compile(r"learn: learned (\d+) states? in ([\d.]+) s: (\d+) queries, (\d+) symbols, (\d+) resets")
DIFFER = re.compile(r"^(.*) and (.*) differ after \d+ inputs?: (.*)$")


class Children:
    """The programs this script runs (learn, tester), ended by their process ids
    when the script is stopped; learn and tester end their implementations."""

    def __init__(self):
        self.lock = threading.Lock()
        self.running = set()

    def run(self, command, progress=None):
        """Runs the command to its end; (status, standard output, standard error).
        With `progress`, each line of standard error is shown as it comes, after
        that prefix."""
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        with self.lock:
            self.running.add(process)
        try:
            if progress is None:
                out, err = process.communicate()
            else:
                lines = []
                for line in process.stderr:
                    lines.append(line)
                    print(f"{progress}{line}", end="", file=sys.stderr, flush=True)
                out, err = process.stdout.read(), "".join(lines)
                process.wait()
        finally:
            with self.lock:
                self.running.discard(process)
        return process.returncode, out, err

    def stop_all(self):
        with self.lock:
            left = list(self.running)
        for process in left:
            with contextlib.suppress(ProcessLookupError):
                process.send_signal(signal.SIGTERM)
        for process in left:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


CHILDREN = Children()


def adapter_command(broker, settle):
    command = [sys.executable, ADAPTER, "--host", broker.host, "--port", str(broker.port)]
    return command + ["--reset-line", RESET, "--settle", str(settle), "--unordered"]


def learn(options, broker, settle, output):
    """Learns the broker into `output`; a dict of the figures, or None and the reason."""
    command = [os.path.join(options.bin, "learn"), "-i", ",".join(INPUTS), "--reset", RESET]
    command += ["-s", str(options.seed), "--eq-budget", str(options.eq_budget), "-o", output, "--"]
    status, _, err = CHILDREN.run(command + adapter_command(broker, settle), progress=f"{broker.name}: ")
    match = LEARNED.search(err)
    if status != 0 or match is None:
        return None, err.strip() or f"learn ended with status {status}"
    states, seconds, queries, symbols, resets = match.groups()
    figures = {"states": int(states), "seconds": float(seconds), "queries": int(queries)}
    figures.update(symbols=int(symbols), resets=int(resets))
    return figures, None


def diff(options, a, b):
    """None when the two models are equivalent, else (word, answers of a, answers of b)."""
    status, out, err = CHILDREN.run([os.path.join(options.bin, "learn"), "diff", a, b])
    if status == 0:
        return None
    lines = out.splitlines()
    match = DIFFER.match(lines[0]) if lines else None
    if status != 1 or match is None or len(lines) != 3:
        raise RuntimeError(f"learn diff {a} {b}: {err.strip() or out.strip()}")
    answers = [line.split(": ", 1)[1].split(", ") for line in lines[1:]]
    return match.group(3).split(" "), answers[0], answers[1]


STEP = re.compile(r'^\s*(s\d+) -> (s\d+) \[label="(.*) / (.*)"\];$')


def read_model(path):
    """{(state, input): (next state, output)} of a learned DOT file (learn writes s0 first)."""
    steps = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            match = STEP.match(line)
            if match:
                source, target, symbol, output = match.groups()
                steps[(source, symbol)] = (target, output)
    return steps


def further_differences(a, b):
    """Every kind of difference of two learned models (an input answered one
    way by one and another by the other), each with its shortest word: a
    breadth-first search of their product. [(word, answers of a, answers of b)]."""
    model_a, model_b = read_model(a), read_model(b)
    seen, queue, found = {("s0", "s0"): ([], [], [])}, [("s0", "s0")], {}
    for pair in queue:
        word, answers_a, answers_b = seen[pair]
        for symbol in INPUTS:
            next_a, out_a = model_a[(pair[0], symbol)]
            next_b, out_b = model_b[(pair[1], symbol)]
            step = (word + [symbol], answers_a + [out_a], answers_b + [out_b])
            if out_a != out_b:
                found.setdefault((symbol, out_a, out_b), step)
            elif (next_a, next_b) not in seen:
                seen[(next_a, next_b)] = step
                queue.append((next_a, next_b))
    return sorted(found.values(), key=lambda step: (len(step[0]), step[0]))


def replay_log(path, model, word, answers, primer, implementation):
    """A tester log of one run: the word, each input answered as the model says."""
    start = {"record": "start", "seed": 1, "steps": 0, "inputs": "In", "outputs": "Out"}
    start.update(suspension="Delta", strategy="ioco", quiescence="announce-only", timeout_ms=1000)
    start.update(stop_at_eot=False, guidance="coverage", run_length=0, reset_line=None, model=model)
    start.update(io="symbols", primer=primer, implementation=implementation)
    steps = [("quiescence", "Delta")]
    for symbol, answer in zip(word, answers):
        steps.append(("input", symbol))
        steps += [("output", output) for output in answer.split(" & ") if output != "Empty"]
        steps.append(("quiescence", "Delta"))
    start["steps"] = len(steps)
    with open(path, "w", encoding="utf-8") as file:
        for record in (start, {"record": "run", "run": 1, "start": "fresh"}):
            file.write(json.dumps(record) + "\n")
        for number, (kind, event) in enumerate(steps, 1):
            record = {"record": "step", "step": number, "run": 1, "kind": kind, "event": event}
            if kind == "quiescence":
                record["how"] = "announced"
            if kind != "input":
                record["judgement"] = "accepted"
            record.update({"super": -1, "init": "", "trans": "", "time_ms": 0})
            file.write(json.dumps(record) + "\n")
        # A replay takes only a whole log: one that ends.
        end = {"record": "end", "verdict": "pass", "steps": len(steps), "message": ""}
        file.write(json.dumps(end) + "\n")


def confirm(options, broker, model, word, answers, work):
    """Whether the real broker answers the word as its learned model does (tester --replay)."""
    log = os.path.join(work, f"witness-{broker.name}-{len(os.listdir(work))}.log")
    implementation = adapter_command(broker, options.settle[broker.name])
    primer = os.path.join(options.bin, "primer")
    replay_log(log, model, word, answers, primer, implementation)
    command = [os.path.join(options.bin, "tester"), "--replay", log, "--model", model,
               "--no-progress", "--", *implementation]
    status, out, err = CHILDREN.run(command)
    return status == 0 and "followed the log step by step" in out + err


def learn_broker(options, broker, work):
    """Learns one broker (twice with --twice); its row of the first table."""
    name, settle = broker.name, options.settle[broker.name]
    output = os.path.join(options.out, f"{name}.dot")
    figures, error = learn(options, broker, settle, output)
    if figures is None:
        return [name, broker.version, f"{settle} s", "error", error.splitlines()[-1], "", "", "", ""]
    print(f"learn_brokers: learned {name}: {figures['states']} states", file=sys.stderr, flush=True)
    again = ""
    if options.twice:
        second = os.path.join(work, f"{name}-again.dot")
        repeated, error = learn(options, broker, settle, second)
        if repeated is None:
            again = f"error: {error.splitlines()[-1]}"
        else:
            again = "same model" if diff(options, output, second) is None else "another model"
            again += f" ({repeated['states']} states, {repeated['seconds']:.0f} s)"
    row = [name, broker.version, f"{settle} s", str(figures["states"]), str(figures["queries"])]
    row += [str(figures["symbols"]), str(figures["resets"]), f"{figures['seconds']:.0f} s", again]
    return row


def learn_all(options, running, work):
    """Learns every running broker, all at once (each waits on its broker
    most of the time); rows of the first table."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, len(running))) as pool:
        futures = [pool.submit(learn_broker, options, broker, work) for broker in running.values()]
        try:
            return [future.result() for future in futures]
        except BaseException:
            CHILDREN.stop_all()  # the pool waits for its threads, and they for learn
            raise


def cross_check(options, running, work):
    """Every two learned models compared, each difference confirmed on both brokers."""
    rows = []
    learned = [name for name in running if os.path.exists(os.path.join(options.out, f"{name}.dot"))]
    for a, b in itertools.combinations(learned, 2):
        model_a, model_b = (os.path.join(options.out, f"{name}.dot") for name in (a, b))
        shortest = diff(options, model_a, model_b)
        if shortest is None:
            rows.append([a, b, "equivalent", "", "", ""])
            continue
        words = [shortest] + [found for found in further_differences(model_a, model_b) if found[0] != shortest[0]]
        for word, answers_a, answers_b in words[: options.differences]:
            confirmed = [
                confirm(options, running[name], model, word, answers, work)
                for name, model, answers in ((a, model_a, answers_a), (b, model_b, answers_b))
            ]
            verdict = "both" if all(confirmed) else ", ".join(n for n, ok in zip((a, b), confirmed) if not ok) + " not"
            rows.append([a, b, " ".join(word), ", ".join(answers_a), ", ".join(answers_b), verdict])
    return rows


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def parse_options():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--brokers", default=",".join(brokers.NAMES), help="comma-separated (default: %(default)s)")
    parser.add_argument("--out", default=os.path.join(HERE, "learned"), help="where the models go (default: %(default)s)")
    parser.add_argument("--settle", dest="settle_text", default="", help="the adapter's settle time: S for every broker, or NAME=S,...")
    parser.add_argument("--eq-budget", type=int, default=EQ_BUDGET, help="learn's --eq-budget (default: %(default)s)")
    parser.add_argument("--seed", type=int, default=1, help="learn's seed (default: %(default)s)")
    parser.add_argument("--twice", action="store_true", help="learn each broker twice and compare the models")
    parser.add_argument(
        "--differences",
        type=int,
        default=10,
        help="kinds of difference per pair shown and confirmed, the shortest (learn diff's) first (default: %(default)s)",
    )
    parser.add_argument(
        "--check-only", action="store_true", help="learn nothing: cross-check the models in --out on the brokers"
    )
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"), help="where learn, tester, primer are")
    options = parser.parse_args()
    options.names = [name for name in options.brokers.split(",") if name]
    unknown = [name for name in options.names if name not in brokers.NAMES]
    if unknown or not options.names:
        parser.error(f"unknown broker(s) {', '.join(unknown)} (known: {', '.join(brokers.NAMES)})")
    for tool in ("learn", "tester", "primer"):
        if not os.access(os.path.join(options.bin, tool), os.X_OK):
            parser.error(f"{os.path.join(options.bin, tool)} is missing: build it first (make mqtt-learn does)")
    options.settle = read_settle(parser, options.settle_text)
    return options


def read_settle(parser, text):
    """--settle: one time for every broker, or NAME=S for some."""
    settle = dict(SETTLE)
    for item in filter(None, text.split(",")):
        name, _, value = item.rpartition("=")
        try:
            seconds = float(value)
        except ValueError:
            seconds = -1.0
        if not seconds >= 0 or (name and name not in brokers.NAMES):
            parser.error(f"--settle takes seconds or NAME=SECONDS, not '{item}'")
        for broker in [name] if name else brokers.NAMES:
            settle[broker] = seconds
    return settle


def main():
    options = parse_options()
    os.makedirs(options.out, exist_ok=True)
    brokers.stop_on_signals()
    work = tempfile.mkdtemp(prefix="mqtt-learn-")
    skipped, running = [], {}
    started = time.monotonic()
    try:
        with contextlib.ExitStack() as stack:
            for name in options.names:
                reason = brokers.available(name)
                if reason is not None:
                    skipped.append(f"{name}: skipped: {reason}")
                    continue
                print(f"learn_brokers: starting {name}", file=sys.stderr, flush=True)
                running[name] = stack.enter_context(brokers.start(name, work))
            learned = [] if options.check_only else learn_all(options, running, work)
            differences = cross_check(options, running, work)
    except brokers.Stopped:
        print("learn_brokers: stopped", file=sys.stderr)
        return 130
    except (brokers.BrokerError, RuntimeError) as error:
        print(f"learn_brokers: {error}", file=sys.stderr)
        return 1
    finally:
        CHILDREN.stop_all()
        brokers.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    if learned:
        header = ["broker", "version", "settle", "states", "queries", "symbols", "resets", "time", "learned again"]
        print(table(header, learned))
        print()
    print(table(["broker A", "broker B", "shortest word", "A answers", "B answers", "confirmed on"], differences))
    for line in skipped:
        print(line)
    print(f"learn_brokers: {time.monotonic() - started:.0f} s in all", file=sys.stderr)
    failed = any(row[3] == "error" or row[8].startswith(("another", "error")) for row in learned)
    return 1 if failed or any(row[5] not in ("", "both") for row in differences) else 0


if __name__ == "__main__":
    raise SystemExit(main())
