#!/usr/bin/env python3
"""Scale-out benchmark: coverage against wall time for 1, 2 and 4 shards.

For each learned model (DOT Mealy machines; by default asml-m41 and
bluetooth-CYW43455 of examples/learned), played by model-play as a slow
implementation (--delay MS per line it reads, 5 ms by default, reset by a reset
line), runs one test as `tester -j J` for J = 1, 2 and 4 with the same seed and
a total budget of F x S steps, where S is the steps one process needs for full
transition coverage (found first without the delay) and F is 1.5 by default.

Each shard's log is played again over the model's graph (read from primer's
C_COVERAGE detail=1) to find the step and the time at which the shard first
took each transition; the check against the ids the shard's summary lists
makes sure the replay saw what primer saw. From that it prints:

- time to coverage: the wall time (on the shards' own clocks, which start
  together) at which the union of the J shards first covers 50, 90, 95 and
  100% of the transitions, and the ratio to one shard's time to the coverage
  that one shard reached;
- union against one run: the union of the coverage of a test of J shards with
  a total budget of B steps (run again for each B, without the delay: shards
  cut the model by a walk sized for the test's budget, so a shorter test is
  not the start of a longer one) against the first B steps of one shard, for
  B = S/4, S/2, S and the whole budget F x S (the timed test's union);
- the wall time of each whole `tester -j J`.

Goals (issue 22): 2 shards reach one shard's coverage in at most 0.6x its
time; the union covers at least 95% of what one run with the same total budget
covers. Exit status 1 when a goal is missed, 2 on an error.

`--split steps` measures the shares that shards used before they followed a
walk (`split=steps`: a hash of each step's first transition): primer is
started behind a filter that rewrites the shards' share fields.

Usage: bench/scale_out.py [--bin DIR] [--models DIR] [--only NAME,...]
                          [--delay MS] [--seed N] [--factor F] [--jobs 1,2,4]
                          [--split walk|steps]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

from selection import reading_options  # bench/selection.py, beside this script

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_MODELS = ("asml-m41", "bluetooth-CYW43455")
RESET = "RESET"


def primer_launcher(work, binaries, options, split="walk"):
    """tester passes --model and --hide to primer; other reading options reach
    it through a launcher. With split "steps", the launcher rewrites the
    shards' fields to the earlier split."""
    path = os.path.join(work, "primer")
    with open(path, "w") as script:
        words = " ".join("'%s'" % w for w in [os.path.join(binaries, "primer"), *options])
        if split == "steps":
            script.write("#!/bin/sh\nsed -u 's/\\tsplit=walk\\(\\tbudget=[0-9]*\\)\\{0,1\\}/"
                         "\\tsplit=steps/' | %s \"$@\"\n" % words)
        else:
            script.write('#!/bin/sh\nexec %s "$@"\n' % words)
    os.chmod(path, 0o755)
    return path


class Graph:
    """The model as primer serves it: initial states and transitions by id."""

    def __init__(self, primer, model):
        out = subprocess.run([primer, "--model", model, "-s", "1", "-i", "In", "-o", "Out"],
                             input="C_COVERAGE\tdetail=1\nC_QUIT\n", capture_output=True,
                             text=True, check=True).stdout
        self.initial = set()
        self.by_source = {}  # state -> [(label, kind, target, id)]
        self.total = 0
        for line in out.splitlines():
            fields = dict(item.split("=", 1) for item in line.split("\t")[1:] if "=" in item)
            if line.startswith("A_COVERAGE_STATE") and int(fields["count"]) > 0:
                self.initial.add(int(fields["id"]))
            elif line.startswith("A_COVERAGE_TRANSITION"):
                self.total += 1
                self.by_source.setdefault(int(fields["source"]), []).append(
                    (fields["label"], fields["kind"], int(fields["target"]), int(fields["id"])))
        self.initial = self.closure(self.initial, set())

    def closure(self, states, taken):
        todo = list(states)
        states = set(states)
        while todo:
            for label, kind, target, tid in self.by_source.get(todo.pop(), ()):
                if kind == "internal":
                    taken.add(tid)
                    if target not in states:
                        states.add(target)
                        todo.append(target)
        return states

    def after(self, states, event, taken):
        nxt = set()
        for state in states:
            for label, kind, target, tid in self.by_source.get(state, ()):
                if kind != "internal" and label == event:
                    taken.add(tid)
                    nxt.add(target)
        return self.closure(nxt, taken) if nxt else states

    def quiescent(self, states):
        quiet = {s for s in states
                 if not any(kind == "output" for _, kind, _, _ in self.by_source.get(s, ()))}
        return quiet or states


