#!/usr/bin/env bash
# Makes sure the tools and libraries the build and the tests need are present:
# cmake, a C++20 compiler, Ninja (the ci-* presets), GoogleTest, Google
# Benchmark, and for the tester nlohmann-json and OpenSSL's libcrypto, for
# reports libxml2, for the model tools' command lines CLI11. Installs the
# missing ones with apt-get when running as root; otherwise names what to install.
# Optional ones (Graphviz, Chromium and what drives it) are installed the same
# way, but their absence stops nothing: what needs them says so or is skipped.
#
#   scripts/check-deps.sh [--clang] [--fuzz] [--valgrind] [--scale-out]
#
#   --clang      clang++ as well (the clang presets)
#   --fuzz       clang++ with its sanitizer and libFuzzer runtime (scripts/fuzz.sh)
#   --valgrind   valgrind (scripts/valgrind.sh)
#   --scale-out  GNU parallel, Slurm and MUNGE (optional: the scale-out tests
#                run shards with them, and are skipped without them)
set -euo pipefail

want_clang=false
want_fuzz=false
want_valgrind=false
want_scale_out=false
for option in "$@"; do
  case "$option" in
    --clang) want_clang=true ;;
    --fuzz) want_clang=true want_fuzz=true ;;
    --valgrind) want_valgrind=true ;;
    --scale-out) want_scale_out=true ;;
    *)
      echo "check-deps: unknown option '$option' (known: --clang --fuzz --valgrind --scale-out)" >&2
      exit 2
      ;;
  esac
done

# Prints the packages missing from this machine, one a line.
missing_packages() {
  command -v cmake >/dev/null 2>&1 || echo cmake
  command -v g++ >/dev/null 2>&1 || echo g++
  command -v make >/dev/null 2>&1 || echo make
  # The ci-* presets build with Ninja, which keeps both cores busy across targets.
  command -v ninja >/dev/null 2>&1 || echo ninja-build
  [ -f /usr/include/gtest/gtest.h ] || echo libgtest-dev
  [ -f /usr/include/benchmark/benchmark.h ] || echo libbenchmark-dev
  [ -f /usr/include/nlohmann/json.hpp ] || echo nlohmann-json3-dev
  [ -f /usr/include/openssl/evp.h ] || echo libssl-dev
  [ -f /usr/include/libxml2/libxml/xmlschemas.h ] || echo libxml2-dev
  # The model tools' command lines (header-only).
  [ -f /usr/include/CLI/CLI.hpp ] || echo libcli11-dev
  # The function-length check reads the extent of each definition with it.
  ctags --version 2>/dev/null | grep -q "Universal Ctags" || echo universal-ctags
  # The browser and scale-out tests are python3 scripts.
  [ -x /usr/bin/python3 ] || echo python3
  [ -x /usr/sbin/mosquitto ] || echo mosquitto # the MQTT adapter's end-to-end test starts it
  # make package: CPack finds the shared libraries a Debian package depends on.
  command -v dpkg-shlibdeps >/dev/null 2>&1 || echo dpkg-dev
  if $want_clang && ! command -v clang++ >/dev/null 2>&1; then
    echo clang
  fi
  # The runtime belongs to the installed clang: its package carries clang's
  # major version (libclang-rt-14-dev for clang 14), and whether it is there
  # is best told by linking a fuzz target, whatever the architecture.
  if $want_fuzz && command -v clang++ >/dev/null 2>&1 && ! fuzzer_links; then
    echo "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
  fi
  if $want_valgrind && ! command -v valgrind >/dev/null 2>&1; then
    echo valgrind
  fi
}

# Optional: reports draw the model with Graphviz; their browser test runs
# headless Chromium through ChromeDriver from Debian's python3 with Selenium.
optional=()
command -v dot >/dev/null 2>&1 || optional+=(graphviz)
[ -x /usr/bin/chromium ] || optional+=(chromium)
[ -x /usr/bin/chromedriver ] || optional+=(chromium-driver)
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import selenium' >/dev/null 2>&1 ||
  optional+=(python3-selenium)
# Scaling out: GNU parallel runs shards side by side; Slurm (slurm-wlm: slurmctld,
# slurmd and its client commands) with MUNGE, its authentication, runs them as
# a job array on a local cluster that the test starts.
if $want_scale_out; then
  command -v parallel >/dev/null 2>&1 || optional+=(parallel)
  { command -v slurmctld && command -v slurmd && command -v sbatch; } >/dev/null 2>&1 ||
    optional+=(slurm-wlm)
  command -v munged >/dev/null 2>&1 || optional+=(munge)
fi
if [ ${#optional[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing (optional): ${optional[*]}" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${optional[@]}"; } >&2 ||
      echo "could not install ${optional[*]}: the tests that need them are skipped" >&2
  else
    echo "optional, not installed: ${optional[*]} (reports draw no model graph without" \
      "graphviz; the browser test needs chromium, its driver and selenium; the scale-out" \
      "tests parallel, slurm-wlm and munge): sudo apt-get install ${optional[*]}" >&2
  fi
fi

# True when clang++ links a program with libFuzzer and both sanitizers.
fuzzer_links() {
  local dir status
  dir=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
    >"$dir/probe.cpp"
  status=0
  clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" \
    >/dev/null 2>&1 || status=1
  rm -rf "$dir"
  return "$status"
}

# The runtime's name is known only once clang is there: clang itself comes
# first, its runtime in a second round.
updated=false
for round in 1 2 3; do
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] && exit 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "missing: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  if [ "$round" -eq 3 ]; then
    echo "still missing after installing: ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}" >&2
  $updated || apt-get update -qq >&2
  updated=true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
done
