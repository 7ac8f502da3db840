#!/usr/bin/env bash
# Makes sure the tools and libraries the build and the tests need are present:
# cmake, a C++20 compiler, GoogleTest, Google Benchmark and libxml2. Installs the
# missing ones with apt-get when running as root; otherwise names what to install.
# Optional ones (Graphviz, Chromium and what drives it) are installed the same
# way, but their absence stops nothing: what needs them says so or is skipped.
set -euo pipefail

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
[ -f /usr/include/libxml2/libxml/xmlschemas.h ] || missing+=(libxml2-dev)
if [ "${1:-}" = "--fuzz" ]; then
  command -v clang++ >/dev/null 2>&1 || missing+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
fi
if [ "${1:-}" = "--valgrind" ]; then
  command -v valgrind >/dev/null 2>&1 || missing+=(valgrind)
fi

# Optional: reports draw the model with Graphviz; their browser test runs
# headless Chromium through ChromeDriver from Debian's python3 with Selenium.
optional=()
command -v dot >/dev/null 2>&1 || optional+=(graphviz)
[ -x /usr/bin/chromium ] || optional+=(chromium)
[ -x /usr/bin/chromedriver ] || optional+=(chromium-driver)
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import selenium' >/dev/null 2>&1 ||
  optional+=(python3-selenium)
if [ ${#optional[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing (optional): ${optional[*]}" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${optional[@]}"; } >&2 ||
      echo "could not install ${optional[*]}: reports go without them, their tests are skipped" >&2
  else
    echo "optional, not installed: ${optional[*]} (reports draw no model graph without" \
      "graphviz; the browser test needs the others): sudo apt-get install ${optional[*]}" >&2
  fi
fi

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing: ${missing[*]}" >&2
  apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
else
  echo "missing: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
