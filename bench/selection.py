#!/usr/bin/env python3
"""Test selection benchmark: random against coverage-guided selection.

For every learned model in a folder (DOT Mealy machines) and K seeded mutants of
each (mutate --skip-equivalent), played by model-play, runs tester with
-g random, -g coverage and -g check side by side within a budget of max(10000, 5 x bound)
steps, and prints for both the detection rate, the steps until the failure and
transition coverage over the steps of a test against the model itself (which
must pass: a failure there is a false verdict), and for the failures the
inputs of the trace the tester reports (after shrinking) over the length of the
shortest distinguishing input word that mutate computes, with the time
shrinking took over the time the test took to find the failure. For each model
it also prints
the inputs that guided selection needs to take every reachable transition once
against a lower bound: the larger of the number of reachable input transitions
and the sum, over the input transitions that leave for good the part of the
model from which the initial state can be reached again, of the distance (in
inputs) from the initial state to their source plus one.

Usage: bench/selection.py [--bin DIR] [--models DIR] [--mutants K] [--seed N]
                          [--min-budget STEPS] [--budget-factor F] [--jobs J]
                          [--guidances random,coverage,check,identify] [--reset]
                          [--curve 1,2,5,20]
With --reset the tests return the implementation to its initial state by a
reset line (tester --reset, model-play --reset-line) instead of starting it
afresh. With --curve F,... each mutant's test runs within the largest factor
times the bound (at least the usual budget) and the detection is also
printed for each factor: the mutants whose failure came within F x bound steps
(the guidances do not depend on the budget, so a shorter test stops where this
one would have).
Exit status 1 when a false verdict was seen.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def reading_options(model):
    # The industrial models join several outputs of one step with "__".
    with open(model, encoding="utf-8", errors="replace") as text:
        for line in text:
            if "label=" in line and "__" in line.split("label=", 1)[1].split("/", 1)[-1]:
                return ["--output-separator", "__"]
    return []


class Graph:
    """The model as primer serves it, read from C_COVERAGE with detail."""

    def __init__(self, primer, model, options):
        commands = "C_COVERAGE\tdetail=1\nC_QUIT\n"
        out = subprocess.run([primer, "--model", model, *options, "-s", "1", "-i", "In", "-o", "Out"],
                             input=commands, capture_output=True, text=True, check=True).stdout
        self.initial = set()
        self.states = set()
        self.transitions = []  # (source, target, kind)
        for line in out.splitlines():
            fields = dict(item.split("=", 1) for item in line.split("\t")[1:] if "=" in item)
            if line.startswith("A_COVERAGE_STATE"):
                state = int(fields["id"])
                self.states.add(state)
                if int(fields["count"]) > 0:
                    self.initial.add(state)
            elif line.startswith("A_COVERAGE_TRANSITION"):
                self.transitions.append((int(fields["source"]), int(fields["target"]), fields["kind"]))

    def bound(self):
        """(reachable input transitions, lower bound on the inputs to take them all)."""
        forward = collections.defaultdict(list)
        backward = collections.defaultdict(list)
        for source, target, kind in self.transitions:
            forward[source].append((target, kind))
            backward[target].append(source)
        # Distance in inputs from the initial states (0-1 breadth first search).
        distance = {state: 0 for state in self.initial}
        queue = collections.deque(self.initial)
        while queue:
            state = queue.popleft()
            for target, kind in forward[state]:
                cost = 1 if kind == "input" else 0
                if target not in distance or distance[state] + cost < distance[target]:
                    distance[target] = distance[state] + cost
                    if cost:
                        queue.append(target)
                    else:
                        queue.appendleft(target)
        # The states from which the initial state can be reached again.
        returning = set(self.initial)
        queue = collections.deque(self.initial)
        while queue:
            state = queue.popleft()
            for source in backward[state]:
                if source not in returning:
                    returning.add(source)
                    queue.append(source)
        inputs = [(s, t) for s, t, kind in self.transitions if kind == "input" and s in distance]
        leaving = sum(distance[s] + 1 for s, t in inputs if s in returning and t not in returning)
        return len(inputs), max(len(inputs), leaving)


def run_tester(args, binaries, model, options, implementation, guidance, budget, seed, extra=()):
    with tempfile.TemporaryDirectory() as scratch:
        summary = os.path.join(scratch, "summary.json")
        log = os.path.join(scratch, "run.log")
        # tester passes --model and --hide to primer; other reading options
        # reach it through a launcher.
        command = [os.path.join(binaries, "tester"), "--primer", primer_launcher(args, binaries, options),
                   "-m", model, "-i", "In", "-o", "Out", "-q", "announce-only", "-s", str(seed), "-n", str(budget),
                   "-g", guidance, "--summary", summary, "-l", log, *extra,
                   *(["--reset", RESET_LINE] if args.reset else []), "--",
                   os.path.join(binaries, "model-play"), *options,
                   *(["--reset-line", RESET_LINE] if args.reset else []), implementation]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode not in (0, 1):
            raise RuntimeError("tester failed: " + " ".join(command) + "\n" + done.stdout + done.stderr)
        with open(summary) as text:
            result = json.load(text)
        result["coverage_steps"] = []
        with open(log) as text:
            for line in text:
                record = json.loads(line)
                if record["record"] == "coverage":
                    result["coverage_steps"].append((record["step"], record["transitions"],
                                                     record["transitions_total"]))
                elif record["record"] == "shrink":
                    result["shrink_record"] = record
        return result


_launchers = {}

# The guidances compared; the inputs to full coverage are measured for those
# that aim at coverage.
GUIDANCES = ("random", "coverage", "check", "identify")
FULL_COVERAGE_GUIDANCES = ("coverage", "check", "identify")
# The line that returns model-play to its initial state (--reset); no input of
# the learned models is spelt so.
RESET_LINE = "RESET"


def full_coverage(args, binaries, model, options, guidance, budget, bound):
    """Inputs until every reachable transition is taken once, and their ratio to the bound."""
    result = run_tester(args, binaries, model, options, model, guidance, max(budget, 100 * bound),
                        args.seed, ("--coverage", "100"))
    covered, total = result["coverage"]["transitions"]
    inputs = result["inputs"] if covered == total else None
    return inputs, (inputs / bound if inputs else None)


def primer_launcher(args, binaries, options):
    key = tuple(options)
    if key not in _launchers:
        path = os.path.join(args.work, "primer-%d" % len(_launchers))
        with open(path, "w") as script:
            quoted = " ".join("'%s'" % word for word in [os.path.join(binaries, "primer"), *options])
            script.write('#!/bin/sh\nexec %s "$@"\n' % quoted)
        os.chmod(path, 0o755)
        _launchers[key] = path
    return _launchers[key]


def shortest_words(mutate_output, mutants):
    """The length of each mutant's shortest distinguishing input word, from mutate's lines
    ("FILE: CHANGE; distinguishing inputs: N")."""
    lengths = {}
    for line in mutate_output.splitlines():
        match = re.search(r"; distinguishing inputs: (\d+)$", line)
        for mutant in mutants:
            if match and line.startswith(mutant + ": "):
                lengths[mutant] = int(match.group(1))
    return lengths


def shrink_figures(result, shortest):
    """What shrinking a detected mutant's failure came to; None where mutate did not give the
    length of the shortest distinguishing word."""
    if shortest is None:
        return None
    record = result.get("shrink_record", {})
    reported = sum(step["kind"] == "input" for step in result["trace"])
    found = record.get("original_inputs", reported)

    def ratio(inputs):
        # A failure before any input is shown best with none.
        return inputs / shortest if shortest else (1.0 if inputs == 0 else float("inf"))
    return {"ratio": ratio(reported), "found_ratio": ratio(found),
            "replays": record.get("replays", 0), "shortcut_replays": record.get("shortcut_replays", 0),
            "seconds": record.get("seconds", 0.0), "test_seconds": record.get("test_seconds", 0.0)}


def percentile(values, share):
    ordered = sorted(values)
    return ordered[int(share * (len(ordered) - 1))] if ordered else float("nan")


def print_shrink_figures(label, figures):
    if not figures:
        return
    ratio = [f["ratio"] for f in figures]
    found = [f["found_ratio"] for f in figures]
    replays = [f["replays"] for f in figures]
    seconds = [f["seconds"] for f in figures]
    longer = sum(f["seconds"] > f["test_seconds"] for f in figures)
    print("%-38s inputs/shortest median %.2f, 90th pct %.2f, largest %.2f (as found %.1f, %.1f); "
          "replays median %d, largest %d, %d on other inputs; seconds median %.2f, largest %.2f "
          "(test: median %.2f), longer than the test %d/%d"
          % (label, percentile(ratio, 0.5), percentile(ratio, 0.9), max(ratio), percentile(found, 0.5),
             percentile(found, 0.9), percentile(replays, 0.5), max(replays),
             sum(f["shortcut_replays"] for f in figures), percentile(seconds, 0.5), max(seconds),
             percentile([f["test_seconds"] for f in figures], 0.5), longer, len(figures)))


def coverage_at(samples, step):
    covered = 0
    for at, transitions, _ in samples:
        if at > step:
            break
        covered = transitions
    return covered


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    default_models = os.path.join(ROOT, "..", "shared", "learned")
    if not os.path.isdir(default_models):
        default_models = os.path.join(ROOT, "examples", "learned")
    parser.add_argument("--models", default=default_models)
    parser.add_argument("--mutants", type=int, default=3, help="mutants per model (K)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the mutants and of the tests")
    parser.add_argument("--min-budget", type=int, default=10000)
    parser.add_argument("--budget-factor", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", default="", help="only models whose file name holds this text")
    parser.add_argument("--skip", default="",
                        help="comma-separated texts: leave out models whose file name holds one")
    parser.add_argument("--guidances", default=",".join(GUIDANCES),
                        help="comma-separated guidances to compare (default: all four)")
    parser.add_argument("--reset", action="store_true",
                        help="a reset line returns the implementation to its initial state")
    parser.add_argument("--curve", default="",
                        help="comma-separated budget factors: detection within F x bound steps")
    parser.add_argument("--coverage-only", action="store_true",
                        help="only the inputs to full coverage against the bound (no mutants)")
    args = parser.parse_args()
    args.work = tempfile.mkdtemp(prefix="selection-bench-")
    binaries = os.path.abspath(args.bin)

    models = sorted(os.path.join(args.models, name) for name in os.listdir(args.models)
                    if name.endswith(".dot") and args.only in name
                    and not any(skip and skip in name for skip in args.skip.split(",")))
    guidances = [g for g in args.guidances.split(",") if g]
    full_guidances = [g for g in FULL_COVERAGE_GUIDANCES if g in guidances] or ["coverage"]
    false_verdicts = 0
    totals = {g: {"mutants": 0, "killed": 0, "steps": []} for g in guidances}
    factors = [int(f) for f in args.curve.split(",") if f]
    curve = {g: {f: 0 for f in factors} for g in guidances}
    ratios = {g: [] for g in full_guidances}
    shrunk = {g: [] for g in guidances}
    print("budget: max(%d, %d x bound) steps; %d mutants per model, seed %d"
          % (args.min_budget, args.budget_factor, args.mutants, args.seed))
    print()
    short = {"random": "rnd", "coverage": "cov", "check": "chk", "identify": "idf"}
    header = ["%-38s" % "model", "%6s" % "trans", "%6s" % "bound", "%7s" % "budget"]
    for g in full_guidances:
        header += ["%8s" % ("full@" + short[g]), "%6s" % ("r " + short[g])]
    if not args.coverage_only:
        for column in ("killed", "steps", "cov"):
            header += ["%10s" % (column + " " + short[g]) for g in guidances]
    print(" ".join(header))
    for model in models:
        name = os.path.basename(model)
        options = reading_options(model)
        graph = Graph(os.path.join(binaries, "primer"), model, options)
        _, bound = graph.bound()
        transitions = len(graph.transitions)
        budget = max(args.min_budget, args.budget_factor * bound)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            full_jobs = {g: pool.submit(full_coverage, args, binaries, model, options, g, budget, bound)
                         for g in full_guidances}
            jobs = []
            mutants = []
            shortest = {}
            if not args.coverage_only:
                mutant_dir = os.path.join(args.work, name + ".mutants")
                made = subprocess.run([os.path.join(binaries, "mutate"), model, "--seed", str(args.seed),
                                "--count", str(args.mutants), "--skip-equivalent", "-o", mutant_dir,
                                *options], capture_output=True, text=True, check=True)
                mutants = sorted(os.path.join(mutant_dir, f) for f in os.listdir(mutant_dir))
                shortest = shortest_words(made.stdout, mutants)
                for guidance in guidances:
                    for mutant in [None, *mutants]:
                        jobs.append((guidance, mutant, pool.submit(
                            run_tester, args, binaries, model, options, mutant or model, guidance,
                            max([budget] + [f * bound for f in factors]) if mutant else budget,
                            args.seed)))
            results = [(g, m, job.result()) for g, m, job in jobs]
            fulls = {g: job.result() for g, job in full_jobs.items()}
        line = ["%-38s" % name[:38], "%6d" % transitions, "%6d" % bound, "%7d" % budget]
        for g in full_guidances:
            inputs, ratio = fulls[g]
            if ratio:
                ratios[g].append(ratio)
            line += ["%8s" % (inputs or "-"), "%6s" % ("%.2f" % ratio if ratio else "-")]
        if args.coverage_only:
            print(" ".join(line))
            sys.stdout.flush()
            continue
        row = {}
        for guidance in guidances:
            failed = [r for g, m, r in results if g == guidance and m and r["verdict"] == "fail"]
            for f in factors:
                curve[guidance][f] += sum(r["steps"] <= f * bound for r in failed)
            killed = [r for r in failed if r["steps"] <= budget]
            clean = [r for g, m, r in results if g == guidance and not m]
            false_verdicts += sum(r["verdict"] != "pass" for r in clean)
            totals[guidance]["mutants"] += len(mutants)
            totals[guidance]["killed"] += len(killed)
            totals[guidance]["steps"] += [r["steps"] for r in killed]
            covered, total = clean[0]["coverage"]["transitions"]
            row[guidance] = ("%d/%d" % (len(killed), len(mutants)),
                             "%d" % statistics.median([r["steps"] for r in killed]) if killed else "-",
                             "%d%%" % (100 * covered // total))
        for column in range(3):
            line += ["%10s" % row[g][column] for g in guidances]
        print(" ".join(line))
        # Coverage over the steps of the test against the model itself.
        marks = [budget // 100, budget // 20, budget // 10, budget // 4, budget // 2, budget]
        for guidance in guidances:
            samples = next(r for g, m, r in results if g == guidance and not m)["coverage_steps"]
            print("%-38s %s" % ("    coverage over steps, " + guidance,
                                "  ".join("%d:%d%%" % (mark, 100 * coverage_at(samples, mark) // transitions)
                                          for mark in marks)))
        for guidance in guidances if factors else ():
            failed = [r for g, m, r in results if g == guidance and m and r["verdict"] == "fail"]
            print("%-38s %s" % ("    detected within F x bound, " + guidance,
                                "  ".join("%dx:%d/%d" % (f, sum(r["steps"] <= f * bound for r in failed),
                                                         len(mutants)) for f in factors)))
        for guidance in guidances:
            figures = [shrink_figures(r, shortest.get(m)) for g, m, r in results
                       if g == guidance and m and r["verdict"] == "fail"]
            figures = [f for f in figures if f]
            shrunk[guidance] += figures
            print_shrink_figures("    shrunk failures, " + guidance, figures)
        sys.stdout.flush()
    print()
    for guidance in guidances if not args.coverage_only else ():
        t = totals[guidance]
        print("%-8s detected %d/%d mutants (%.1f%%), median steps to the failure %s" % (
            guidance, t["killed"], t["mutants"], 100.0 * t["killed"] / max(1, t["mutants"]),
            statistics.median(t["steps"]) if t["steps"] else "-"))
    for guidance in guidances if factors and not args.coverage_only else ():
        t = totals[guidance]
        print("%-8s detected within F x bound: %s" % (guidance, "  ".join(
            "%dx %d/%d (%.1f%%)" % (f, curve[guidance][f], t["mutants"],
                                    100.0 * curve[guidance][f] / max(1, t["mutants"])) for f in factors)))
    for guidance in guidances if not args.coverage_only else ():
        print_shrink_figures("shrunk failures, " + guidance, shrunk[guidance])
    for guidance, values in ratios.items():
        if values:
            print("%-8s inputs to full coverage / bound: median %.2f, worst %.2f (%d models)"
                  % (guidance, statistics.median(values), max(values), len(values)))
    print("false verdicts: %d" % false_verdicts)
    return 1 if false_verdicts else 0


if __name__ == "__main__":
    sys.exit(main())
