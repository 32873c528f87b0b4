/*
 * Writes named files into one temporary folder shared by the whole process, made on the first
 * write and dropped on removal; a lock guards both.
 */
#include "davud/engine/io/private_temp.h"

#include <mutex>
#include <optional>
#include <string>

#include "davud/anchored/private_folder.h"

namespace davud_engine::io::private_temp {

namespace {

// The process's one folder, made when first written into.
struct Held {
  std::mutex lock;
  std::optional<davud_anchored::PrivateFolder> folder;
};

Held& held() {
  static Held cell;
  return cell;
}

}  // namespace

std::expected<std::filesystem::path, EngineError> write(std::string_view name, std::string_view bytes) {
  auto& cell = held();
  const std::scoped_lock hold(cell.lock);
  // Also true after a removal, so a later write makes a fresh folder. If making it fails, the cell
  // stays empty and the next write tries again.
  if (!cell.folder) {
    std::error_code error;
    const auto shared = std::filesystem::temp_directory_path(error);
    if (error) return std::unexpected(EngineError::io("temporary folder: " + error.message()));
    auto made = davud_anchored::PrivateFolder::make(shared, "davud-");
    if (!made) return std::unexpected(EngineError::io(made.error()));
    cell.folder.emplace(std::move(*made));
  }
  // Mode 0600 lets only the owner read or write the file.
  if (auto written = cell.folder->folder().write(name, bytes, 0600); !written) {
    return std::unexpected(EngineError::io(written.error()));
  }
  return cell.folder->path() / std::string(name);
}

void remove() {
  auto& cell = held();
  const std::scoped_lock hold(cell.lock);
  cell.folder.reset();
}

}  // namespace davud_engine::io::private_temp
