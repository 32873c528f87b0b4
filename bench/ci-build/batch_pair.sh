#!/usr/bin/env bash
# Two unity files of one target compiled one after the other on one core,
# side by side with one unity file holding the sources of both on another
# core, then again with the cores swapped; no compiler cache. Shows what a
# unity batch twice the size saves: each header the two files share, and
# each template both instantiate, is then compiled once.
#
#   bench/ci-build/batch_pair.sh <build dir> <object A> <object B> [<core 1> <core 2>]
#
# e.g. bench/ci-build/batch_pair.sh build/ci ui/CMakeFiles/davud_ui.dir/Unity/unity_18_cxx.cxx.o \
#        ui/CMakeFiles/davud_ui.dir/Unity/unity_19_cxx.cxx.o 0 1
# The target's precompiled headers must be built already (ninja <its .gch>).
set -euo pipefail
dir=$1 first=$2 second=$3 core_1=${4:-0} core_2=${5:-1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
command_of() { (cd "$dir" && ninja -t commands "$1" | tail -1 | sed -e 's|^.*/usr/bin/ccache ||'); }
source_of() { echo "$1" | grep -oE -- '-c [^ ]+' | cut -d' ' -f2; }
retarget() {  # <command> <object> <source> <tag>
  local c=${1// -o $2 / -o $out/$4.o }
  c=${c// -MF $2.d / -MF $out/$4.d }
  echo "${c// -c $(source_of "$1")/ -c $3}"
}
ca=$(command_of "$first")
cb=$(command_of "$second")
cat "$(source_of "$ca")" "$(source_of "$cb")" > "$out/both.cxx"
retarget "$ca" "$first" "$(source_of "$ca")" a > "$out/apart.sh"
retarget "$cb" "$second" "$(source_of "$cb")" b >> "$out/apart.sh"
retarget "$ca" "$first" "$out/both.cxx" both > "$out/both.sh"
run() {  # <script> <core>
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && taskset -c "$2" bash -e "$out/$1.sh" 2>/dev/null)
  end=$(date +%s.%N)
  printf '%s core %s: %.1f s\n' "$1" "$2" "$(echo "$end - $start" | bc)"
}
for round in 1 2; do
  if [ "$round" = 1 ]; then c1=$core_1 c2=$core_2; else c1=$core_2 c2=$core_1; fi
  run apart "$c1" & p1=$!
  run both "$c2" & p2=$!
  wait $p1 $p2
done
