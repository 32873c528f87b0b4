/*
 * Builds the keys that identify movies and thumbnails, from a source id, a hash of the path and
 * times turned into integers through saturate.
 */
#include "davud/ui/video_track/keys.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/mix/siphash.h"

namespace davud_ui::video_track {

MovieKey MovieKey::of(davud_model::SourceId source, std::string_view path) {
  davud_mix::detail::SipHasher13 hasher;
  hasher.write_bytes(path);
  // Ends the path with a byte that valid UTF-8 does not contain.
  hasher.write_byte(0xFF);
  return {source.value, hasher.finish()};
}

// Casting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled first.
std::int64_t saturate(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is the first double past the largest signed 64-bit value.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::int64_t whole_millis(double seconds) { return saturate(std::round(seconds * 1000.0)); }

std::int64_t quarter_frame(double seconds, double frame_rate) {
  // A rate of NaN or below 1 counts as 1. At 25 frames, 2.004 seconds give 200.4, so 200.
  const double rate = std::isnan(frame_rate) ? 1.0 : std::max(frame_rate, 1.0);
  return saturate(std::floor(seconds * rate * 4.0));
}

std::string text_of(const ThumbKey& key) {
  return std::to_string(key.movie.source) + "-" + std::to_string(key.movie.path_hash) + "-" +
         std::to_string(key.millis) + "-" + std::to_string(key.height);
}

}  // namespace davud_ui::video_track
