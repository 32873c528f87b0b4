/*
 * Works out how many more bytes the process may take, and how much of that a plug-in is allowed.
 * memory_limits gathers up to three figures from the kernel's text files, each left empty where it
 * is unknown or unlimited. room_left reduces them to the tightest one, and plugin_allowance turns
 * a room into an allowance. The parsers take text rather than paths, and nothing is cached, so
 * each call to memory_limits reads the files again.
 */
#include "davud/plugin_guard/memory_room.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

namespace davud_plugin_guard {

namespace {

// A small kernel text whole (an empty one where it cannot be read); plain
// calls, as the hang watch must not throw.
std::string read_small(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  // The size is tested before each read, so the text may pass 64 KiB by almost one chunk; a longer
  // file is cut there, not refused.
  while (text.size() < (1U << 16)) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Reads the leading digits and ignores what follows, so "2048 kB" gives 2048. A word such as
// cgroup v2's "max", or a value too large for 64 bits, gives nothing.
std::optional<std::uint64_t> number(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The value of a "key value" line of a cgroup's memory.stat.
std::optional<std::uint64_t> stat_field(std::string_view text, std::string_view key) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    // The key must end at the space, so a longer name that merely begins with it does not match;
    // the size test keeps the index inside the line.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ') {
      return number(line.substr(key.size() + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

// A limit this large is none (cgroup v1 writes the largest page-aligned value).
constexpr std::uint64_t kNoLimit = 1ULL << 60;

std::optional<std::uint64_t> left(std::optional<std::uint64_t> limit, std::optional<std::uint64_t> used) noexcept {
  if (!limit || *limit >= kNoLimit || !used) return std::nullopt;
  // Usage may stand above the limit: 100 allowed and 130 used gives 0, not a wrapped huge number.
  return *limit > *used ? *limit - *used : 0;
}

}  // namespace

std::optional<std::uint64_t> cgroup_left(const std::filesystem::path& mount, const CgroupPlace& place) {
  namespace fs = std::filesystem;
  const char* limit_file = place.unified ? "memory.max" : "memory.limit_in_bytes";
  const char* usage_file = place.unified ? "memory.current" : "memory.usage_in_bytes";
  // Version 1 counts its own and its children's cache as total_inactive_file.
  const char* cache_key = place.unified ? "inactive_file" : "total_inactive_file";
  std::optional<std::uint64_t> least;
  // The leading slash has to go, as joining an absolute path to `mount` would discard `mount`.
  fs::path at = fs::path(place.path).relative_path();
  // A parent's limit binds its children too, so "/a/b" checks a/b, then a, then the mount itself;
  // the empty path is tested only after its own turn.
  for (;;) {
    const fs::path folder = mount / at;
    std::optional<std::uint64_t> used = number(read_small(folder / usage_file));
    // Inactive file cache can be reclaimed, so it counts as room. The files are read one after
    // another and may disagree, hence the min before subtracting.
    if (const auto cache = stat_field(read_small(folder / "memory.stat"), cache_key); used && cache) {
      *used -= std::min(*used, *cache);
    }
    if (const auto room = left(number(read_small(folder / limit_file)), used)) {
      least = least ? std::min(*least, *room) : *room;
    }
    if (at.empty()) break;
    at = at.parent_path();
  }
  return least;
}

std::optional<std::uint64_t> room_left(const MemoryLimits& limits) noexcept {
  std::optional<std::uint64_t> least;
  for (const auto& room : {limits.address_space_left, limits.cgroup_left, limits.available}) {
    if (room) least = least ? std::min(*least, *room) : *room;
  }
  return least;
}

std::uint64_t plugin_allowance(std::uint64_t room) noexcept {
  // Half of what lies beyond the reserve. The comparison prevents wrapping, and a room within the
  // reserve still yields kLeastAllowance.
  const std::uint64_t spare = room > kProgramReserve ? (room - kProgramReserve) / 2 : 0;
  return std::max(spare, kLeastAllowance);
}

std::optional<std::uint64_t> kib_field(std::string_view text, std::string_view key) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
      const auto kib = number(line.substr(key.size() + 1));
      // Above this bound the shift to bytes would lose its top bits.
      if (!kib || *kib > (~0ULL >> 10)) return std::nullopt;
      return *kib << 10;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<CgroupPlace> memory_cgroup(std::string_view proc_cgroup) {
  // Held back until all lines are seen: a version 1 "memory" line wins over the "0::" line,
  // whichever comes first.
  std::optional<CgroupPlace> unified;
  for (std::size_t at = 0; at < proc_cgroup.size();) {
    const std::size_t end = std::min(proc_cgroup.find('\n', at), proc_cgroup.size());
    const std::string_view line = proc_cgroup.substr(at, end - at);
    at = end + 1;
    // "hierarchy:controllers:path"
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    // Only the first two colons separate fields, so a path may contain more.
    const std::string_view path = line.substr(second + 1);
    if (line.substr(0, first) == "0" && controllers.empty()) {
      unified = CgroupPlace{std::string(path), true};
      continue;
    }
    for (std::size_t c = 0; c <= controllers.size();) {
      const std::size_t comma = std::min(controllers.find(',', c), controllers.size());
      if (controllers.substr(c, comma - c) == "memory") return CgroupPlace{std::string(path), false};
      c = comma + 1;
    }
  }
  return unified;
}

MemoryLimits memory_limits() {
  MemoryLimits limits;
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    // The limit is on address space, so it is set against VmSize, not resident memory.
    limits.address_space_left = left(space.rlim_cur, kib_field(read_small("/proc/self/status"), "VmSize"));
  }
  if (const auto place = memory_cgroup(read_small("/proc/self/cgroup"))) {
    limits.cgroup_left = cgroup_left(place->unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory", *place);
  }
  limits.available = kib_field(read_small("/proc/meminfo"), "MemAvailable");
  return limits;
}

}  // namespace davud_plugin_guard
