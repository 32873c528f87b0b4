#pragma once
// Writing a finished score to its file. Scores often go to the shared
// temporary folder under a predictable name, so the text is never written
// through the target's name: it goes to a freshly and exclusively created
// sibling (never an existing file, never through a link), is flushed, and is
// renamed over the target. A link planted at the target is replaced, not
// followed; a failure leaves the target as it was and removes the sibling.

#include <expected>
#include <filesystem>
#include <string_view>

#include "davud/engine/error.h"

namespace davud_engine::score {

// Write check, then the exclusive sibling and the rename. Errors are
// message-only: the guard's refusal, or "<path>: <system error text>".
std::expected<void, EngineError> write_score_file(const std::filesystem::path& target, std::string_view text);

}  // namespace davud_engine::score
