#!/usr/bin/env bash
# Tests one model against another, with no compiler step: primer holds the
# first model (read with --model), model-play plays the second as the
# implementation under test, and tester drives the run.
#
#   scripts/cross-check.sh [options] SPEC IMPLEMENTATION [-- TESTER OPTIONS...]
#
# SPEC and IMPLEMENTATION are model files (.aut or DOT Mealy machines). The
# options read both models alike:
#   -i, --inputs GATES        input gates (default In, as a DOT Mealy machine
#                             names them; needed for .aut)
#   -o, --outputs GATES       output gates (default Out; needed for .aut)
#   --hide GATES, --quiet-outputs LIST, --output-separator TEXT
#                             as primer --model reads a model
#   --player-seed N           seed of model-play's choices (default 1)
#   --io MODE                 events (default) or symbols: the implementation
#                             reads and writes the model's own symbols (passed
#                             to tester and model-play)
# Options after "--" go to tester (-n steps, -s seed, -v, -l log, ...).
# tester's verdict and exit status are the script's: 0 pass, 1 fail, 2 error.
#
# tester passes the model and --hide to primer itself (-m, --hide); the other
# reading options reach primer through a small launcher,
# build/cross-check/primer-*, written only when they are given; it stays
# there, so tester's "To repeat this run" line keeps working. With --io
# symbols tester takes them all, as it reads the model's symbols with them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${PRIMER_BIN_DIR:-$root/build/bin}
usage="usage: scripts/cross-check.sh [-i GATES] [-o GATES] [--hide GATES] [--quiet-outputs LIST]
       [--output-separator TEXT] [--player-seed N] [--io MODE] SPEC IMPLEMENTATION [-- TESTER OPTIONS...]"

inputs=In
outputs=Out
player_seed=1
io=events
model_options=()
files=()
tester_options=()
while (($# > 0)); do
  case $1 in
    -i | -o | --inputs | --outputs | --hide | --quiet-outputs | --output-separator | --player-seed | --io)
      if (($# < 2)); then
        echo "cross-check: $1 needs a value" >&2
        echo "$usage" >&2
        exit 2
      fi
      case $1 in
        -i | --inputs) inputs=$2 ;;
        -o | --outputs) outputs=$2 ;;
        --player-seed) player_seed=$2 ;;
        --io) io=$2 ;;
        *) model_options+=("$1" "$2") ;;
      esac
      shift 2
      ;;
    --)
      shift
      tester_options=("$@")
      break
      ;;
    -h | --help)
      echo "$usage"
      exit 0
      ;;
    -*)
      echo "cross-check: unknown option $1" >&2
      echo "$usage" >&2
      exit 2
      ;;
    *)
      files+=("$1")
      shift
      ;;
  esac
done
if ((${#files[@]} != 2)); then
  echo "$usage" >&2
  exit 2
fi
for program in primer model-play tester; do
  if [[ ! -x $bin/$program ]]; then
    echo "cross-check: $bin/$program is missing: run make build first" >&2
    exit 2
  fi
done
for file in "${files[@]}"; do
  if [[ ! -f $file ]]; then
    echo "cross-check: no such file: $file" >&2
    exit 2
  fi
done
spec=$(realpath -- "${files[0]}")
implementation=${files[1]}

# --hide goes through tester; the other reading options need a launcher.
hide=()
primer_options=()
for ((i = 0; i < ${#model_options[@]}; i += 2)); do
  if [[ ${model_options[i]} == --hide || $io == symbols ]]; then
    hide+=("${model_options[i]}" "${model_options[i + 1]}")
  else
    primer_options+=("${model_options[i]}" "${model_options[i + 1]}")
  fi
done
primer=$bin/primer
if ((${#primer_options[@]} > 0)); then
  # One launcher per set of options, named after them.
  launchers=${CROSS_CHECK_DIR:-$root/build/cross-check}
  mkdir -p "$launchers"
  command=$(printf '%q ' "$bin/primer" "${primer_options[@]}")
  primer=$launchers/primer-$(printf '%s' "$command" | cksum | cut -d' ' -f1)
  temporary=$(mktemp "$primer.XXXXXX")
  printf '#!/usr/bin/env bash\n# primer reading models with %s, written by scripts/cross-check.sh\nexec %s"$@"\n' \
    "${primer_options[*]}" "$command" >"$temporary"
  chmod +x "$temporary"
  mv -f "$temporary" "$primer"
fi

io_options=()
if [[ $io != events ]]; then
  io_options=(--io "$io")
fi
exec "$bin/tester" --primer "$primer" -m "$spec" "${hide[@]}" "${io_options[@]}" -i "$inputs" \
  -o "$outputs" "${tester_options[@]}" -- \
  "$bin/model-play" -i "$inputs" -o "$outputs" --seed "$player_seed" "${io_options[@]}" \
  "${model_options[@]}" "$implementation"
