#pragma once
// How much more memory the program can take before something refuses it: the
// address space its soft limit leaves (RLIMIT_AS against VmSize), the room its
// memory cgroup leaves (the limit against the usage, cgroup v1 or v2, less the
// inactive file cache that the cgroup gives back as soon as memory is asked
// for: reads and writes fill a cgroup with it) and the machine's available
// memory; the least of them. And how much of it the calls of one plug-in may
// take before the next look of the hang watch without being set aside as
// making the memory run out: half of what is left above the program's own
// reserve, which a save or a bounce needs to go on, but never so little that a
// call's passing allocations would do it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace davud_plugin_guard {

// What the program keeps for itself: set a plug-in aside rather than let it
// take this.
inline constexpr std::uint64_t kProgramReserve = 256ULL << 20;
// What one plug-in's calls may always take between two looks.
inline constexpr std::uint64_t kLeastAllowance = 4ULL << 20;

struct MemoryLimits {
  std::optional<std::uint64_t> address_space_left;
  std::optional<std::uint64_t> cgroup_left;
  std::optional<std::uint64_t> available;
};

// The least room of the limits known; none when none is.
std::optional<std::uint64_t> room_left(const MemoryLimits& limits) noexcept;
// How far one plug-in's calls may grow before the next look, with `room` left.
std::uint64_t plugin_allowance(std::uint64_t room) noexcept;

// The limits of this process as it runs now. Not for the audio thread.
MemoryLimits memory_limits();

// Readers of the kernel's texts, for memory_limits.
// The bytes a "Key:   N kB" line of /proc/self/status or /proc/meminfo gives.
std::optional<std::uint64_t> kib_field(std::string_view text, std::string_view key) noexcept;
// The memory cgroup of a /proc/self/cgroup text, and whether it is v2's.
struct CgroupPlace {
  std::string path;
  bool unified = false;
};
std::optional<CgroupPlace> memory_cgroup(std::string_view proc_cgroup);
// The least room the memory cgroup at `place` and each cgroup above it leave,
// their hierarchy mounted at `mount`; none where no level has a limit.
std::optional<std::uint64_t> cgroup_left(const std::filesystem::path& mount, const CgroupPlace& place);

}  // namespace davud_plugin_guard
