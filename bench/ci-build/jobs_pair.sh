#!/usr/bin/env bash
# Cold builds of one tree side by side, each with its own job count and its
# own pair of processors, no compiler cache: what ninja's job count costs a
# build that is bound by compiler CPU time. Each build's wall and CPU
# seconds are printed; a second round with the pairs moved along tells the
# job count from a slower pair of processors.
#
#   bench/ci-build/jobs_pair.sh <source tree> <jobs>...
#
# e.g. bench/ci-build/jobs_pair.sh . 4 2 3   (three builds on processors 0-1, 2-3, 4-5)
# Each build gets a clone of the tree's last commit in a temporary folder.
set -euo pipefail
tree=$(cd "$1" && pwd)
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count=$#
for round in 1 2; do
  i=0
  for jobs in "$@"; do
    pair=$(((i + round - 1) % count))
    cores="$((pair * 2)),$((pair * 2 + 1))"
    clone="$out/$round-$i"
    git clone -q "$tree" "$clone"
    (cd "$clone" && CCACHE_DISABLE=1 cmake --preset ci >/dev/null)
    (
      cd "$clone"
      start=$(date +%s)
      CCACHE_DISABLE=1 /usr/bin/time -o "$clone/cpu" -f '%U %S' taskset -c "$cores" ninja -C build/ci -j "$jobs" >/dev/null
      read -r user sys < "$clone/cpu"
      printf 'round %s, %s jobs on processors %s: %s s, %.0f CPU s\n' "$round" "$jobs" "$cores" \
        "$(($(date +%s) - start))" "$(echo "$user + $sys" | bc)"
    ) &
    i=$((i + 1))
  done
  wait
  rm -rf "$out"/"$round"-*
done
