#include "davud/anchored/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "path_walk.h"

namespace davud_anchored {

std::expected<PrivateFolder, std::string> PrivateFolder::make(const std::filesystem::path& parent,
                                                              std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(parent, error);
  if (error) return std::unexpected(parent.string() + ": " + error.message());
  auto above = Folder::open(real, Missing::Refuse);
  if (!above) return std::unexpected(std::move(above.error()));
  std::string pattern = (real / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(parent.string() + ": " + walk::system_text(errno));
  const std::string name = std::filesystem::path(pattern).filename().string();
  // Made by this process a moment ago in a place where no one else may move
  // or remove it (a sticky folder), or in one of the user's own: opened by
  // its name all the same without following a link, and checked once open.
  auto self = above->sub(name, Missing::Refuse, Owner::User);
  if (!self) {
    ::unlinkat(above->fd(), name.c_str(), AT_REMOVEDIR);
    return std::unexpected(std::move(self.error()));
  }
  struct stat info {};
  if (::fstat(self->fd(), &info) != 0 || (info.st_mode & 077) != 0) {
    above->remove_folder(name, *self);
    return std::unexpected("write refused: " + self->shown().string() + " is not the user's alone");
  }
  return PrivateFolder(std::move(*above), std::move(*self), name);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : parent_(std::exchange(other.parent_, std::nullopt)), self_(std::exchange(other.self_, std::nullopt)),
      name_(std::move(other.name_)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    remove();
    parent_ = std::exchange(other.parent_, std::nullopt);
    self_ = std::exchange(other.self_, std::nullopt);
    name_ = std::move(other.name_);
  }
  return *this;
}

PrivateFolder::~PrivateFolder() { remove(); }

void PrivateFolder::remove() noexcept {
  if (parent_ && self_) parent_->remove_folder(name_, *self_);
  parent_.reset();
  self_.reset();
}

}  // namespace davud_anchored
