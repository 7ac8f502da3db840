#!/usr/bin/env bash
# Soak check of primer: one million random driver lines, valid and malformed,
# through one primer process (-i SHIL -o LIQ,CHOC -s SEED). Passes when primer
# neither crashes nor falls out of step (one well-formed answer per command
# line) and its resident memory levels off. Prints the figures. Not a test:
# it takes a minute or two.
#
#   scripts/soak.sh
#   SOAK_LINES=5000000 SOAK_SEED=7 scripts/soak.sh
#   SOAK_STRATEGY=sim scripts/soak.sh                (adds -S sim)
#   PRIMER=path/to/primer scripts/soak.sh           (a program of your choice)
#   PRIMER=build-asan/bin/primer ASAN_OPTIONS=quarantine_size_mb=0 scripts/soak.sh
#                            (sanitized; without the quarantine, whose freed
#                            blocks would look like growth)
#
# Works in build-soak/ (SOAK_DIR to change): the driver, the input it wrote,
# primer's output and standard error stay there for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check-deps.sh

lines=${SOAK_LINES:-1000000}
seed=${SOAK_SEED:-1}
work=${SOAK_DIR:-build-soak}
max_growth=${SOAK_MAX_GROWTH_KIB:-4096}

primer=${PRIMER:-}
if [ -z "$primer" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target primer
  primer=build/bin/primer
fi

mkdir -p "$work"
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -I. \
  -Isrc fuzz/soak_driver.cpp fuzz/answer_check.cpp src/process/child.cpp src/process/forked.cpp \
  src/process/lines.cpp src/process/signals.cpp -o "$work/soak_driver"

strategy=()
[ -n "${SOAK_STRATEGY:-}" ] && strategy=(--strategy "$SOAK_STRATEGY")
"$work/soak_driver" --primer "$primer" --lines "$lines" --seed "$seed" --work "$work" \
  --max-growth-kib "$max_growth" "${strategy[@]}"
