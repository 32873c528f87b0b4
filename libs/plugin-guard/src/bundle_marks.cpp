#include "davud/plugin_guard/bundle_marks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <mutex>
#include <string>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/listing.h"
#include "davud/anchored/own_folder.h"
#include "davud/plugin_formats/kept_file.h"

namespace davud_plugin_guard::bundle_marks {

namespace {

namespace fs = std::filesystem;

// A marker holds one path; anything much larger is not one.
constexpr std::size_t kMaxMarkerBytes = 64 * 1024;

struct Place {
  std::mutex mutex;
  std::optional<fs::path> folder;
  std::atomic<std::uint64_t> next{0};
};

Place& place() {
  static Place* const p = new Place();  // markers may be written until the process ends
  return *p;
}

std::optional<std::string> read_all(int fd) {
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxMarkerBytes) return std::nullopt;
  }
}

}  // namespace

Marker::~Marker() {
  if (file_ && folder_) ::unlinkat(folder_->fd(), file_->filename().c_str(), 0);
}

void set_folder(std::optional<std::filesystem::path> folder) {
  // Made as the program's own folder; one that cannot be is refused at each write.
  if (folder) (void)davud_anchored::own_folder(*folder);
  auto& p = place();
  const std::lock_guard lock(p.mutex);
  p.folder = std::move(folder);
}

std::optional<std::filesystem::path> folder() {
  auto& p = place();
  const std::lock_guard lock(p.mutex);
  return p.folder;
}

Marker mark(const std::filesystem::path& bundle) {
  auto& p = place();
  const auto where = folder();
  if (!where) return {};
  const std::string name = std::to_string(static_cast<long long>(::getpid())) + "-" + std::to_string(p.next++) +
                           std::string(kMarkerExtension);
  auto opened = davud_anchored::own_folder(*where);
  if (!opened) return {};
  const int fd = ::openat(opened->fd(), name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  // Locked before the path is written: a reader that takes the lock of a
  // marker sees a finished file or one whose writer is gone. (No fsync: the
  // marker has to outlive this process, not the machine.)
  if (::flock(fd, LOCK_EX) != 0 || davud_anchored::write_all(fd, bundle.native())) {
    ::close(fd);
    ::unlinkat(opened->fd(), name.c_str(), 0);
    return {};
  }
  return Marker(std::move(*opened), name, fd);
}

std::vector<std::filesystem::path> leftovers(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  // Looked for and removed through the folder opened as the user's own:
  // another user's folder or link in its place holds no leftovers of ours.
  const auto opened = davud_anchored::own_folder(folder, 1, davud_anchored::Missing::Refuse);
  if (!opened) return {};
  std::vector<std::string> markers;
  if (auto entries = davud_anchored::list_folder(opened->fd())) {
    for (davud_anchored::Listed& entry : *entries) {
      if (fs::path(entry.name).extension() == kMarkerExtension) markers.push_back(std::move(entry.name));
    }
  }
  std::sort(markers.begin(), markers.end());
  std::vector<fs::path> found;
  for (const auto& marker : markers) {
    const int fd = ::openat(opened->fd(), marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Held by a running process: its call is still going on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    // A marker removed by its writer between our open and our lock was a
    // call that returned, not one that died.
    struct stat held{};
    struct stat named{};
    if (::fstat(fd, &held) != 0 || ::fstatat(opened->fd(), marker.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    const auto text = read_all(fd);
    ::close(fd);
    ::unlinkat(opened->fd(), marker.c_str(), 0);
    if (!text || text->empty() || text->find('\0') != std::string::npos) continue;
    fs::path bundle(*text);
    if (std::find(found.begin(), found.end(), bundle) == found.end()) found.push_back(std::move(bundle));
  }
  return found;
}

std::vector<Entry> read_list(const std::filesystem::path& folder) {
  std::vector<Entry> list;
  std::ifstream in(folder / kListName, std::ios::binary);
  if (!in) return list;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_array()) return list;
  for (const auto& entry : value) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) continue;
    std::filesystem::path bundle(entry[0].get<std::string>());
    const bool known = std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.first == bundle; });
    if (!bundle.empty() && !known) list.emplace_back(std::move(bundle), entry[1].get<std::string>());
  }
  return list;
}

std::expected<void, std::string> write_list(const std::filesystem::path& folder, const std::vector<Entry>& list) {
  auto value = nlohmann::json::array();
  for (const auto& [bundle, reason] : list) value.push_back(nlohmann::json::array({bundle.string(), reason}));
  // A path that is not UTF-8 cannot be written as JSON text; such a list is not kept.
  std::string text;
  try {
    text = value.dump(2);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(std::string("a bundle's path is not UTF-8 text"));
  }
  return replace_file(folder / kListName, text + '\n');
}

}  // namespace davud_plugin_guard::bundle_marks
