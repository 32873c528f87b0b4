#include "davud/anchored/trusted_path.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace davud_anchored {

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMostLinks = 40;

// A name still to walk; `last` marks the last name of the path as given.
struct Pending {
  std::string name;
  bool last = false;
};

// The names of `text` from its last to its first, so that the next one to
// walk is at the back; empty and "." names dropped.
void push_names(std::vector<Pending>& pending, const std::string& text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string::npos) slash = text.size();
    std::string name = text.substr(at, slash - at);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    at = slash + 1;
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it) pending.push_back(Pending{std::move(*it), false});
}

bool trusted_owner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

}  // namespace

std::string foreign_link_refusal(const std::filesystem::path& link, unsigned long uid) {
  return "write refused: " + link.string() + " is a link of another user (uid " + std::to_string(uid) + ")";
}

std::expected<std::filesystem::path, PathFault> trusted_real_path(const std::filesystem::path& path, LastName last) {
  if (!path.is_absolute()) return std::unexpected(PathFault{EINVAL, {}});
  std::vector<Pending> pending;
  push_names(pending, path.string());
  if (!pending.empty()) pending.front().last = true;
  std::filesystem::path reached("/");
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back().name);
    const bool given_last = pending.back().last;
    pending.pop_back();
    if (name == "..") {
      reached = reached.parent_path();
      continue;
    }
    const std::filesystem::path next = reached / name;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) return std::unexpected(PathFault{errno, {}});
    if (!S_ISLNK(info.st_mode)) {
      if (!pending.empty() && !S_ISDIR(info.st_mode)) return std::unexpected(PathFault{ENOTDIR, {}});
      reached = next;
      continue;
    }
    const bool any_owner = given_last && last == LastName::AnyOwner;
    if (!any_owner && !trusted_owner(info.st_uid)) {
      return std::unexpected(PathFault{EPERM, foreign_link_refusal(next, info.st_uid)});
    }
    if (++links > kMostLinks) return std::unexpected(PathFault{ELOOP, {}});
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length < 0) return std::unexpected(PathFault{errno, {}});
    if (static_cast<std::size_t>(length) >= target.size()) return std::unexpected(PathFault{ENAMETOOLONG, {}});
    target.resize(static_cast<std::size_t>(length));
    if (target.starts_with('/')) reached = "/";
    push_names(pending, target);
  }
  return reached;
}

}  // namespace davud_anchored
