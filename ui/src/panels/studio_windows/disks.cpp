// Reading the mounted disks from "df -Pk".

#include "davud/ui/panels/studio_windows/disks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <thread>

#include "davud/ui/panels/windows/browser.h"
#include "davud/ui/text_case.h"

// POSIX leaves this declaration to the program. run_df hands it to the child, which therefore runs
// with this process's environment.
extern char** environ;

namespace davud_ui::panels::studio_windows {

namespace {

// Splits at runs of spaces and tabs and yields no empty fields. The results are views into the
// given line, so its text must outlive them.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) out.push_back(line.substr(start, at - start));
  }
  return out;
}

// Accepts a whole decimal number with an optional leading plus. An empty text, a dash, a minus
// sign or a value too large for 64 bits gives none, which makes parse_disks drop the line.
std::optional<std::uint64_t> blocks(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars would read "12x" as 12 and stop; checking the digits first refuses such a field
  // outright.
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Limits the list to the system, the home disk and the usual places for further volumes. The
// trailing slashes matter: "/mnt/a" is kept, while "/mnt" itself and "/mntx" are not.
bool kept_mount(std::string_view mount) {
  return mount == "/" || mount == "/home" || mount.starts_with("/Volumes/") || mount.starts_with("/media/") ||
         mount.starts_with("/mnt/");
}

// The bytes a size in 1024-byte blocks stands for, saturating.
std::uint64_t bytes_of(std::uint64_t count) {
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  return count > kMax / 1024 ? kMax : count * 1024;
}

// The name of the volume that links to "/", else "System Disk".
std::string system_name() {
  std::error_code error;
  std::filesystem::directory_iterator it("/Volumes", error);
  if (!error) {
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      std::error_code link_error;
      // Fails for an entry that is not a symbolic link. It has its own error code so that such an
      // entry is passed over without ending the walk.
      const auto target = std::filesystem::read_symlink(it->path(), link_error);
      if (!link_error && target.lexically_normal() == std::filesystem::path("/")) {
        return windows::path_text(it->path().filename());
      }
    }
  }
  return "System Disk";
}

// Runs df with "-Pk" and returns what it printed, or none when it could not run.
std::optional<std::string> run_df() {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child writes its output into the pipe, while input and error output go to /dev/null so
  // that df neither waits for input nor prints messages into this program's own output.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::array<char*, 3> argv{const_cast<char*>("df"), const_cast<char*>("-Pk"), nullptr};
  pid_t pid = -1;
  // Searches PATH for df and returns an error number instead of setting errno; zero means that pid
  // is valid. The parent closes its write end straight after, since the read below sees the end of
  // output only once no writer is left.
  const int spawned = posix_spawnp(&pid, "df", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return std::nullopt;
  }
  std::string out;
  std::array<char, 4096> buffer{};
  // Reads to the end before waiting for the child. Waiting first could hang both sides: a child
  // with more output than the pipe holds blocks until someone reads. A read interrupted by a
  // signal is repeated.
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], buffer.data(), buffer.size());
    if (got > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  int status = 0;
  // Collects the child so that it does not stay behind as a zombie. Its exit status is not looked
  // at, so text that df printed before reporting an error is still used.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

}  // namespace

