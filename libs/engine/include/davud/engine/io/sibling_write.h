#pragma once
// Writing a file in one piece: the bytes go to a temporary sibling that is
// created exclusively (never an existing file or a planted link), are flushed
// and then renamed over the target. A failure leaves the target as it was and
// removes the temporary, so a file is never half-written under its name.

#include <expected>
#include <filesystem>
#include <string_view>

#include "davud/engine/error.h"

namespace davud_engine::io {

// Asks the file-access guard for the target, then writes as above. Errors are
// message-only: the guard's refusal, or "<target>: <system error text>".
std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes);

}  // namespace davud_engine::io
