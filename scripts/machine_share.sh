# What this machine lets the build and the tests use at once, for
# scripts/test to source. nproc counts the processors this process may run on
# but not a container's CPU quota, and /proc/meminfo tells the host's memory,
# not a container's limit: a machine that shows sixty-four processors and is
# allowed two of them, or 24 GiB, must not start sixty-four compilers of up to
# 2.4 GiB each. DAVUD_MACHINE_ROOT stands for / in the test of these functions.

# The processors this process may use: its affinity, lowered to a cgroup's CPU
# quota (v2 cpu.max, or v1 cpu.cfs_quota_us over cpu.cfs_period_us), rounded up.
usable_processors() {
  local cgroup="${DAVUD_MACHINE_ROOT:-}/sys/fs/cgroup" count quota period
  count=$(nproc)
  if [ -r "$cgroup/cpu.max" ]; then
    read -r quota period < "$cgroup/cpu.max" || true
  elif [ -r "$cgroup/cpu/cpu.cfs_quota_us" ] && [ -r "$cgroup/cpu/cpu.cfs_period_us" ]; then
    quota=$(cat "$cgroup/cpu/cpu.cfs_quota_us")
    period=$(cat "$cgroup/cpu/cpu.cfs_period_us")
  fi
  # "max" (v2) and -1 (v1) mean no quota.
  if [[ "${quota:-max}" =~ ^[0-9]+$ ]] && [[ "${period:-0}" =~ ^[1-9][0-9]*$ ]]; then
    local allowed=$(((quota + period - 1) / period))
    if [ "$allowed" -ge 1 ] && [ "$allowed" -lt "$count" ]; then
      count=$allowed
    fi
  fi
  echo "$count"
}

# MiB of memory free for use now: the kernel's MemAvailable, lowered to what a
# cgroup's limit leaves (v2 memory.max less memory.current, or v1
# memory.limit_in_bytes less memory.usage_in_bytes).
usable_memory_mib() {
  local root="${DAVUD_MACHINE_ROOT:-}" available limit used
  local cgroup="$root/sys/fs/cgroup"
  available=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' "$root/proc/meminfo")
  if [ -r "$cgroup/memory.max" ] && [ -r "$cgroup/memory.current" ]; then
    limit=$(cat "$cgroup/memory.max")
    used=$(cat "$cgroup/memory.current")
  elif [ -r "$cgroup/memory/memory.limit_in_bytes" ] && [ -r "$cgroup/memory/memory.usage_in_bytes" ]; then
    limit=$(cat "$cgroup/memory/memory.limit_in_bytes")
    used=$(cat "$cgroup/memory/memory.usage_in_bytes")
  fi
  # "max" (v2) means no limit; an unlimited v1 group reads as a number near
  # 2^63, which leaves more than MemAvailable.
  if [[ "${limit:-max}" =~ ^[0-9]+$ ]] && [[ "${used:-}" =~ ^[0-9]+$ ]]; then
    local left=$(((limit - used) / 1048576))
    if [ "$left" -lt "$available" ]; then
      available=$left
    fi
  fi
  echo "$available"
}

# `wanted` jobs, fewer where each of them needs `mib` MiB of memory that is not
# there, and never fewer than one.
jobs_within() {
  local wanted=$1 mib=$2
  local fit=$(($(usable_memory_mib) / mib))
  if [ "$fit" -lt "$wanted" ]; then
    wanted=$fit
  fi
  echo $((wanted >= 1 ? wanted : 1))
}
