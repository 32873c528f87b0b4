#include "davud/audio-io/decoded_cache_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "davud/anchored/listing.h"
#include "davud/anchored/own_folder.h"

namespace davud_audio_io::decoded_cache {
namespace {

constexpr mode_t kPrivateFolder = 0700;

std::string folder_sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Closes the opened folder to everyone but the user where it is open to
// others (an older version, or a umask of 000, made it so).
std::expected<void, std::string> close_to_others(const davud_anchored::Folder& folder) {
  const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(folder.shown().string() + ": " + folder_sys_text(errno));
  struct stat info {};
  int err = ::fstat(fd, &info) == 0 ? 0 : errno;
  if (err == 0 && (info.st_mode & 07777) != kPrivateFolder && ::fchmod(fd, kPrivateFolder) != 0) err = errno;
  ::close(fd);
  if (err != 0) return std::unexpected(folder.shown().string() + ": " + folder_sys_text(err));
  return {};
}

// A cache found in the folder: its file, or a float WAV read in place and
// its index ("<name>.wav" and "<name>.pcm"), which go together.
struct Entry {
  std::vector<std::string> names;  // the index (or the cache) first
  timespec used{};  // its last use: the index's, as mapping it marks it
  std::uint64_t bytes = 0;  // the disk space it takes
};

// The name an entry goes by: a file's name without ".pcm" or ".wav", or none for another file.
std::optional<std::string_view> entry_stem(std::string_view name) {
  if (name.starts_with(".") || !(name.ends_with(".pcm") || name.ends_with(".wav"))) return std::nullopt;
  return name.substr(0, name.size() - 4);
}

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Whether `name` is audio rendered by a process that has ended: such a file
// loses its name as soon as its process has mapped it, so one that still has
// a name was left by a process killed in between ("rendered-<pid>-<n>.pcm").
bool rendered_by_gone_process(std::string_view name) {
  constexpr std::string_view kPrefix = "rendered-";
  if (!name.starts_with(kPrefix) || !name.ends_with(".pcm")) return false;
  name.remove_prefix(kPrefix.size());
  int pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0 || end == name.data() || *end != '-') return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes `name` when it is still the file that was listed and no process
// holds it (a mapping holds a shared lock on its file as long as it lives).
// False when it is in use or already gone.
bool remove_unused(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  struct stat named {};
  bool removed = false;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
    removed = ::unlinkat(folder, name.c_str(), 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

std::expected<davud_anchored::Folder, std::string> private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  if (!path.has_filename()) path = path.parent_path();
  auto upper = davud_anchored::own_folder(path.parent_path(), 1, davud_anchored::Missing::Make,
                                          davud_anchored::Owner::User, kPrivateFolder);
  if (!upper) return std::unexpected(std::move(upper.error()));
  if (auto closed = close_to_others(*upper); !closed) return std::unexpected(std::move(closed.error()));
  auto inner = upper->sub(path.filename().string(), davud_anchored::Missing::Make, davud_anchored::Owner::User,
                          kPrivateFolder);
  if (!inner) return std::unexpected(std::move(inner.error()));
  if (auto closed = close_to_others(*inner); !closed) return std::unexpected(std::move(closed.error()));
  return inner;
}

std::uint64_t default_limit(const std::filesystem::path& folder) {
  constexpr std::uint64_t kUnknownDisk = std::uint64_t{10} << 30;
  std::error_code error;
  std::filesystem::path at = std::filesystem::absolute(folder, error);
  if (error) return kUnknownDisk;
  // The nearest folder that exists lies on the disk the cache folder will.
  for (;;) {
    struct statvfs disk {};
    if (::statvfs(at.c_str(), &disk) == 0) return std::uint64_t{disk.f_blocks} * disk.f_frsize / 10;
    if (!at.has_relative_path()) return kUnknownDisk;
    at = at.parent_path();
  }
}

std::expected<Tidied, std::string> tidy(const std::filesystem::path& folder, std::uint64_t limit) {
  auto opened = private_folder(folder);
  if (!opened) return std::unexpected(std::move(opened.error()));
  opened->remove_orphaned_temporaries();
  Tidied tidied;
  std::map<std::string, Entry, std::less<>> by_stem;
  auto listed = davud_anchored::list_folder(opened->fd());
  if (!listed) {
    return std::unexpected(opened->shown().string() + ": " + folder_sys_text(listed.error().value()));
  }
  for (const davud_anchored::Listed& found : *listed) {
    const std::string_view name = found.name;
    const auto stem = entry_stem(name);
    if (!stem) continue;
    struct stat info {};
    if (::fstatat(opened->fd(), found.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;  // not a cache of the user's: never used, never counted
    }
    Entry& entry = by_stem[std::string(*stem)];
    const bool index = name.ends_with(".pcm");
    if (index || entry.names.empty()) entry.used = info.st_atim;
    entry.names.insert(index ? entry.names.begin() : entry.names.end(), found.name);
    entry.bytes += std::uint64_t(info.st_blocks) * 512;
  }
  // An entry goes whole or not at all: its first file (the index, which is
  // mapped as long as its WAV is) only when no one holds it.
  const auto remove_entry = [&](const Entry& entry) {
    if (!remove_unused(opened->fd(), entry.names.front())) return false;
    for (std::size_t i = 1; i < entry.names.size(); ++i) (void)remove_unused(opened->fd(), entry.names[i]);
    return true;
  };
  std::vector<Entry> kept;
  for (auto& [_, entry] : by_stem) {
    if (entry.names.size() == 1 && rendered_by_gone_process(entry.names.front()) && remove_entry(entry)) {
      ++tidied.removed;
      tidied.removed_bytes += entry.bytes;
    } else {
      tidied.kept_bytes += entry.bytes;
      kept.push_back(std::move(entry));
    }
  }
  std::ranges::sort(kept, [](const Entry& a, const Entry& b) { return earlier(a.used, b.used); });
  for (const Entry& entry : kept) {
    if (tidied.kept_bytes <= limit) break;
    if (!remove_entry(entry)) continue;
    tidied.removed += entry.names.size();
    tidied.removed_bytes += entry.bytes;
    tidied.kept_bytes -= entry.bytes;
  }
  return tidied;
}

}  // namespace davud_audio_io::decoded_cache
