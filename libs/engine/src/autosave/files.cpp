#include "davud/engine/autosave/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "davud/anchored/folder.h"
#include "davud/anchored/own_folder.h"

namespace davud_engine::autosave {

// No file-access roots apply to the autosaves' own folders: another user's
// folder or link put in the way (a settings folder others may change) is
// refused by the owner check instead.
std::expected<davud_anchored::Folder, EngineError> folder_holding(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  auto opened = davud_anchored::own_folder(parent, 1, davud_anchored::Missing::Refuse);
  if (opened) return std::move(*opened);
  if (!davud_anchored::is_refusal(opened.error())) {
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0) {
      return std::unexpected(
          EngineError::io(path.string() + ": " + std::error_code(errno, std::generic_category()).message()));
    }
  }
  return std::unexpected(EngineError::io(std::move(opened.error())));
}

std::expected<davud_anchored::Folder, EngineError> create_folder(const std::filesystem::path& path) {
  auto folder = davud_anchored::own_folder(path);
  if (!folder) return std::unexpected(EngineError::io(path.string() + ": " + folder.error()));
  return std::move(*folder);
}

}  // namespace davud_engine::autosave
