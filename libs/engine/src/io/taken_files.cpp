#include "davud/engine/io/taken_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "davud/engine/io/bounce_notes.h"
#include "davud/plugin_guard/own_descriptors.h"

namespace davud_engine::io::taken_files {

namespace {

thread_local Watch* current_taken_watch = nullptr;

}  // namespace

Watch::Watch() noexcept : since_(davud_plugin_guard::takings_in_calls()), outer_(current_taken_watch) {
  current_taken_watch = this;
}

Watch::~Watch() { current_taken_watch = outer_; }

void Watch::add(int fd) noexcept {
  const int saved = errno;
  struct stat file{};
  const bool known = fd >= 0 && ::fstat(fd, &file) == 0;
  errno = saved;
  if (!known) return;
  try {
    entries_.push_back({fd, file.st_dev, file.st_ino});
  } catch (const std::bad_alloc&) {
    // Unwatched: a failure it causes is told without the plug-in's name.
  }
}

void Watch::add_file(const std::filesystem::path& file) noexcept {
  const int saved = errno;
  struct stat facts{};
  const bool known = ::stat(file.c_str(), &facts) == 0;
  errno = saved;
  if (!known) return;
  try {
    entries_.push_back({-1, facts.st_dev, facts.st_ino});
  } catch (const std::bad_alloc&) {
  }
}

void Watch::add_folders_to(const std::filesystem::path& folder_to) noexcept {
  try {
    for (std::filesystem::path folder = std::filesystem::absolute(folder_to);; folder = folder.parent_path()) {
      add_file(folder);
      if (folder == folder.parent_path() || folder.empty()) break;
    }
  } catch (...) {
    // Unwatched: the failure is told without the plug-in's name.
  }
}

std::uint32_t Watch::taker() const noexcept {
  if (davud_plugin_guard::takings_in_calls() <= since_) return 0;
  for (const Entry& entry : entries_) {
    if (entry.fd < 0) {
      if (const std::uint32_t name = davud_plugin_guard::taken_file_by(entry.device, entry.inode, since_)) return name;
      continue;
    }
    if (const std::uint32_t name = davud_plugin_guard::taken_by(entry.fd, entry.device, entry.inode, since_)) return name;
    // Taken once as it was, then again as what was put in its place: the
    // number's last taking names another file, the list of taken files
    // still names this one. The number alone says nothing: once the
    // program has closed the file itself, a plug-in may open and close a
    // file of its own under the same number.
    if (const std::uint32_t name = davud_plugin_guard::taken_file_by(entry.device, entry.inode, since_)) return name;
  }
  return 0;
}

std::string Watch::note(std::string_view doing) const { return taken_note(taker(), doing); }

void watched(int fd) noexcept {
  if (current_taken_watch != nullptr) current_taken_watch->add(fd);
}

}  // namespace davud_engine::io::taken_files
