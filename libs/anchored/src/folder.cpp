#include "davud/anchored/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "davud/anchored/trusted_path.h"
#include "path_walk.h"

namespace davud_anchored {

namespace {

// A folder the program makes for itself must be the user's own: a folder (or
// a link under its name) that another user put there first is never used.
std::expected<void, std::string> owned(const struct stat& info, const std::filesystem::path& shown,
                                       std::string_view what) {
  if (info.st_uid == ::geteuid()) return {};
  return std::unexpected("write refused: " + shown.string() + " is " + std::string(what) + " of another user (uid " +
                         std::to_string(info.st_uid) + ")");
}

}  // namespace

Folder::Folder(int fd, std::filesystem::path shown, Judge judge)
    : fd_(std::make_shared<const Descriptor>(fd)), shown_(std::move(shown)), judge_(std::move(judge)) {}

std::expected<void, std::string> plain_name(std::string_view name, const std::filesystem::path& shown) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected((shown / std::string(name)).string() + ": not a plain file name");
  }
  return {};
}

std::expected<Folder, std::string> Folder::open(const std::filesystem::path& path, Missing missing, Judge judge,
                                                std::filesystem::path shown) {
  auto fd = walk::open_folder(path, missing);
  if (!fd) return std::unexpected(std::move(fd.error()));
  Folder folder(*fd, shown.empty() ? path : std::move(shown), std::move(judge));
  // The folder itself is judged where it really is: a path checked by name
  // may have changed under it before the open.
  if (folder.judge_) {
    auto real = folder.real();
    if (!real) return std::unexpected(std::move(real.error()));
    if (auto allowed = folder.judge_(*real); !allowed) return std::unexpected(std::move(allowed.error()));
  }
  return folder;
}

std::expected<Folder, std::string> Folder::sub(std::string_view name, Missing missing, Owner owner, mode_t mode,
                                               bool exclusive) const {
  if (auto plain = plain_name(name, shown_); !plain) return std::unexpected(std::move(plain.error()));
  const std::string entry(name);
  const std::filesystem::path shown = shown_ / entry;
  if (missing == Missing::Make) {
    if (::mkdirat(fd(), entry.c_str(), mode) != 0 && (errno != EEXIST || exclusive)) {
      return std::unexpected(shown.string() + ": " + walk::system_text(errno));
    }
  }
  struct stat named {};
  if (::fstatat(fd(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(shown.string() + ": " + walk::system_text(errno));
  }
  if (S_ISLNK(named.st_mode)) {
    // Only the user's own link is followed; where it leads is judged below.
    if (owner != Owner::Anyone) {
      if (auto mine = owned(named, shown, "a link"); !mine) return std::unexpected(mine.error());
    } else {
      return std::unexpected(walk::link_refusal(shown));
    }
  }
  // The user's own link is followed one link at a time, as a path the user
  // names is: another user's link on the way to where it leads is refused,
  // and the place reached is opened without following any link.
  int opened = -1;
  if (S_ISLNK(named.st_mode)) {
    auto here = real();
    if (!here) return std::unexpected(std::move(here.error()));
    auto leads = trusted_real_path(*here / entry);
    if (!leads) {
      if (!leads.error().refusal.empty()) return std::unexpected(std::move(leads.error().refusal));
      return std::unexpected(shown.string() + ": " + walk::system_text(leads.error().error));
    }
    auto reached = walk::open_folder(*leads, Missing::Refuse);
    if (!reached) return std::unexpected(std::move(reached.error()));
    opened = *reached;
  } else {
    opened = ::openat(fd(), entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (opened < 0) {
    if (errno == ENOTDIR && !S_ISDIR(named.st_mode) && !S_ISLNK(named.st_mode)) {
      return std::unexpected(shown.string() + ": " + walk::system_text(ENOTDIR));
    }
    if (errno == ENOTDIR || errno == ELOOP) return std::unexpected(walk::link_refusal(shown));
    return std::unexpected(shown.string() + ": " + walk::system_text(errno));
  }
  Folder folder(opened, shown, judge_);
  if (owner == Owner::User || (owner == Owner::UserWhereShared && shared())) {
    struct stat info {};
    if (::fstat(opened, &info) != 0) return std::unexpected(shown.string() + ": " + walk::system_text(errno));
    if (auto mine = owned(info, shown, "a folder"); !mine) return std::unexpected(mine.error());
  }
  if (judge_) {
    auto real = folder.real();
    if (!real) return std::unexpected(std::move(real.error()));
    if (auto allowed = judge_(*real); !allowed) return std::unexpected(std::move(allowed.error()));
  }
  return folder;
}

std::expected<std::filesystem::path, std::string> Folder::real() const {
  const std::string link = "/proc/self/fd/" + std::to_string(fd());
  std::array<char, 4097> buffer{};
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1 || buffer[0] != '/') {
    return std::unexpected("write refused: cannot tell where " + shown_.string() + " really is");
  }
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::expected<void, std::string> Folder::may_write(std::string_view name) const {
  if (auto plain = plain_name(name, shown_); !plain) return plain;
  if (!judge_) return {};
  auto real = this->real();
  if (!real) return std::unexpected(std::move(real.error()));
  return judge_(*real / std::string(name));
}

bool Folder::shared() const {
  struct stat info {};
  if (::fstat(fd(), &info) != 0) return true;  // unknown: treated as the stricter case
  const bool others_write = (info.st_mode & S_IWOTH) != 0;
  const bool sticky_for_more = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return others_write || sticky_for_more;
}

void Folder::sync() const {
  const int fd = ::openat(this->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace davud_anchored
