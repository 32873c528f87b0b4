#include "davud/plugin_formats/kept_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "davud/anchored/own_folder.h"

namespace davud_plugin_formats {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view text) {
  // The temporary is made and renamed inside the folder opened once (the
  // program's own, never another user's nor reached through a link of
  // theirs); the commit syncs the file and then the folder.
  auto folder = davud_anchored::own_folder(file.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  return folder->write(file.filename().string(), text);
}

}  // namespace davud_plugin_formats
