#!/usr/bin/env python3
"""Test selection benchmark: random against coverage-guided selection.

For every learned model in a folder (DOT Mealy machines) and K seeded mutants of
each (mutate --skip-equivalent), played by model-play, runs tester with
-g random and -g coverage side by side within a budget of max(10000, 5 x bound)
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
                   "-g", guidance, "--summary", summary, "-l", log, *extra, "--",
                   os.path.join(binaries, "model-play"), *options, implementation]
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
    parser.add_argument("--coverage-only", action="store_true",
                        help="only the inputs to full coverage against the bound (no mutants)")
    args = parser.parse_args()
    args.work = tempfile.mkdtemp(prefix="selection-bench-")
    binaries = os.path.abspath(args.bin)

    models = sorted(os.path.join(args.models, name) for name in os.listdir(args.models)
                    if name.endswith(".dot") and args.only in name
                    and not any(skip and skip in name for skip in args.skip.split(",")))
    false_verdicts = 0
    totals = {g: {"mutants": 0, "killed": 0, "steps": []} for g in ("random", "coverage")}
    ratios = []
    shrunk = {g: [] for g in ("random", "coverage")}
    print("budget: max(%d, %d x bound) steps; %d mutants per model, seed %d"
          % (args.min_budget, args.budget_factor, args.mutants, args.seed))
    print()
    header = ("model", "trans", "bound", "full@", "ratio", "budget", "killed rnd", "killed cov",
              "steps rnd", "steps cov", "cov rnd", "cov cov")
    print("%-38s %6s %6s %7s %6s %7s %10s %10s %9s %9s %8s %8s" % header)
    for model in models:
        name = os.path.basename(model)
        options = reading_options(model)
        graph = Graph(os.path.join(binaries, "primer"), model, options)
        transitions, bound = graph.bound()
        budget = max(args.min_budget, args.budget_factor * bound)
        if args.coverage_only:
            full_result = run_tester(args, binaries, model, options, model, "coverage",
                                     max(budget, 100 * bound), args.seed, ("--coverage", "100"))
            covered, total = full_result["coverage"]["transitions"]
            full_inputs = full_result["inputs"] if covered == total else None
            ratio = full_inputs / bound if full_inputs else None
            if ratio:
                ratios.append(ratio)
            print("%-38s %6d %6d %7s %6s %7d" % (name[:38], total, bound, full_inputs or "-",
                                                 "%.2f" % ratio if ratio else "-", budget))
            sys.stdout.flush()
            continue
        mutant_dir = os.path.join(args.work, name + ".mutants")
        made = subprocess.run([os.path.join(binaries, "mutate"), model, "--seed", str(args.seed),
                               "--count", str(args.mutants), "--skip-equivalent", "-o", mutant_dir,
                               *options], capture_output=True, text=True, check=True)
        mutants = sorted(os.path.join(mutant_dir, f) for f in os.listdir(mutant_dir))
        shortest = shortest_words(made.stdout, mutants)
        jobs = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for guidance in ("random", "coverage"):
                jobs.append((guidance, None, pool.submit(run_tester, args, binaries, model, options,
                                                          model, guidance, budget, args.seed)))
                for mutant in mutants:
                    jobs.append((guidance, mutant, pool.submit(run_tester, args, binaries, model,
                                                               options, mutant, guidance, budget,
                                                               args.seed)))
            # Inputs until every reachable transition is taken once.
            full = pool.submit(run_tester, args, binaries, model, options, model, "coverage",
                               max(budget, 100 * bound), args.seed, ("--coverage", "100"))
            results = [(g, m, job.result()) for g, m, job in jobs]
            full_result = full.result()
        row = {}
        for guidance in ("random", "coverage"):
            killed = [r for g, m, r in results if g == guidance and m and r["verdict"] == "fail"]
            clean = [r for g, m, r in results if g == guidance and not m]
            false_verdicts += sum(r["verdict"] != "pass" for r in clean)
            totals[guidance]["mutants"] += len(mutants)
            totals[guidance]["killed"] += len(killed)
            totals[guidance]["steps"] += [r["steps"] for r in killed]
            row[guidance] = (len(killed), statistics.median([r["steps"] for r in killed]) if killed else 0,
                             clean[0]["coverage"]["transitions"])
        covered, total = full_result["coverage"]["transitions"]
        full_inputs = full_result["inputs"] if covered == total else None
        ratio = full_inputs / bound if full_inputs else None
        if ratio:
            ratios.append(ratio)
        print("%-38s %6d %6d %7s %6s %7d %10s %10s %9d %9d %8s %8s" % (
            name[:38], total, bound, full_inputs if full_inputs else "-",
            "%.2f" % ratio if ratio else "-", budget,
            "%d/%d" % (row["random"][0], len(mutants)), "%d/%d" % (row["coverage"][0], len(mutants)),
            row["random"][1], row["coverage"][1],
            "%d%%" % (100 * row["random"][2][0] // row["random"][2][1]),
            "%d%%" % (100 * row["coverage"][2][0] // row["coverage"][2][1])))
        # Coverage over the steps of the test against the model itself.
        marks = [budget // 100, budget // 20, budget // 10, budget // 4, budget // 2, budget]
        for guidance in ("random", "coverage"):
            samples = next(r for g, m, r in results if g == guidance and not m)["coverage_steps"]
            print("%-38s %s" % ("    coverage over steps, " + guidance,
                                "  ".join("%d:%d%%" % (mark, 100 * coverage_at(samples, mark) // total)
                                          for mark in marks)))
        for guidance in ("random", "coverage"):
            figures = [shrink_figures(r, shortest.get(m)) for g, m, r in results
                       if g == guidance and m and r["verdict"] == "fail"]
            figures = [f for f in figures if f]
            shrunk[guidance] += figures
            print_shrink_figures("    shrunk failures, " + guidance, figures)
        sys.stdout.flush()
    print()
    for guidance in ("random", "coverage") if not args.coverage_only else ():
        t = totals[guidance]
        print("%-8s detected %d/%d mutants (%.1f%%), median steps to the failure %s" % (
            guidance, t["killed"], t["mutants"], 100.0 * t["killed"] / max(1, t["mutants"]),
            statistics.median(t["steps"]) if t["steps"] else "-"))
    for guidance in ("random", "coverage") if not args.coverage_only else ():
        print_shrink_figures("shrunk failures, " + guidance, shrunk[guidance])
    if ratios:
        print("inputs to full coverage / bound: median %.2f, worst %.2f (%d models)"
              % (statistics.median(ratios), max(ratios), len(ratios)))
    print("false verdicts: %d" % false_verdicts)
    return 1 if false_verdicts else 0


if __name__ == "__main__":
    sys.exit(main())
