#!/usr/bin/env bash
# Where a test phase's processor time goes: runs a built tree's tests under
# a preloaded recorder (test_cpu_preload.c) and prints the CPU seconds of
# each test program and of the costliest tests (test_cpu.py).
#
#   bench/ci-build/test_cpu.sh build/ci [ctest options...]
#
# e.g. `taskset -c 4,5 bench/ci-build/test_cpu.sh build/ci` for two
# processors. Tests run as scripts/test runs them: twice as many at once as
# processors, the JACK tests taking the slots it gives them. The fuzz
# targets are left out (AddressSanitizer refuses a preloaded library); each
# costs its own run time, five seconds unless its test says otherwise. A
# process killed by a signal records nothing: a test that kills its program
# counts only what it waited for.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC "$here/test_cpu_preload.c" -o "$work/preload.so"
cores=$(nproc)
jobs=$((cores * 2))
(cd "$build" && CPUACCT_LOG="$work/log.txt" LD_PRELOAD="$work/preload.so" \
  DAVUD_TEST_TIMED_SLOTS=$((jobs - (cores / 2 > 1 ? cores / 2 : 1))) \
  ctest -j "$jobs" -E fuzz "$@" > "$work/ctest.txt" 2>&1) || true
grep -E "tests passed|tests failed|Total Test time" "$work/ctest.txt" || true
python3 "$here/test_cpu.py" "$work/log.txt"
