#!/usr/bin/env bash
# The job counts of scripts/test, on planted /proc/meminfo and cgroup files.
set -euo pipefail
. "$(dirname "$0")/machine_share.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export DAVUD_MACHINE_ROOT="$root"
failures=0
expect() {
  local what=$1 wanted=$2 got=$3
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: $what: wanted $wanted, got $got"
    failures=$((failures + 1))
  fi
}
plant() { mkdir -p "$(dirname "$root/$1")"; printf '%s\n' "$2" > "$root/$1"; }
reset() { rm -rf "${root:?}"/*; plant proc/meminfo "MemAvailable:   25165824 kB"; }
cores=$(nproc)

# Processors: affinity alone, a v2 quota, a v1 quota, and quotas that change nothing.
reset
expect "no cgroup files" "$cores" "$(usable_processors)"
plant sys/fs/cgroup/cpu.max "100000 100000"
expect "v2 quota of one processor" 1 "$(usable_processors)"
plant sys/fs/cgroup/cpu.max "150000 100000"
expect "v2 quota of one and a half, rounded up" $((cores < 2 ? cores : 2)) "$(usable_processors)"
plant sys/fs/cgroup/cpu.max "max 100000"
expect "v2 without a quota" "$cores" "$(usable_processors)"
plant sys/fs/cgroup/cpu.max "6400000 100000"
expect "v2 quota above the processors" "$cores" "$(usable_processors)"
reset
plant sys/fs/cgroup/cpu/cpu.cfs_quota_us "100000"
plant sys/fs/cgroup/cpu/cpu.cfs_period_us "100000"
expect "v1 quota of one processor" 1 "$(usable_processors)"
plant sys/fs/cgroup/cpu/cpu.cfs_quota_us "-1"
expect "v1 without a quota" "$cores" "$(usable_processors)"

# Memory: MemAvailable alone, lowered by a v2 or v1 limit, and unlimited groups.
reset
expect "MemAvailable alone" 24576 "$(usable_memory_mib)"
plant sys/fs/cgroup/memory.max "8589934592"
plant sys/fs/cgroup/memory.current "2147483648"
expect "v2 limit less use" 6144 "$(usable_memory_mib)"
plant sys/fs/cgroup/memory.max "max"
expect "v2 without a limit" 24576 "$(usable_memory_mib)"
reset
plant sys/fs/cgroup/memory/memory.limit_in_bytes "9223372036854771712"
plant sys/fs/cgroup/memory/memory.usage_in_bytes "6321373184"
expect "v1 without a limit" 24576 "$(usable_memory_mib)"
plant sys/fs/cgroup/memory/memory.limit_in_bytes "4294967296"
plant sys/fs/cgroup/memory/memory.usage_in_bytes "1073741824"
expect "v1 limit less use" 3072 "$(usable_memory_mib)"

# Jobs: as many as wanted where memory holds them, fewer where not, never none.
reset
expect "memory for all" 8 "$(jobs_within 8 1536)"
expect "memory for sixteen of sixty-four" 16 "$(jobs_within 64 1536)"
plant proc/meminfo "MemAvailable:   512000 kB"
expect "memory for none still runs one" 1 "$(jobs_within 4 1536)"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "all job counts as wanted"
