#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "davud/anchored/folder.h"
#include "davud/anchored/listing.h"

namespace davud_anchored {

namespace {

// Folders nested deeper than this are left: nothing the program makes for
// itself goes near it, and a tree built to be deep cannot exhaust the stack.
constexpr int kDeepestFolder = 32;

bool same_folder(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void empty_at(int folder, int depth);

// Removes the entry `name` of `folder` by its name: a file or a link as it
// is, a folder (opened without following a link) with what it holds.
void remove_entry(int folder, const char* name, int depth) {
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(info.st_mode)) {
    ::unlinkat(folder, name, 0);  // a folder put under the name meanwhile is refused (EISDIR)
    return;
  }
  if (depth >= kDeepestFolder) return;
  // A link put under the name since is refused here, and by the removal below.
  const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return;
  empty_at(sub, depth + 1);
  ::close(sub);
  ::unlinkat(folder, name, AT_REMOVEDIR);
}

void empty_at(int folder, int depth) {
  const auto entries = list_folder(folder);
  if (!entries) return;
  for (const Listed& entry : *entries) remove_entry(folder, entry.name.c_str(), depth);
}

}  // namespace

void Folder::empty() const { empty_at(fd(), 0); }

void Folder::remove(std::string_view name) const {
  if (!plain_name(name, shown_)) return;
  remove_entry(fd(), std::string(name).c_str(), 0);
}

bool Folder::remove_folder(std::string_view name, const Folder& folder) const {
  if (!plain_name(name, shown_)) return false;
  const std::string entry(name);
  folder.empty();
  struct stat named {};
  struct stat held {};
  if (::fstat(folder.fd(), &held) != 0 || ::fstatat(fd(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  if (!S_ISDIR(named.st_mode) || !same_folder(named, held)) return false;
  return ::unlinkat(fd(), entry.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace davud_anchored
