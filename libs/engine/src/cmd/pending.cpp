/*
 * Builds the shared unsupported error, so a pending handler only supplies its command id.
 */
#include "pending.h"

#include <fmt/format.h>

namespace davud_engine::cmd::pending_detail {

CommandResult not_built(std::string_view id) {
  return std::unexpected(EngineError::unsupported(fmt::format("`{}` is not available yet", id)));
}

}  // namespace davud_engine::cmd::pending_detail