def first_taken(graph, log_path):
    """(step, seconds) at which the shard first took each transition, by id,
    and the shard's steps. Step times are kept per run in the log; runs follow
    each other, and the time between them (the reset) is spread evenly so that
    the last step ends at the test's time."""
    steps = []  # (run, step, kind, event, time_ms)
    end_ms = None
    with open(log_path) as text:
        for line in text:
            record = json.loads(line)
            if record["record"] == "step":
                event = record["event"]
                if isinstance(event, dict):
                    event = bytes.fromhex(event["hex"]).decode("utf-8", "replace")
                steps.append((record["run"], record["step"], record["kind"], event,
                              record["time_ms"]))
            elif record["record"] == "end":
                end_ms = record.get("time_ms")
    last_of_run = {}
    for run, _, _, _, ms in steps:
        last_of_run[run] = ms
    runs = sorted(last_of_run)
    gap = 0.0
    if end_ms is not None and runs:
        gap = max(0.0, (end_ms - sum(last_of_run.values())) / len(runs))
    offset, offsets = 0.0, {}
    for run in runs:
        offsets[run] = offset
        offset += last_of_run[run] + gap
    first = {}
    states = graph.initial
    current_run = None
    for run, step, kind, event, ms in steps:
        if run != current_run:
            current_run = run
            states = graph.initial
        taken = set()
        if kind == "quiescence":
            states = graph.quiescent(states)
        else:
            states = graph.after(states, event, taken)
        for tid in taken:
            first.setdefault(tid, (step, (offsets[run] + ms) / 1000.0))
    return first, len(steps)


def run_jobs(args, binaries, primer, model, options, jobs, budget, work, delay=None):
    delay = args.delay if delay is None else delay
    out = os.path.join(work, "j%d-n%d-d%d" % (jobs, budget, delay))
    os.makedirs(out, exist_ok=True)
    summary, log = os.path.join(out, "all.json"), os.path.join(out, "all.log")
    command = [os.path.join(binaries, "tester"), "-j", str(jobs), "--primer", primer, "-m", model,
               "-i", "In", "-o", "Out", "-q", "announce-only", "-s", str(args.seed),
               "-n", str(budget), "--reset", RESET, "--summary", summary, "--log", log, "--",
               os.path.join(binaries, "model-play"), *options, "--reset-line", RESET,
               "--delay", str(delay), model]
    started = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    wall = time.monotonic() - started
    if done.returncode != 0:
        raise RuntimeError("tester -j %d did not pass (%d): %s\n%s%s" % (
            jobs, done.returncode, " ".join(command), done.stdout[-3000:], done.stderr[-3000:]))
    with open(summary) as text:
        merged = json.load(text)
    shards = []
    for k in range(1, jobs + 1):
        suffix = ".shard-%d-of-%d" % (k, jobs) if jobs > 1 else ""
        shard_summary = os.path.join(out, "all%s.json" % suffix)
        if jobs == 1:
            # One shard's summary would be named as the merged one: -j puts it aside.
            shard_summary = summary
        shards.append((os.path.join(out, "all%s.log" % suffix), shard_summary))
    return merged, shards, wall


