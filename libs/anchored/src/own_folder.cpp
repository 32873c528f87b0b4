#include "davud/anchored/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "davud/anchored/trusted_path.h"

namespace davud_anchored {

namespace {

// `path` with the links of its parts resolved, each one only when the user
// or the system made it; parts that do not exist yet are kept as they are.
std::expected<std::filesystem::path, std::string> trusted_real(const std::filesystem::path& path) {
  std::filesystem::path resolved = path.root_path();
  bool missing = false;
  for (const auto& part : path.relative_path()) {
    const std::filesystem::path next = resolved / part;
    struct stat info {};
    if (missing || ::lstat(next.c_str(), &info) != 0) {
      missing = true;
      resolved = next;
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      resolved = next;
      continue;
    }
    // The link, and every link on the way to where it leads, must be the
    // user's or the system's.
    auto real = trusted_real_path(next);
    if (!real) {
      if (!real.error().refusal.empty()) return std::unexpected(std::move(real.error().refusal));
      return std::unexpected(next.string() + ": " + std::error_code(real.error().error, std::generic_category()).message());
    }
    resolved = std::move(*real);
  }
  return resolved;
}

}  // namespace

std::expected<Folder, std::string> own_folder(const std::filesystem::path& path, std::size_t own, Missing missing,
                                              Owner owner, mode_t mode) {
  std::error_code error;
  std::filesystem::path upper = std::filesystem::absolute(path, error).lexically_normal();
  if (error) return std::unexpected(path.string() + ": " + error.message());
  if (!upper.has_filename()) upper = upper.parent_path();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::max<std::size_t>(own, 1); ++i) {
    const std::string name = upper.filename().string();
    if (auto plain = plain_name(name, upper.parent_path()); !plain) return std::unexpected(std::move(plain.error()));
    names.insert(names.begin(), name);
    upper = upper.parent_path();
  }
  auto above = trusted_real(upper);
  if (!above) return std::unexpected(std::move(above.error()));
  auto folder = Folder::open(*above, missing, {}, upper);
  if (!folder) return std::unexpected(std::move(folder.error()));
  for (const std::string& name : names) {
    auto inner = folder->sub(name, missing, owner, mode);
    if (!inner) return std::unexpected(std::move(inner.error()));
    folder = std::move(inner);
  }
  return folder;
}

bool is_refusal(std::string_view error) { return error.starts_with("write refused: "); }

}  // namespace davud_anchored
