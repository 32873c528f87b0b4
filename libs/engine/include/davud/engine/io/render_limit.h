#pragma once
// The one refusal of every offline render that would hold too much audio.

#include <cstdint>
#include <expected>
#include <string_view>

#include "davud/engine/error.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::io::render {

// The most frames one offline render of that many channels may hold: 2^29
// samples over all channels (a count of 0 counts as 1), so 0 past 2^29 channels.
std::int64_t render_limit(std::uint32_t channels) noexcept;

// Nothing when `length` fits within `limit` (or the limit is negative);
// otherwise the bad-parameters error of `command`: "`<name>` is too long to
// <verb> (at most <limit in whole seconds at the session rate> s)".
std::expected<void, EngineError> refuse_longer(const davud_model::session::Session& session, std::string_view command,
                                               std::string_view name, std::string_view verb, std::int64_t length,
                                               std::int64_t limit);

}  // namespace davud_engine::io::render
