#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "davud/engine/error.h"

namespace davud_engine::io {

// The largest session text that is saved or opened: 256 MiB.
inline constexpr std::uint64_t kSessionSizeLimit = 0x10000000;

// Success when `length` is within the limit; else a message-only error:
// "<name> is too large to save: over 256 MiB, more than DAVUD opens" when
// saving, "<name> is too large to open (over 256 MiB)" when opening.
std::expected<void, EngineError> session_size(std::string_view name, std::uint64_t length, bool saving);

}  // namespace davud_engine::io
