#!/usr/bin/env python3
"""Learning benchmark: learn back every learned model, check it, compare.

Every DOT model of examples/learned is played by model-play
with a reset line, and `learn` (L#, guided equivalence check) learns it through
that process. The learned model must be equivalent to the original (`learn
diff`, the product search of mutants/distinguish.h). Per model: states, resets,
input symbols and time. Two baselines run in the same benchmark, in this
process's simulation mode (`learn --simulate`, which asks the same words, so
the counts are those a process would see): classic L* with a W-method check
(one extra state), and L# with random walks only (same budget). The guided
figure is set against the better baseline that learned the model.

Usage: bench/learn.py [--bin DIR] [--seed N] [--only TEXT] [--baseline-time S]
                      [--results FILE]
Writes the table to bench/results/learn.md (--results) and prints it. Exit
status 1 when a model was not learned back.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["examples/learned"]
FINAL = re.compile(r"learned (\d+) states? in [0-9.]+ s: (\d+) queries, (\d+) symbols, (\d+) resets")
STOPPED = re.compile(r"stopped: (.*?); wrote")


def models(only):
    found = []
    for folder in FOLDERS:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if name.endswith(".dot") and (not only or only in name):
                found.append(os.path.join(ROOT, folder, name))
    return sorted(found, key=os.path.basename)


def input_symbols(model):
    """The inputs of the model's labels, in the order they first appear."""
    symbols = []
    with open(model, encoding="utf-8") as text:
        for label in re.findall(r'->[^\[]*\[[^\]]*label="([^"]*)"', text.read()):
            if "/" not in label:
                continue  # the edge that marks the initial state
            symbol = label.split("/", 1)[0].strip()
            if symbol not in symbols:
                symbols.append(symbol)
    return symbols


def run_learn(args, timeout):
    """(outcome, states, queries, symbols, resets, seconds) of one learn run."""
    start = time.monotonic()
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ("timeout", None, None, None, None, time.monotonic() - start)
    seconds = time.monotonic() - start
    last = done.stderr.strip().splitlines()[-1] if done.stderr.strip() else ""
    match = FINAL.search(last)
    if done.returncode == 0 and match:
        states, queries, symbols, resets = (int(g) for g in match.groups())
        return ("learned", states, queries, symbols, resets, seconds)
    stopped = STOPPED.search(last)
    return ("stopped" if stopped else "error: " + last, None, None, None, None, seconds)


def equivalent(learn, original, learned):
    done = subprocess.run([learn, "diff", original, learned], capture_output=True, text=True)
    return done.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", default="")
    parser.add_argument("--baseline-time", type=float, default=120,
                        help="seconds each baseline may take (default 120)")
    parser.add_argument("--results", default=os.path.join(ROOT, "bench", "results", "learn.md"))
    options = parser.parse_args()
    learn = os.path.join(options.bin, "learn")
    play = os.path.join(options.bin, "model-play")
    rows = []
    failures = 0
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as scratch:
        for model in models(options.only):
            name = os.path.basename(model)[:-4]
            inputs = ",".join(input_symbols(model))
            out = os.path.join(scratch, name + ".dot")
            common = ["-q", "-s", str(options.seed), "-i", inputs]
            # Headline: through model-play, a real process, reset by a line.
            guided = run_learn([learn, *common, "--io", "events", "--reset", "RESET", "-o", out,
                                "--", play, "--reset-line", "RESET", model], timeout=1800)
            guided_ok = guided[0] == "learned" and equivalent(learn, model, out)
            failures += 0 if guided_ok else 1
            # The same in this process, for its time alone.
            simulated = run_learn([learn, *common, "--simulate", model, "-o", out], timeout=1800)
            baselines = {}
            for label, extra in (("L* + W-method", ["--algorithm", "lstar", "--oracle", "wmethod",
                                                    "--wmethod-depth", "1"]),
                                 ("L# + random walks", ["--oracle", "random"])):
                result = run_learn([learn, *common, *extra, "--simulate", model, "-o", out,
                                    "--time", str(options.baseline_time)],
                                   timeout=options.baseline_time + 60)
                ok = result[0] == "learned" and equivalent(learn, model, out)
                baselines[label] = (result, ok)
            rows.append((name, guided, guided_ok, simulated, baselines))
            print(describe(rows[-1]), flush=True)
    table = render(rows, options.seed, (load_before, os.getloadavg()[0]))
    with open(options.results, "w", encoding="utf-8") as results:
        results.write(table)
    print()
    print(table)
    return 1 if failures else 0


def describe(row):
    name, guided, ok, _, baselines = row
    text = f"{name}: {guided[0]}{'' if ok else ' (NOT equivalent)'}"
    if guided[3] is not None:
        text += f", {guided[1]} states, {guided[4]} resets, {guided[3]} symbols, {guided[5]:.1f} s"
    for label, (result, bok) in baselines.items():
        text += f"; {label}: " + (f"{result[3]} symbols" if bok else "not learned")
    return text


def render(rows, seed, load):
    lines = [
        "# `make bench-learn`: figures",
        "",
        f"Written by `bench/learn.py` (seed {seed}). Each model is played by",
        "`model-play --reset-line RESET` and learned by `learn --io events --reset RESET`",
        "(L#, guided equivalence check, default budget); `learn diff` checks the result",
        "against the original. Time is wall time through the process; *in process* is",
        "the same run simulated in `learn` (`--simulate`). Baselines run in process",
        "(same words asked, so the same counts): L* with a W-method check for one extra",
        "state, and L# with random walks only (same budget). *ratio* is the guided",
        "learner's symbols over those of the better baseline that learned the model.",
        "",
        "| model | learned back | states | resets | symbols | time | in process |"
        " L* + W-method symbols | L# + random walks symbols | ratio |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    learned = 0
    for name, guided, ok, simulated, baselines in rows:
        learned += 1 if ok else 0
        cells = [name, "yes" if ok else "**no** (" + guided[0] + ")"]
        if guided[3] is not None:
            cells += [str(guided[1]), str(guided[4]), str(guided[3]), f"{guided[5]:.2f} s"]
        else:
            cells += ["", "", "", f"{guided[5]:.2f} s"]
        cells.append(f"{simulated[5]:.2f} s")
        best = None
        for label in ("L* + W-method", "L# + random walks"):
            result, bok = baselines[label]
            if bok:
                cells.append(str(result[3]))
                best = result[3] if best is None else min(best, result[3])
            elif result[0] == "learned":
                cells.append(f"wrong model ({result[3]})")
            else:
                cells.append(result[0].split(":")[0])
        cells.append(f"{guided[3] / best:.2f}" if ok and best else "no baseline learned it")
        lines.append("| " + " | ".join(cells) + " |")
    lines += ["", f"Learned back: {learned}/{len(rows)}.", "",
              f"Times are wall times on a machine of {os.cpu_count()} cores whose load average was",
              f"{load[0]:.1f} at the start and {load[1]:.1f} at the end: the counts do not depend on",
              "the machine, the times do.", ""]
    return "\n".join(lines)


if __name__ == "__main__":
    sys.exit(main())
