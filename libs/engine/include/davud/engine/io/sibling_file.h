#pragma once
// Whole-file writes that never leave a half-written target: the bytes go to
// a new temporary file beside the target (created exclusively under a random
// name, so nothing planted there is followed or reused), are flushed, and the
// temporary is renamed over the target. On failure the target is untouched
// and the temporary removed.

#include <expected>
#include <filesystem>
#include <string_view>

#include "davud/engine/error.h"

namespace davud_engine::io {

// Errors: the write check's refusal, "<target>: <system error text>".
std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes);

}  // namespace davud_engine::io
