/*
 * Refuses a session whose byte length is over the one size limit, with a text that depends on
 * whether it was being saved or opened; a length equal to the limit passes.
 */
#include "davud/engine/io/session_size.h"

#include <string>

namespace davud_engine::io {

std::expected<void, EngineError> session_size(std::string_view name, std::uint64_t length, bool saving) {
  if (length <= kSessionSizeLimit) return {};
  // Shifting by 20 turns bytes into whole MiB: 1 << 29 bytes would read "512 MiB".
  const std::string limit = std::to_string(kSessionSizeLimit >> 20) + " MiB";
  if (saving) {
    return std::unexpected(
        EngineError::failed(std::string(name) + " is too large to save: over " + limit + ", more than DAVUD opens"));
  }
  return std::unexpected(EngineError::failed(std::string(name) + " is too large to open (over " + limit + ")"));
}

}  // namespace davud_engine::io
