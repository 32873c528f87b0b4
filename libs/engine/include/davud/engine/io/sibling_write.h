#pragma once
// Writing a whole file so that it never appears half-written under its name.
// The bytes go to a new temporary beside the target, ".<name>.<random>.part",
// created exclusively and without following links (nothing planted under that
// name is opened or reused); they are forced to disk and the temporary is
// renamed over the target, and the folder is flushed. A link at the target is
// replaced, never followed. On failure the target is as it was and the
// temporary is gone. The writer holds a lock on its temporary until the
// rename; temporaries of the same target that nobody holds, left by a write
// that was killed, are removed when the target is next written. The folder
// is opened once, without following links, and all of this happens inside
// its handle (target_folder.h).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "davud/engine/error.h"

namespace davud_engine::io {

// Asks the file-access guard for the target first. Errors are message-only:
// the guard's refusal unchanged, or "<target>: <system error text>".
std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes);
std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

}  // namespace davud_engine::io
