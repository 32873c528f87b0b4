/*
 * Marks each plug-in call in progress with a small file on disk, so that a process that dies
 * during the call leaves the plug-in's id behind for a later start to block. watch() writes that
 * file, named after the process id and a counter, and the Watch it returns removes it when
 * finished. A held flock on the process's own lock file tells a live instance's files from
 * leftovers. start() sweeps the leftovers into the blocked list and then takes that lock; until it
 * has it, watch() hands out empty watches. mutex_ guards the blocked list, the folder and the
 * revision.
 */
#include "davud/mix/guardian.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace davud_mix::guardian {

namespace guardian_detail {

namespace fs = std::filesystem;

// Watch files hold two short lines; anything much larger is not one.
constexpr std::uintmax_t kMaxWatchFileBytes = 64 * 1024;

bool valid_utf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a text cut off in the middle of a
    // character is refused before s[i + k] could read past its end.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
      cp = (cp << 6) | (d & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 decodes to 0, below the 0x80 that two bytes must reach),
    // surrogates and values past the Unicode range.
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string_view trim(std::string_view s) noexcept {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Line `index` (0-based) of a text; lines end at "\n" with a "\r" before it
// dropped; a missing line is empty.
std::string_view line_of(std::string_view text, std::size_t index) noexcept {
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {};
    text.remove_prefix(nl + 1);
  }
  std::string_view line = text.substr(0, text.find('\n'));
  if (text.find('\n') != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::string> read_text(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  // The size is tested before anything is read, so a huge file never gets loaded.
  if (ec || size > kMaxWatchFileBytes || !fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !valid_utf8(text)) return std::nullopt;
  return text;
}

// Returns at once instead of waiting. An flock belongs to the open file description, so the kernel
// drops it when the process dies, however it dies.
bool try_lock(int fd) noexcept { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The owner of a pid text is gone only when that is certain: its lock file is
// missing, or we could take the lock ourselves. A lock file we cannot open or
// test (no permission, no descriptors left) says nothing, and treating its
// owner as dead would set a live instance's plug-ins aside.
bool owner_gone(const fs::path& folder, std::string_view pid) {
  const fs::path lock = folder / (std::string(pid) + ".lock");
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // also releases a successful test lock at once
  return gone;
}

std::string own_pid() { return std::to_string(static_cast<long long>(::getpid())); }

}  // namespace guardian_detail

using namespace guardian_detail;

fs::path folder_in(const fs::path& settings_folder) { return settings_folder / kFolderName; }

std::string_view reason_for(std::string_view kind) noexcept {
  return kind == "editor" ? kEditorReason : kLoadReason;
}

// Finishes its own watch before taking over the other's file, and empties the other so that its
// destructor removes nothing. Without the self test, a self-move would delete the file of a call
// still running.
Watch& Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    finish();
    file_ = std::exchange(other.file_, std::nullopt);
  }
  return *this;
}

Watch::~Watch() { finish(); }

void Watch::finish() noexcept {
  if (!file_) return;
  const fs::path file = std::move(*file_);
  file_.reset();
  std::error_code ec;
  fs::remove(file, ec);
}

Guardian::~Guardian() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Returns what this sweep found, even ids already in `saved`; the blocked list gets each id once,
// and a saved entry keeps its reason.
std::vector<BlockedPlugin> Guardian::start(const fs::path& folder, std::vector<BlockedPlugin> saved) {
  std::error_code ec;
  fs::create_directories(folder, ec);

  // Paths are collected first and removed later, so the folder isn't changed by this sweep while
  // it is being iterated.
  std::vector<fs::path> watches;
  std::vector<fs::path> locks;
  {
    fs::directory_iterator it(folder, ec);
    if (!ec) {
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        const std::string ext = p.extension().string();
        if (ext == ".watch") watches.push_back(p);
        if (ext == ".lock") locks.push_back(p);
      }
    }
  }

  std::vector<BlockedPlugin> found;
  for (const fs::path& file : watches) {
    const std::string stem = file.stem().string();
    if (!valid_utf8(stem)) continue;
    // "1234-7" gives the pid "1234"; a stem without a dash is taken whole.
    const std::string_view pid = std::string_view(stem).substr(0, stem.find('-'));
    if (pid.empty()) continue;
    if (!owner_gone(folder, pid)) continue;
    if (const auto text = read_text(file)) {
      const std::string_view kind = trim(line_of(*text, 0));
      const std::string_view id = trim(line_of(*text, 1));
      const bool known = std::ranges::any_of(found, [&](const BlockedPlugin& b) { return b.id == id; });
      if (!id.empty() && id.size() <= kMaxIdBytes && !known) {
        found.push_back({std::string(id), std::string(reason_for(kind))});
      }
    }
    // Goes even when its text was unreadable or its id already known, so a leftover is not counted
    // again at the next start.
    fs::remove(file, ec);
  }
  for (const fs::path& file : locks) {
    const std::string stem = file.stem().string();
    if (stem.empty() || !valid_utf8(stem)) continue;
    if (owner_gone(folder, stem)) fs::remove(file, ec);
  }

  std::lock_guard lock(mutex_);
  blocked_ = std::move(saved);
  for (const BlockedPlugin& b : found) {
    const bool listed = std::ranges::any_of(blocked_, [&](const BlockedPlugin& x) { return x.id == b.id; });
    if (!listed) blocked_.push_back(b);
  }
  // Taken only after the sweep: had this process got the pid of a dead one, holding the lock
  // earlier would make the dead one's watch files look live.
  const fs::path own = folder / (own_pid() + ".lock");
  int fd = ::open(own.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0 && !try_lock(fd)) {
    ::close(fd);
    fd = -1;
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = fd;
  // No lock, no watching: another instance would take watch files without a held lock for
  // leftovers and block their plug-ins.
  folder_ = fd >= 0 ? std::optional<fs::path>(folder) : std::nullopt;
  ++revision_;
  return found;
}

Watch Guardian::watch(bool editor, std::string_view id) {
  std::optional<fs::path> folder;
  {
    std::lock_guard lock(mutex_);
    folder = folder_;
  }
  if (!folder) return {};
  if (id.empty() || id.size() > kMaxIdBytes) return {};
  const std::uint64_t n = next_watch_++;
  fs::path file = *folder / (own_pid() + "-" + std::to_string(n) + ".watch");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return {};
  out << (editor ? "editor" : "load") << '\n' << id << '\n';
  // Closed before the plug-in is called, as text still in the stream's buffer would be lost if the
  // process died. Closing also brings out late write errors, and the partial file is then removed.
  out.close();
  if (!out) {
    std::error_code ec;
    fs::remove(file, ec);
    return {};
  }
  return Watch(std::move(file));
}

std::vector<BlockedPlugin> Guardian::blocked() const {
  std::lock_guard lock(mutex_);
  return blocked_;
}

void Guardian::release(std::string_view id) {
  std::lock_guard lock(mutex_);
  const std::size_t removed = std::erase_if(blocked_, [&](const BlockedPlugin& b) { return b.id == id; });
  // The revision moves only when the list really changed; releasing an unknown id leaves it alone.
  if (removed > 0) ++revision_;
}

bool Guardian::is_blocked(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(blocked_, [&](const BlockedPlugin& b) { return b.id == id; });
}

}  // namespace davud_mix::guardian