// Turns the df table into rows, one per device, and sorts them. Lines that do not qualify are
// skipped one by one, so a bad line does not cost the others. It works on text alone and can be
// run without df.
std::vector<Disk> parse_disks(std::string_view df_output, std::string_view system_name) {
  std::vector<Disk> rows;
  std::vector<std::string> taken;
  while (!df_output.empty()) {
    const std::size_t end = df_output.find('\n');
    std::string_view line = df_output.substr(0, end);
    df_output = end == std::string_view::npos ? std::string_view() : df_output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto fields = fields_of(line);
    // The columns are device, blocks, used, available, capacity and mount point. The header and
    // file systems without a device, such as tmpfs, fail the "/dev/" test.
    if (fields.size() < 6 || !fields[0].starts_with("/dev/")) continue;
    std::string mount(fields[5]);
    // A mount point with spaces was split as well; everything from the sixth field on belongs to
    // it, so "/Volumes/My" and "Disk" are joined again.
    for (std::size_t i = 6; i < fields.size(); ++i) mount.append(" ").append(fields[i]);
    if (!kept_mount(mount)) continue;
    const auto total = blocks(fields[1]);
    const auto available = blocks(fields[3]);
    if (!total || !available || *total == 0) continue;
    // A device mounted in several places is listed once, at the first place that passed the checks
    // above. That is why it is noted as taken only after them.
    if (std::ranges::find(taken, fields[0]) != taken.end()) continue;
    taken.emplace_back(fields[0]);
    std::string name = mount == "/" ? std::string(system_name) : mount.substr(mount.rfind('/') + 1);
    rows.push_back(Disk{std::move(name), std::move(mount), bytes_of(*total), bytes_of(*available)});
  }
  const text_case::LowerCase lower;
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(lower(rows[i].name), i);
  // Sorts lower-cased names with their indices, the root disk ahead of the rest and equal names in
  // df's order. The comparison looks up rows, so the rows may be moved out only after the sort has
  // finished.
  std::ranges::stable_sort(keys, [&](const auto& a, const auto& b) {
    const bool root_a = rows[a.second].mount == "/";
    const bool root_b = rows[b.second].mount == "/";
    if (root_a != root_b) return root_a;
    return a.first < b.first;
  });
  std::vector<Disk> sorted;
  for (const auto& key : keys) sorted.push_back(std::move(rows[key.second]));
  return sorted;
}

// Runs a program and waits for it, so it belongs on the thread made below and not in the drawing
// code. An empty list stands for a failed run.
std::vector<Disk> read_disks() {
  const auto output = run_df();
  if (!output) return {};
  return parse_disks(windows::path_text(std::filesystem::path(*output)), system_name());
}

// Decides whether the list is old enough to be read again: at once if no reading was started,
// otherwise more than four seconds after the last one started. A time before that start counts as
// no time elapsed.
bool reading_due(const DiskWatch& watch, DiskWatch::Clock::time_point now) {
  if (!watch.started) return true;
  const auto elapsed = now < *watch.started ? DiskWatch::Clock::duration::zero() : now - *watch.started;
  return std::chrono::duration<float>(elapsed).count() > 4.0F;
}

// The detached thread owns a share of the watch, so the window may go away while df is still
// running. False means that the system could not make a thread.
bool start_reading_thread(std::shared_ptr<DiskWatch> watch) {
  try {
    std::thread([watch = std::move(watch)] {
      std::vector<Disk> rows = read_disks();
      // Taken after the slow reading, so the drawing thread is not held up. The list and the
      // running flag change under one lock, and a caller sees both or neither.
      const std::lock_guard held(watch->lock);
      watch->disks = std::move(rows);
      watch->running = false;
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Called while drawing: starts a reading when one is due and returns at once with the last known
// list. That list stays on show during a new reading; before the first result it has no value.
std::optional<std::vector<Disk>> watched_disks(const std::shared_ptr<DiskWatch>& watch, StartReading start,
                                               DiskWatch::Clock::time_point now) {
  std::unique_lock held(watch->lock);
  if (!watch->running && reading_due(*watch, now)) {
    // Both fields are set before the lock is let go, so another call in between sees a reading
    // under way and does not start a second one.
    watch->running = true;
    watch->started = now;
    // The reader takes the same lock, which is not recursive. Starting it with the lock held would
    // deadlock if the given function did its work on this thread.
    held.unlock();
    const bool started = start(watch);
    held.lock();
    if (!started) {
      // No thread could be made: say that no disk could be read and try again later.
      watch->running = false;
      watch->disks = std::vector<Disk>{};
    }
  }
  return watch->disks;
}

}  // namespace davud_ui::panels::studio_windows
