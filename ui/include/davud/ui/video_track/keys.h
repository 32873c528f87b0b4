#pragma once
// The identities of movies and thumbnails in the video caches, and the
// rounding that turns request times into them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "davud/model/ids.h"

namespace davud_ui::video_track {

// A movie as the caches know it: the video source and a hash of its path, so
// a source relinked to another file gets fresh entries.
struct MovieKey {
  std::uint64_t source = 0;
  std::uint64_t path_hash = 0;

  // SipHash-1-3 under the zero key over the path's UTF-8 bytes and 0xFF.
  static MovieKey of(davud_model::SourceId source, std::string_view path);

  friend bool operator==(const MovieKey&, const MovieKey&) = default;
  friend auto operator<=>(const MovieKey&, const MovieKey&) = default;
};

// One thumbnail: the movie, the time in whole milliseconds and the height.
struct ThumbKey {
  MovieKey movie;
  std::int64_t millis = 0;
  std::uint32_t height = 0;

  friend bool operator==(const ThumbKey&, const ThumbKey&) = default;
  friend auto operator<=>(const ThumbKey&, const ThumbKey&) = default;
};

// Seconds times 1000, halves away from zero, saturating; NaN gives 0.
std::int64_t whole_millis(double seconds);
// floor(seconds × max(rate, 1) × 4), saturating; NaN gives 0.
std::int64_t quarter_frame(double seconds, double frame_rate);
// A double turned into a signed 64-bit value with saturation; NaN gives 0.
std::int64_t saturate(double value);
// A text form of a thumbnail key, for the texture's name.
std::string text_of(const ThumbKey& key);

}  // namespace davud_ui::video_track
