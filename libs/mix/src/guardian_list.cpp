#include "guardian_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "davud/json/codec.h"

namespace davud_mix::guardian::list_detail {

namespace list_file_detail {

namespace fs = std::filesystem;

// A list of a few hundred entries; anything far larger is not one.
constexpr std::uintmax_t kMaxListBytes = 4 * 1024 * 1024;

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace list_file_detail

std::vector<BlockedPlugin> read(const std::filesystem::path& folder) {
  using namespace list_file_detail;
  std::vector<BlockedPlugin> list;
  const fs::path file = folder / kListName;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxListBytes) return list;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto pairs = davud_json::from_text<Pairs>(text);
  if (!pairs) return list;
  for (auto& [id, reason] : *pairs) {
    if (id.empty() || id.size() > kMaxIdBytes) continue;
    if (std::ranges::any_of(list, [&](const BlockedPlugin& b) { return b.id == id; })) continue;
    list.push_back({std::move(id), std::move(reason)});
  }
  return list;
}

bool write(const std::filesystem::path& folder, const std::vector<BlockedPlugin>& list) {
  using namespace list_file_detail;
  Pairs pairs;
  for (const BlockedPlugin& b : list) pairs.emplace_back(b.id, b.reason);
  const std::string text = davud_json::to_text(pairs) + "\n";
  const fs::path temporary = folder / (std::string(kListName) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write_all(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  if (!written || !closed) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, folder / kListName, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return sync_folder(folder);
}

}  // namespace davud_mix::guardian::list_detail
