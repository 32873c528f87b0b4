#include "davud/anchored/write_notes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

namespace davud_anchored {

namespace write_notes_detail {

// Where this process keeps its notes; shared by every writer's thread.
struct NotesFolder {
  std::mutex lock;
  std::optional<Folder> folder;
};

NotesFolder& process_notes() {
  static NotesFolder notes;
  return notes;
}

std::optional<Folder> notes_folder() {
  NotesFolder& notes = process_notes();
  const std::scoped_lock hold(notes.lock);
  return notes.folder;
}

// A note's name: the process and a random number, so that two writers of
// one process never share one.
std::string note_name() {
  std::random_device entropy;
  char name[64];
  std::snprintf(name, sizeof name, "%ld-%08x%08x.note", static_cast<long>(::getpid()), entropy(), entropy());
  return name;
}

// The folders a note names: their real paths, each ended by a NUL (a folder's
// name may hold any other byte).
std::vector<std::filesystem::path> folders_in(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > (1U << 20)) return {};  // no note of ours is that long
  }
  std::vector<std::filesystem::path> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string::npos) break;  // cut short: the rest is not whole
    if (end > at && text[at] == '/') out.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Sweeps what the note `name` names when its writer is gone, then removes it.
void sweep_note(const Folder& notes, const std::string& name) {
  const int fd = ::openat(notes.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // a writer at work (or nothing of ours)
    return;
  }
  for (const auto& folder : folders_in(fd)) {
    if (auto open = Folder::open(folder, Missing::Refuse)) open->remove_orphaned_temporaries();
  }
  struct stat named {};
  if (::fstatat(notes.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
      named.st_dev == opened.st_dev) {
    ::unlinkat(notes.fd(), name.c_str(), 0);
  }
  ::close(fd);
}

}  // namespace write_notes_detail

void keep_write_notes_in(std::optional<Folder> folder) {
  auto& notes = write_notes_detail::process_notes();
  const std::scoped_lock hold(notes.lock);
  notes.folder = std::move(folder);
}

WriteNote::WriteNote(const std::vector<const Folder*>& folders) {
  auto notes = write_notes_detail::notes_folder();
  if (!notes) return;
  std::string text;
  for (const Folder* folder : folders) {
    if (folder == nullptr) continue;
    auto real = folder->real();
    if (!real) continue;
    text.append(real->string()).push_back('\0');
  }
  if (text.empty()) return;
  // Written whole under a hidden temporary name (the form of the folder
  // writer's own, so one a killed writer left is swept with them) and locked
  // before it takes its own name: a sweep never reads a note in part, nor
  // takes a live one for dead. Notes are not forced to disk: they outlive a
  // killed process, which is all they are for.
  std::random_device entropy;
  char hidden_suffix[32];
  std::snprintf(hidden_suffix, sizeof hidden_suffix, ".%08x%08x.part", entropy(), entropy());
  std::string name = write_notes_detail::note_name();
  const std::string hidden = "." + name + hidden_suffix;
  Descriptor lock(::openat(notes->fd(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 || write_all(lock.get(), text) ||
      ::renameat(notes->fd(), hidden.c_str(), notes->fd(), name.c_str()) != 0) {
    ::unlinkat(notes->fd(), hidden.c_str(), 0);
    return;
  }
  notes_ = std::move(notes);
  name_ = std::move(name);
  lock_ = std::move(lock);
}

WriteNote& WriteNote::operator=(WriteNote&& other) noexcept {
  if (this != &other) {
    remove();
    notes_ = std::move(other.notes_);
    name_ = std::move(other.name_);
    lock_ = std::move(other.lock_);
  }
  return *this;
}

WriteNote::~WriteNote() { remove(); }

void WriteNote::remove() noexcept {
  if (!lock_ || !notes_) return;
  // Only the note made here goes, never what took its name since.
  struct stat mine {};
  struct stat named {};
  if (::fstat(lock_.get(), &mine) == 0 &&
      ::fstatat(notes_->fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == mine.st_ino &&
      named.st_dev == mine.st_dev) {
    ::unlinkat(notes_->fd(), name_.c_str(), 0);
  }
  lock_.reset();
  notes_.reset();
}

void sweep_noted_writes() {
  auto notes = write_notes_detail::notes_folder();
  if (!notes) return;
  const int listing = ::openat(notes->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Hidden names are notes still being written (or their orphans, which
    // the sweep of the program's own folders removes).
    if (!name.starts_with(".") && name.ends_with(".note")) names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) write_notes_detail::sweep_note(*notes, name);
}

}  // namespace davud_anchored
