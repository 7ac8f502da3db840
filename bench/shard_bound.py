#!/usr/bin/env python3
"""The most that N shards could cover with a small budget, found by search.

A test of budget B split into N shards gives each shard about B/N steps, and
every shard starts at the initial state. On a small model with a small budget
the union of the shards can then fall short of one run of B steps by more than
any split can make up: each shard pays again for the way into the model that
one run pays once. This script finds, for a DOT Mealy machine played as
`tester` plays it (an input costs two steps, the observation of quiescence
before it and the input; an output one), every set of transitions that a
shard of S steps can cover, lets a shard go back to the initial state for
free wherever it stands (which only makes the figure larger than any shard can
do), and searches for the N walks whose union is largest (a branch and bound
over the walks whose sets no other walk's set contains). It prints that
bound beside what one run of B steps covers and what `tester -j N -n B`
covers, both with the seed given.

The search is exhaustive: it suits budgets of a dozen steps a shard on models
of a few states (its cost grows with the number of inputs to the power of a
third of the shard's steps).

Usage: bench/shard_bound.py MODEL.dot BUDGET [--shards N] [--seed N] [--bin DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile

from scale_out import Graph, primer_launcher, run_jobs  # bench/scale_out.py, beside this script
from selection import reading_options

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def walk_sets(graph, steps):
    """The sets of transitions that one shard of `steps` steps can cover,
    those contained in another's left out."""
    start = next(iter(graph.initial))
    inputs = {state: [(tid, target) for _, kind, target, tid in moves if kind == "input"]
              for state, moves in graph.by_source.items()}
    outputs = {state: [(tid, target) for _, kind, target, tid in moves if kind == "output"]
               for state, moves in graph.by_source.items()}
    found = set()

    def extend(at, spent, covered, just_reset):
        found.add(covered)
        if not just_reset and at != start:
            extend(start, spent, covered, True)
        for tid, middle in inputs.get(at, ()):
            if spent + 2 > steps:
                continue
            given = covered | {tid}
            answers = outputs.get(middle, ())
            if not answers:
                extend(middle, spent + 2, given, False)
            elif spent + 3 <= steps:
                answer, target = answers[0]
                extend(target, spent + 3, given | {answer}, False)
            else:
                found.add(given)

    extend(start, 0, frozenset(), True)
    largest_first = sorted(found, key=len, reverse=True)
    maximal = []
    for candidate in largest_first:
        if not any(candidate <= kept for kept in maximal):
            maximal.append(candidate)
    return maximal


def best_union(sets_by_shard):
    """The largest union of one set from each shard's list. Shards with the
    same list take their sets in order, so no choice is searched twice."""
    count = len(sets_by_shard)
    best = [0]

    def choose(shard, first, covered):
        if shard == count:
            best[0] = max(best[0], len(covered))
            return
        sets = sets_by_shard[shard]
        same_as_before = shard > 0 and sets_by_shard[shard - 1] is sets
        gains = sorted(((len(s - covered), i) for i, s in enumerate(sets)
                        if not same_as_before or i >= first), reverse=True)
        for gain, i in gains:
            # Each shard still to choose adds at most this shard's best gain.
            if len(covered) + gain * (count - shard) <= best[0]:
                break
            choose(shard + 1, i, covered | sets[i])

    choose(0, 0, frozenset())
    return best[0]


def covered_by_test(binaries, primer, model, options, budget, seed, shards, work):
    """Transitions that `tester -j SHARDS -n BUDGET` covers, without delay."""
    merged, _, _ = run_jobs(argparse.Namespace(seed=seed, delay=0), binaries, primer, model,
                            options, shards, budget, work)
    return len(merged["covered"]["transitions"])


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("model")
    parser.add_argument("budget", type=int, help="the whole test's steps")
    parser.add_argument("--shards", type=int, default=4)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    args = parser.parse_args()
    if args.shards < 1 or args.budget < args.shards:
        parser.error("the budget must give every shard a step")
    binaries = os.path.abspath(args.bin)
    options = reading_options(args.model)
    shares = sorted((args.budget // args.shards + (1 if k < args.budget % args.shards else 0)
                     for k in range(args.shards)), reverse=True)
    with tempfile.TemporaryDirectory(prefix="shard-bound-") as work:
        primer = primer_launcher(work, binaries, options)
        graph = Graph(primer, args.model)
        sets = {steps: walk_sets(graph, steps) for steps in set(shares)}
        bound = best_union([sets[steps] for steps in shares])
        one = covered_by_test(binaries, primer, args.model, options, args.budget, args.seed, 1,
                              work)
        union = covered_by_test(binaries, primer, args.model, options, args.budget, args.seed,
                                args.shards, work)
    print("%s: %d transitions; budget %d in %d shards of %s steps" % (
        os.path.basename(args.model), graph.total, args.budget, args.shards,
        ", ".join(str(s) for s in shares)))
    print("  one run covers %d; at most %d for any %d shards (%.1f%% of one run); "
          "tester -j %d covers %d (%.1f%%)" % (
              one, bound, args.shards, 100.0 * bound / one if one else 100.0, args.shards, union,
              100.0 * union / one if one else 100.0))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, subprocess.CalledProcessError, OSError) as error:
        print("shard_bound: error: %s" % error, file=sys.stderr)
        sys.exit(2)
