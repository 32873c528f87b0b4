/*
 * Turns the render's total sample budget into a limit per channel, and words the refusal for
 * material longer than that.
 */
#include "davud/engine/io/render_limit.h"

#include <algorithm>

#include <fmt/format.h>

#include "davud/engine/cmd/params.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"

namespace davud_engine::io::render {

std::int64_t render_limit(std::uint32_t channels) noexcept {
  // The budget is shared by the channels: 8 channels get an eighth of the frames of one. Zero
  // channels count as one.
  return davud_mix::offline::kRenderLimitSamples / std::max<std::int64_t>(channels, 1);
}

std::expected<void, EngineError> refuse_longer(const davud_model::session::Session& session, std::string_view command,
                                               std::string_view name, std::string_view verb, std::int64_t length,
                                               std::int64_t limit) {
  // A negative limit means no limit, and a length equal to the limit passes.
  if (limit < 0 || limit >= length) return {};
  const double rate = std::max<double>(session.sample_rate.hz, 1.0);
  const double seconds = static_cast<double>(limit) / rate;
  return std::unexpected(cmd::bad(command, fmt::format("`{}` is too long to {} (at most {:.0f} s)", name, verb, seconds)));
}

}  // namespace davud_engine::io::render
