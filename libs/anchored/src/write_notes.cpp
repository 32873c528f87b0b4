#include "davud/anchored/write_notes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

#include "davud/anchored/listing.h"

namespace davud_anchored {

namespace {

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

// A note is a run of fields, each ended by a NUL (a folder's name may hold
// any other byte), making records: "F" and a folder's real path, whose
// orphaned temporaries go; "U", a folder's real path, a file's name there and
// its identity, then a folder's real path, a name there and the identity of
// the file that name must hold for the first file to stay. A field or record
// cut short (the writer died adding it) ends the note.
constexpr std::string_view kFolder = "F";
constexpr std::string_view kUntil = "U";

void add_field(std::string& text, std::string_view field) { text.append(field).push_back('\0'); }

std::string identity(const struct stat& info) {
  return std::to_string(static_cast<unsigned long long>(info.st_dev)) + " " +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::vector<std::string> fields_in(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > (1U << 20)) return {};  // no note of ours is that long
  }
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::optional<Folder> open_real(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  auto folder = Folder::open(path, Missing::Refuse);
  if (!folder) return std::nullopt;
  return std::move(*folder);
}

bool holds(const Folder& folder, const std::string& name, const std::string& wanted) {
  struct stat info {};
  return ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && identity(info) == wanted;
}

// Carries out a dead writer's note.
void carry_out(const std::vector<std::string>& fields) {
  for (std::size_t at = 0; at < fields.size();) {
    if (fields[at] == kFolder && at + 1 < fields.size()) {
      if (auto folder = open_real(fields[at + 1])) folder->remove_orphaned_temporaries();
      at += 2;
    } else if (fields[at] == kUntil && at + 6 < fields.size()) {
      const auto folder = open_real(fields[at + 1]);
      const auto in = open_real(fields[at + 4]);
      const std::string& name = fields[at + 2];
      // The file is still the one made, and the rename that would have
      // given it a meaning never happened: it goes.
      if (folder && in && plain_name(name, folder->shown()) && holds(*folder, name, fields[at + 3]) &&
          !holds(*in, fields[at + 5], fields[at + 6])) {
        ::unlinkat(folder->fd(), name.c_str(), 0);
      }
      at += 7;
    } else {
      break;
    }
  }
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
  carry_out(fields_in(fd));
  struct stat named {};
  if (::fstatat(notes.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
      named.st_dev == opened.st_dev) {
    ::unlinkat(notes.fd(), name.c_str(), 0);
  }
  ::close(fd);
}

}  // namespace

void keep_write_notes_in(std::optional<Folder> folder) {
  auto& notes = process_notes();
  const std::scoped_lock hold(notes.lock);
  notes.folder = std::move(folder);
}

WriteNote::WriteNote(const std::vector<const Folder*>& folders) {
  auto notes = notes_folder();
  if (!notes) return;
  std::string text;
  for (const Folder* folder : folders) {
    if (folder == nullptr) continue;
    auto real = folder->real();
    if (!real) continue;
    add_field(text, kFolder);
    add_field(text, real->string());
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
  std::string name = note_name();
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

bool WriteNote::until_renamed(const Folder& folder, const std::vector<std::pair<std::string, int>>& files,
                              const Folder& in, std::string_view target, int pending) {
  if (!lock_) return false;
  auto at = folder.real();
  auto sentinel_at = in.real();
  struct stat sentinel {};
  if (!at || !sentinel_at || ::fstat(pending, &sentinel) != 0) return false;
  std::string text;
  for (const auto& [name, fd] : files) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return false;
    add_field(text, kUntil);
    add_field(text, at->string());
    add_field(text, name);
    add_field(text, identity(file));
    add_field(text, sentinel_at->string());
    add_field(text, target);
    add_field(text, identity(sentinel));
  }
  // Added at the end, in one piece where it can be: a record cut short by a
  // kill ends the note there.
  return !write_all(lock_.get(), text);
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
  auto notes = notes_folder();
  if (!notes) return;
  const auto entries = list_folder(notes->fd());
  if (!entries) return;
  for (const Listed& entry : *entries) {
    // Hidden names are notes still being written (or their orphans, which
    // the sweep of the program's own folders removes).
    if (entry.name.starts_with(".") || !entry.name.ends_with(".note")) continue;
    sweep_note(*notes, entry.name);
  }
}

}  // namespace davud_anchored
