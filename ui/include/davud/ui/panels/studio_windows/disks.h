#pragma once
// The mounted disks with their size and free space, read from "df -Pk" on a
// background thread so that the UI thread never waits for it. One reading at
// a time; a new one at most every 4 seconds while the Disk Space window asks.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace davud_ui::panels::studio_windows {

struct Disk {
  std::string name;
  std::string mount;
  std::uint64_t total = 0;      // bytes
  std::uint64_t available = 0;  // bytes
  friend bool operator==(const Disk&, const Disk&) = default;
};

// The rows of "df -Pk" output: real devices mounted at "/", "/home" or under
// "/media/", "/mnt/", "/Volumes/", the first line of a device only, the "/"
// disk first and the rest by lower-cased name.
std::vector<Disk> parse_disks(std::string_view df_output, std::string_view system_name);
// Runs "df -Pk" and parses it; empty when it cannot be run.
std::vector<Disk> read_disks();

// What the UI thread and the reading thread share, behind its lock.
struct DiskWatch {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::optional<std::vector<Disk>> disks;  // none before the first reading ended
  std::optional<Clock::time_point> started;
  bool running = false;
};

// How a reading is started; a failure to start leaves an empty list, so the
// window says no disk could be read, and the next one is tried later.
using StartReading = bool (*)(std::shared_ptr<DiskWatch> watch);
bool start_reading_thread(std::shared_ptr<DiskWatch> watch);

// Whether a reading is due at `now`: none yet, or the last started more than 4 s ago.
bool reading_due(const DiskWatch& watch, DiskWatch::Clock::time_point now);

// Starts a reading when one is due and returns a copy of the last rows.
std::optional<std::vector<Disk>> watched_disks(const std::shared_ptr<DiskWatch>& watch,
                                               StartReading start = &start_reading_thread,
                                               DiskWatch::Clock::time_point now = DiskWatch::Clock::now());

}  // namespace davud_ui::panels::studio_windows
