#pragma once
// The settings of a silence strip as a command reads them from its
// parameters: the tracks, the range, the level that counts as silent and the
// lengths in samples. Out-of-range values are limited, never refused.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"
#include "davud/engine/io/strip.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::remove_silence {

struct StripSettings {
  std::vector<davud_model::TrackId> tracks;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t min_length = 0;  // samples
  float threshold_db = -48.0F;
  std::int64_t pad_before = 0;  // samples
  std::int64_t pad_after = 0;   // samples

  // The scan settings the strip algorithms take.
  io::strip::StripSettings scan() const { return {threshold_db, min_length, pad_before, pad_after}; }

  friend bool operator==(const StripSettings&, const StripSettings&) = default;
};

// `tracks`/`track` (required), `start`/`end`/`length`, `threshold_db` (-48,
// kept in -96..0), `min_length_ms` (50), `pad_before_ms` (5) and
// `pad_after_ms` (20), the times kept in 0..10,000 ms and turned into samples
// at the session rate. Fails only with the track and range readers' errors,
// naming command `id`.
std::expected<StripSettings, EngineError> strip_settings(const Engine& engine, std::string_view id,
                                                         const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::remove_silence