def shard_budget(total, k, count):
    return total // count + (1 if k <= total % count else 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--models", default=os.path.join(ROOT, "examples", "learned"))
    parser.add_argument("--only", default=",".join(DEFAULT_MODELS),
                        help="comma-separated model names (file names without .dot)")
    parser.add_argument("--delay", type=int, default=5, help="ms the implementation takes a line")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--factor", type=float, default=1.5,
                        help="total budget: this many times the steps to full coverage")
    parser.add_argument("--jobs", default="1,2,4")
    parser.add_argument("--split", choices=("walk", "steps"), default="walk",
                        help="the shards' split: walk (tester's), or steps (the earlier one)")
    args = parser.parse_args()
    binaries = os.path.abspath(args.bin)
    counts = [int(j) for j in args.jobs.split(",")]
    if counts[0] != 1:
        parser.error("--jobs must start with 1: the others are measured against it")
    work = tempfile.mkdtemp(prefix="scale-out-bench-")
    load = os.getloadavg()[0] if hasattr(os, "getloadavg") else float("nan")
    print("scale-out: %d cores, load %.1f at start; implementation: model-play --delay %d "
          "(ms a line), reset line; seed %d; split %s; results in %s" % (
              os.cpu_count(), load, args.delay, args.seed, args.split, work))
    missed = []
    for name in args.only.split(","):
        model = os.path.join(args.models, name + ".dot")
        options = reading_options(model)
        model_work = os.path.join(work, name)
        os.makedirs(model_work)
        primer = primer_launcher(model_work, binaries, options, args.split)
        graph = Graph(primer, model)
        # Steps to full coverage, without the delay.
        full_summary = os.path.join(model_work, "full.json")
        subprocess.run([os.path.join(binaries, "tester"), "--primer", primer, "-m", model,
                        "-i", "In", "-o", "Out", "-q", "announce-only", "-s", str(args.seed),
                        "-n", "10000000", "--coverage", "100", "--reset", RESET,
                        "--summary", full_summary, "--", os.path.join(binaries, "model-play"),
                        *options, "--reset-line", RESET, model],
                       capture_output=True, text=True, check=True)
        with open(full_summary) as text:
            full_steps = json.load(text)["steps"]
        budget = int(full_steps * args.factor)
        print()
        print("%s: %d transitions; one process covers them all in %d steps; total budget %d steps"
              % (name, graph.total, full_steps, budget))

        results = {}
        for jobs in counts:
            merged, shards, wall = run_jobs(args, binaries, primer, model, options, jobs, budget,
                                            os.path.join(model_work, "runs"))
            firsts = []
            for log, summary in shards:
                first, _ = first_taken(graph, log)
                with open(summary) as text:
                    listed = set(json.load(text)["covered"]["transitions"])
                if set(first) != listed:
                    raise RuntimeError("%s: the replay took %d transitions, the summary lists %d"
                                       % (log, len(first), len(listed)))
                firsts.append(first)
            union_time, union_step = {}, {}
            for first in firsts:
                for tid, (step, seconds) in first.items():
                    union_time[tid] = min(union_time.get(tid, seconds), seconds)
                    union_step[tid] = min(union_step.get(tid, step), step)
            results[jobs] = {"merged": merged, "wall": wall, "firsts": firsts,
                             "times": sorted(union_time.values()),
                             "steps": sorted(union_step.values())}

        def time_to(jobs, covered, key="times"):
            times = results[jobs][key]
            return times[covered - 1] if 0 < covered <= len(times) else None

        print("  time to coverage (s, on the shards' clocks); 'of 1's': time and steps a shard")
        print("  takes until the union covers what one shard covers in all, against one shard's:")
        print("    %-8s %8s %8s %8s %8s %8s %12s %12s %9s" % (
            "shards", "50%", "90%", "95%", "100%", "final", "time of 1's", "steps of 1's",
            "wall"))
        one_final = len(results[1]["times"])
        one_time = time_to(1, one_final)
        one_steps = time_to(1, one_final, "steps")
        for jobs in counts:
            row = []
            for percent in (50, 90, 95, 100):
                t = time_to(jobs, -(-graph.total * percent // 100))
                row.append("%8.2f" % t if t is not None else "%8s" % "-")
            t = time_to(jobs, one_final)
            ratio = t / one_time if t is not None and one_time else None
            steps = time_to(jobs, one_final, "steps")
            print("    %-8d %s %7.1f%% %12s %12s %8.1fs" % (
                jobs, " ".join(row), 100.0 * len(results[jobs]["times"]) / graph.total,
                "%.2fx" % ratio if ratio is not None else "not reached",
                "%.2fx" % (steps / one_steps) if steps is not None else "-",
                results[jobs]["wall"]))
            if jobs == 2 and (ratio is None or ratio > 0.6):
                missed.append("%s: 2 shards take %s of one shard's time to its coverage"
                              % (name, "%.2fx" % ratio if ratio is not None else "more than all"))

        print("  union of the shards against one run with the same total budget (transitions):")
        budgets = [full_steps // 4, full_steps // 2, full_steps, budget]
        print("    %-8s %s" % ("budget", " ".join("%18d" % b for b in budgets)))
        for jobs in counts:
            cells = []
            for total in budgets:
                if jobs == 1:
                    # One shard's runs do not depend on its budget until it is spent.
                    union = sum(1 for step, _ in results[1]["firsts"][0].values()
                                if step <= total)
                elif total == budget:
                    union = len(results[jobs]["times"])
                else:
                    merged, _, _ = run_jobs(args, binaries, primer, model, options, jobs, total,
                                            os.path.join(model_work, "runs"), delay=0)
                    union = len(merged["covered"]["transitions"])
                one = sum(1 for step, _ in results[1]["firsts"][0].values() if step <= total)
                share = union / one if one else 1.0
                cells.append("%6d (%5.1f%%)" % (union, 100.0 * share))
                if jobs > 1 and share < 0.95:
                    missed.append("%s: %d shards with %d steps cover %.1f%% of one run's"
                                  % (name, jobs, total, 100.0 * share))
            print("    %-8s %s" % ("%d shard%s" % (jobs, "s" if jobs > 1 else ""),
                                   " ".join("%18s" % c for c in cells)))
        sys.stdout.flush()
    print()
    if missed:
        print("goals missed:")
        for line in missed:
            print("  " + line)
        return 1
    print("goals met: 2 shards within 0.6x of one's time; unions at least 95% of one run's")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, subprocess.CalledProcessError, OSError) as error:
        print("scale_out: error: %s" % error, file=sys.stderr)
        sys.exit(2)
