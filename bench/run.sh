#!/usr/bin/env bash
# Builds the benchmarks optimised, with link-time optimisation, and runs them
# all, printing the ratios:
#   - primer_bench: micro-benchmarks, and superstate expansion on generated
#     models beside its floor (a plain breadth-first closure);
#   - protocol_bench: primer driven through pipes, beside an echo program;
#   - superstate_memory: peak memory of a superstate of a million states;
#   - model_start_bench: primer --model on a million transitions, beside reading
#     the file once; a compiled model whose initial superstate is a million
#     states, beside a plain closure over the same table.
# Usage: bench/run.sh [build-dir]   (default: build-bench in the checkout)
# PROTOCOL_COMMANDS (default 1000000) sets the length of the protocol run;
# any arguments after the build directory go to primer_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
shift || true

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPRIMER_LTO=ON \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j2 --target primer primer_bench protocol_bench echo_floor superstate_memory \
  model_start_bench primer-closure_tree primer-closure_one closure_start-tree closure_start-one

bin=$build/bin
echo "== micro-benchmarks and expansion (ratios at the end)"
"$bin/primer_bench" --benchmark_repetitions=3 "$@"
echo
echo "== protocol"
"$bin/protocol_bench" -n "${PROTOCOL_COMMANDS:-1000000}" "$bin/primer" "$bin/echo_floor"
echo
echo "== memory"
"$bin/superstate_memory" 1000000
echo
echo "== start-up of primer --model"
"$bin/model_start_bench" "$bin/primer" "$build"
