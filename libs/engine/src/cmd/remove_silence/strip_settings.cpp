/*
 * Turns the request for silence stripping into checked settings: the tracks, the sample range, a
 * threshold and three lengths. Tracks and range must resolve or the call fails, while the numeric
 * values fall back to defaults and are clamped, so they never cause an error.
 */
#include "davud/engine/cmd/remove_silence/strip_settings.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::remove_silence {

namespace {

// A finite JSON number under the key, else the default; then limited to lo..hi.
double limited(const nlohmann::ordered_json& params, std::string_view key, double fallback, double lo, double hi) {
  // A wrong type or a non-finite number leaves the default in place; NaN would otherwise pass
  // through std::clamp unchanged. A threshold of -120 becomes -96, and one given as text becomes
  // -48.
  double value = fallback;
  if (params.is_object()) {
    const auto it = params.find(key);
    if (it != params.end() && it->is_number()) {
      const double v = it->get<double>();
      if (std::isfinite(v)) value = v;
    }
  }
  return std::clamp(value, lo, hi);
}

// At 48000 Hz, 5 ms is 5 / 1000 * 48000 = 240 samples.
std::int64_t ms_to_samples(double ms, std::uint32_t rate) {
  return davud_time::round_to_i64(ms / 1000.0 * static_cast<double>(rate));
}

}  // namespace

std::expected<StripSettings, EngineError> strip_settings(const Engine& engine, std::string_view id,
                                                         const nlohmann::ordered_json& params) {
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());

  // Lengths arrive in milliseconds but are kept in samples at the session's rate.
  const std::uint32_t rate = engine.session().sample_rate.hz;
  StripSettings settings;
  settings.tracks = std::move(*tracks);
  settings.start = range->start;
  settings.end = range->end;
  settings.threshold_db = static_cast<float>(limited(params, "threshold_db", -48.0, -96.0, 0.0));
  settings.min_length = ms_to_samples(limited(params, "min_length_ms", 50.0, 0.0, 10'000.0), rate);
  settings.pad_before = ms_to_samples(limited(params, "pad_before_ms", 5.0, 0.0, 10'000.0), rate);
  settings.pad_after = ms_to_samples(limited(params, "pad_after_ms", 20.0, 0.0, 10'000.0), rate);
  return settings;
}

}  // namespace davud_engine::cmd::remove_silence
