#!/usr/bin/env bash
# One compiler run of a build, timed at two optimisation levels side by side,
# each on a core of its own, then again with the cores swapped (ROUNDS runs
# of each in all, 2 unless set); no compiler cache. Each level reads
# precompiled headers built at that level (built first, not timed), as a
# whole build at that level would. Prints the seconds of each run and the
# sizes of the two objects. The object may be a target's precompiled headers
# (its cmake_pch.hxx.gch).
#
#   bench/ci-build/opt_pair.sh <build dir> <object> <level A> <level B> [<core A> <core B>]
#
# A level may be several options in quotes ("-O1 -fno-inline"). The untimed
# header builds run on PREP_CORES (2-14 unless set).
#
# e.g. bench/ci-build/opt_pair.sh build/ci ui/CMakeFiles/davud_ui.dir/Unity/unity_5_cxx.cxx.o -O3 -O2 0 1
set -euo pipefail
dir=$1 object=$2 a=$3 b=$4 core_a=${5:-0} core_b=${6:-1} rounds=${ROUNDS:-2} prep_cores=${PREP_CORES:-2-14}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
command_of() { (cd "$dir" && ninja -t commands "$1" | tail -1 | sed -e 's|^.*/usr/bin/ccache ||'); }
# <command> <level>: the command with every -O option replaced by <level>.
at_level() { echo "$1" | sed -E -e 's/ -O[0-3sg]( |$)/ /g' -e "s|\$| $2|"; }
command=$(command_of "$object")
pch=$(echo "$command" | grep -oE -- '-include [^ ]*cmake_pch\.hxx' | cut -d' ' -f2 || true)
case $object in *.gch) pch= ;; esac  # timing the precompiled headers themselves
prepare() {  # <level> <tag>: the command of <object> at <level>, with its own headers
  local c
  c=$(at_level "$command" "$1")
  if [ -n "$pch" ]; then
    local rel=${pch#"$(cd "$dir" && pwd)"/} mine="$out/pch$2"
    mkdir -p "$mine"
    cp "$pch" "$mine/cmake_pch.hxx"
    local p
    p=$(at_level "$(command_of "$rel.gch")" "$1")
    p=${p// -o $rel.gch / -o $mine/cmake_pch.hxx.gch }
    p=${p// -MF $rel.gch.d / -MF $mine/pch.d }
    p=${p// -include $pch / -include $mine/cmake_pch.hxx }
    (cd "$dir" && taskset -c "$prep_cores" bash -c "$p" 2>/dev/null)
    c=${c// -include $pch / -include $mine/cmake_pch.hxx }
  fi
  c=${c// -o $object / -o $out/$2.o }
  c=${c// -MF $object.d / -MF $out/$2.d }
  echo "$c" > "$out/$2.sh"
}
run() {  # <level> <core> <tag>
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && taskset -c "$2" bash "$out/$3.sh" 2>/dev/null)
  end=$(date +%s.%N)
  printf '%s core %s: %.1f s\n' "$1" "$2" "$(echo "$end - $start" | bc)"
}
prepare "$a" a
prepare "$b" b
for round in $(seq "$rounds"); do
  if [ $((round % 2)) = 1 ]; then ca=$core_a cb=$core_b; else ca=$core_b cb=$core_a; fi
  run "$a" "$ca" a & pa=$!
  run "$b" "$cb" b & pb=$!
  wait $pa $pb
done
size "$out"/a.o "$out"/b.o
