/*
 * Lists an open folder's entries through a second descriptor, leaving the caller's handle open and
 * its read position unmoved.
 */
#include "davud/anchored/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace davud_anchored {

std::expected<std::vector<Listed>, std::error_code> list_folder(int folder) {
  // An O_PATH handle cannot be read, and a dup would share its offset.
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(listing);
    return std::unexpected(std::error_code(error, std::generic_category()));
  }
  std::vector<Listed> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Some file systems report DT_UNKNOWN, so true means only "perhaps a folder".
    entries.push_back({std::string(name), entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN});
  }
  ::closedir(dir);
  return entries;
}

}  // namespace davud_anchored
