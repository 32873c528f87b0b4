/*
 * Writes bytes to a target through a handle on its folder: folder_of gives the folder, and the
 * write names only the leaf inside it. Failures of either step come back as an EngineError.
 */
#include "davud/engine/io/sibling_write.h"

#include <utility>

#include "davud/engine/io/target_folder.h"

namespace davud_engine::io {

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes) {
  auto folder = folder_of(target, davud_anchored::Missing::Refuse);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto written = folder->write(leaf_of(target), bytes); !written) {
    return std::unexpected(folder_error(std::move(written.error())));
  }
  return {};
}

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  // The view covers the same memory, without a copy.
  return write_via_sibling(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace davud_engine::io
