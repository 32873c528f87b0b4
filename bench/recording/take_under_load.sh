#!/usr/bin/env bash
# The 16-track take of bench_recording while a parallel build of this tree
# loads every core given to it: a fresh build folder compiled without ccache
# at one job per core, cleaned and compiled again until the takes are done.
#
#   bench/recording/take_under_load.sh BUILD [CORES] [BENCH ARGS...]
#
# BUILD is a configured build folder holding bench/recording/bench_recording;
# CORES (default 2-14) are the cores the load and the takes run on. The load's
# own folder is BUILD/../load-for-recording, removed at the end. With
# DISK_LOAD=1 a writer also fills the disk the takes go to with 1 GiB files,
# each flushed to the device, for as long as the takes run. Prints the
# load average before and after and the benchmark's table; takes are written
# under BUILD/bench-tmp (16 × 11 MB a minute) and removed after each take.
set -euo pipefail
build=$(cd "$1" && pwd)
cores=${2:-2-14}
shift $(( $# >= 2 ? 2 : 1 ))
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
load_dir=$(dirname "$build")/load-for-recording
jobs=$(taskset -c "$cores" nproc)

cmake -S "$source_dir" -B "$load_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAVUD_BUILD_BENCH=OFF >/dev/null
# Libraries and their tests, not the windowed program's ui units (near a
# gigabyte each): enough compile jobs to keep every core busy for minutes.
targets=(davud_dsp davud_audio_io davud_mix davud_model davud_engine davud_video davud_vst3_host
         davud_dsp_tests davud_audio_io_tests davud_mix_tests davud_model_tests davud_engine_tests)
setsid bash -c '
  while true; do
    CCACHE_DISABLE=1 taskset -c "$0" cmake --build "$1" -j "$2" --target "${@:3}" >/dev/null 2>&1 || true
    cmake --build "$1" --target clean >/dev/null 2>&1 || true
  done' "$cores" "$load_dir" "$jobs" "${targets[@]}" &
load_pid=$!
mkdir -p "$build/bench-tmp"
disk_pid=
if [ "${DISK_LOAD:-0}" = 1 ]; then
  setsid bash -c 'while true; do dd if=/dev/zero of="$0" bs=1M count=1024 conv=fsync status=none; done' \
    "$build/bench-tmp/disk-load" &
  disk_pid=$!
fi
stop_load() {
  kill -- "-$load_pid" 2>/dev/null || true
  wait "$load_pid" 2>/dev/null || true
  if [ -n "$disk_pid" ]; then
    kill -- "-$disk_pid" 2>/dev/null || true
    wait "$disk_pid" 2>/dev/null || true
    rm -f "$build/bench-tmp/disk-load"
  fi
  rm -rf "$load_dir"
}
trap stop_load EXIT

echo "load before the build: $(cut -d' ' -f1-3 /proc/loadavg)"
sleep 60  # the one-minute average climbs to the build's level
echo "load as the takes start: $(cut -d' ' -f1-3 /proc/loadavg)"
TMPDIR="$build/bench-tmp" taskset -c "$cores" "$build/bench/recording/bench_recording" "$@"
echo "load as the takes end: $(cut -d' ' -f1-3 /proc/loadavg)"
