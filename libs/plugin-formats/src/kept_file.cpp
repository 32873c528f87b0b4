#include "davud/plugin_formats/kept_file.h"

#include <utility>

#include "davud/anchored/own_folder.h"

namespace davud_plugin_formats {

std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view text) {
  // The temporary is made and renamed inside the folder opened once (the
  // program's own, never another user's nor reached through a link of
  // theirs); the commit syncs the file and then the folder.
  auto folder = davud_anchored::own_folder(file.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  return folder->write(file.filename().string(), text);
}

}  // namespace davud_plugin_formats
