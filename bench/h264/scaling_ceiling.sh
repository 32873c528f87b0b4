#!/usr/bin/env bash
# How far four processors of this machine scale work that shares nothing,
# beside how far the four-thread decoders scale, in the same rounds: one
# one-thread decode alone, four of them at once (one process pinned to each
# processor), then ours and libavcodec on four threads. On a machine whose
# processors slow each other down (shared caches and memory, or virtual
# processors on busy host cores) the four separate decodes already scale by
# less than 4, and that is the most any threading can reach there.
#
#   bench/h264/scaling_ceiling.sh <bench_h264> <1080p|2160p> <rounds> <cpu> <cpu> <cpu> <cpu>
#
# e.g. bench/h264/scaling_ceiling.sh build/release/bench/h264/bench_h264 2160p 6 5 6 7 8
# Prints one line a round with frames a second, then the medians of the ratios.
set -euo pipefail
bench=$1 size=$2 rounds=$3
shift 3
cpus=("$@")
[ ${#cpus[@]} -eq 4 ] || { echo "four processors, please" >&2; exit 2; }
all=$(IFS=,; echo "${cpus[*]}")
clip=$([ "$size" = 2160p ] && echo 2160p_cabac || echo 1080p_cabac_b3)
rate() {  # cpus threads field (ours_per_s or peer_per_s): the median of a case's pairs
  taskset -c "$1" "$bench" --benchmark_filter="^h264/$clip/$2_threads\$" 2>/dev/null |
    grep -o " $3=[0-9.]*" | cut -d= -f2 | sed 's/k$/e3/'
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Each case times ours and libavcodec in turn, so the four processes at once
# each run libavcodec part of the time: the four still share nothing.
echo "round alone four_at_once(sum) ours_4 libavcodec_1 libavcodec_4"
for ((r = 1; r <= rounds; ++r)); do
  alone=$(rate "${cpus[0]}" 1 ours_per_s)
  parts=$(mktemp -d)
  for c in "${cpus[@]}"; do rate "$c" 1 ours_per_s > "$parts/$c" & done
  wait
  sum=$(cat "$parts"/* | awk '{s += $1} END {print s}')
  rm -rf "$parts"
  ours4=$(rate "$all" 4 ours_per_s)
  ff1=$(rate "${cpus[0]}" 1 peer_per_s)
  ff4=$(rate "$all" 4 peer_per_s)
  echo "$r $alone $sum $ours4 $ff1 $ff4" | tee -a "$out"
done
python3 - "$out" <<'EOF'
import statistics, sys
rows = [list(map(float, l.split()[1:])) for l in open(sys.argv[1])]
med = lambda f: statistics.median(f(r) for r in rows)
print(f"four separate decodes / one alone (the machine's ceiling): {med(lambda r: r[1] / r[0]):.2f}x")
print(f"ours, 4 threads / 1 thread:                                {med(lambda r: r[2] / r[0]):.2f}x")
print(f"ours, 4 threads / four separate decodes:                   {med(lambda r: r[2] / r[1]):.2f}")
print(f"libavcodec, 4 threads / 1 thread:                          {med(lambda r: r[4] / r[3]):.2f}x")
EOF
