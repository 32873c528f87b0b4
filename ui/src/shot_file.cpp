/*
 * Writes a picture to a path in two steps. ShotFile::open checks and resolves the path and opens
 * its parent folder; write then works by name inside that open folder, so the path is not walked
 * again. Both report errors with text, and write returns nullopt on success.
 */
#include "davud/ui/shot_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "davud/engine/file_access.h"
#include "davud/engine/io/target_folder.h"

namespace davud_ui::control {

namespace {

std::string failure(const std::string& shown, int error) { return fmt::format("{}: {}", shown, std::strerror(error)); }

}  // namespace

std::expected<ShotFile, std::string> ShotFile::open(const std::string& path) {
  namespace access = davud_engine::file_access;
  if (auto allowed = access::check_write(path); !allowed) return std::unexpected(allowed.error().message);
  auto resolved = access::resolve(path, access::LinkOwners::UserOrSystemAboveName);
  if (!resolved) return std::unexpected(resolved.error().message);
  const std::string name = resolved->filename().string();
  // A resolved path that ends in a slash has an empty filename. It names a folder, so the error is
  // the one for a directory.
  if (name.empty() || name == "." || name == "..") return std::unexpected(failure(path, EISDIR));
  auto folder = davud_engine::io::open_folder(resolved->parent_path(), davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(folder.error().display());
  return ShotFile(std::move(*folder), name, path);
}

ShotFile::ShotFile(davud_anchored::Folder folder, std::string name, std::string shown)
    : folder_(std::move(folder)), name_(std::move(name)), shown_(std::move(shown)) {}

std::optional<std::string> ShotFile::write(std::span<const std::uint8_t> bytes) const {
  // A picture replaces a file or a link, never a device, a pipe or a folder.
  struct stat present{};
  // AT_SYMLINK_NOFOLLOW makes the test see a link itself and not its target. If nothing has that
  // name yet, fstatat fails and the write goes ahead.
  if (::fstatat(folder_.fd(), name_.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(present.st_mode) &&
      !S_ISLNK(present.st_mode))
    return S_ISDIR(present.st_mode) ? failure(shown_, EISDIR) : shown_ + ": not a regular file";
  auto written = folder_.write(name_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) return std::move(written.error());
  return std::nullopt;
}

}  // namespace davud_ui::control
