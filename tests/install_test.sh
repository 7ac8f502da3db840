#!/usr/bin/env bash
# Installs the build into a scratch prefix, and unpacks its Debian package into
# another, and runs tester from each against an example machine: the programs
# find each other where they are installed, the manual pages and the adapter
# kit are in place.
#
#   tests/install_test.sh BUILD_DIR IMPLEMENTATION WORK_DIR
set -euo pipefail
build=$(cd "$1" && pwd) machine=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

check_tree() { # PREFIX
  local prefix=$1
  for program in primer tester coverage model-play mutate aut2model; do
    [ -x "$prefix/bin/$program" ] || { echo "install_test: $prefix/bin/$program missing" >&2; exit 1; }
  done
  [ -f "$prefix/share/man/man1/tester.1" ] || { echo "install_test: tester.1 missing" >&2; exit 1; }
  PYTHONPATH="$prefix/lib/python3/dist-packages" python3 -c 'import primer_adapter' ||
    { echo "install_test: the adapter kit does not import" >&2; exit 1; }
  # No primer beside the build's tester here: the installed one must be found.
  (cd "$work" && env PATH="$prefix/bin:/usr/bin:/bin" tester -i SHIL -o LIQ,CHOC -n 20 -s 5 \
    --no-progress -- "$machine") >"$work/out.txt" 2>&1 ||
    { cat "$work/out.txt" >&2; echo "install_test: tester from $prefix failed" >&2; exit 1; }
  grep -q '^PASS after 20 steps' "$work/out.txt" ||
    { cat "$work/out.txt" >&2; exit 1; }
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"

if command -v dpkg-deb >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1; then
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
  deb=$(ls "$work"/package/*.deb)
  dpkg-deb --field "$deb" Depends | grep -q libc6 ||
    { echo "install_test: $deb declares no dependencies" >&2; exit 1; }
  dpkg-deb -x "$deb" "$work/root"
  check_tree "$work/root/usr"
  echo "install_test: installed and packaged ($(basename "$deb")), tester runs from both"
else
  echo "install_test: installed; dpkg-deb or dpkg-shlibdeps missing, package not checked"
fi
