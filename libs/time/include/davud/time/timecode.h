#pragma once
// Video time measures: the fifteen frame rates, conversions between sample
// positions and frame counts, SMPTE timecode (with drop-frame counting at the
// two drop-frame rates) and film feet+frames. All exact integer arithmetic
// with 128-bit intermediates; only parse and format touch text.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "davud/time/units.h"

namespace davud_time::timecode {

// Declaration order is significant (it is the order of the closed set).
enum class FrameRate {
  Fps23_976,
  Fps24,
  Fps25,
  Fps29_97,
  Fps29_97Drop,
  Fps30,
  Fps47_952,
  Fps48,
  Fps50,
  Fps59_94,
  Fps59_94Drop,
  Fps60,
  Fps100,
  Fps119_88,
  Fps120,
};

inline constexpr std::array<FrameRate, 15> kAllFrameRates = {
    FrameRate::Fps23_976, FrameRate::Fps24,     FrameRate::Fps25,        FrameRate::Fps29_97,
    FrameRate::Fps29_97Drop, FrameRate::Fps30,  FrameRate::Fps47_952,    FrameRate::Fps48,
    FrameRate::Fps50,     FrameRate::Fps59_94,  FrameRate::Fps59_94Drop, FrameRate::Fps60,
    FrameRate::Fps100,    FrameRate::Fps119_88, FrameRate::Fps120,
};

// The exact rate is numerator / denominator frames per second.
std::uint32_t numerator(FrameRate rate) noexcept;
std::uint32_t denominator(FrameRate rate) noexcept;
// Whole frames per second used for counting timecode: (num + den / 2) / den.
std::uint32_t nominal(FrameRate rate) noexcept;
// True only for Fps29_97Drop and Fps59_94Drop.
bool is_drop_frame(FrameRate rate) noexcept;
// The value's name, also its JSON text: "Fps25", "Fps29_97Drop", ...
std::string_view name(FrameRate rate) noexcept;
// Exactly one of the fifteen names (case-sensitive), else none.
std::optional<FrameRate> frame_rate_from_name(std::string_view text) noexcept;

// The sample position at which frame starts, rounded to nearest (halves up,
// negative frames mirrored), saturated.
std::int64_t samples_at_frame(FrameRate rate, std::int64_t frame, std::uint32_t sample_rate) noexcept;
// The frame a sample position lies in: the last frame whose start, as
// samples_at_frame places it, is at or before the position (so sample -1 is in
// frame -1); 0 for a sample rate of 0 or a result outside the signed 64-bit range.
std::int64_t frames_at(FrameRate rate, std::int64_t samples, std::uint32_t sample_rate) noexcept;

// A timecode value. It does not carry its frame rate. Fields hold the
// magnitude; `negative` marks a time before zero. Hours are not wrapped.
struct Timecode {
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = 0;
  std::int64_t frames = 0;
  bool negative = false;

  // "[-]h:m:s:f" with any of ':', ';', '.' as separators and 1 to 4 fields,
  // filled from the right. Fields are not range-checked. Fails with a Parse
  // error of kind "timecode" holding the whole input unchanged.
  static std::expected<Timecode, TimeError> parse(std::string_view text);
  // The timecode of a frame count (drop-frame numbering at the drop rates).
  static Timecode from_frames(std::int64_t frames, FrameRate rate) noexcept;
  static Timecode from_samples(std::int64_t samples, FrameRate rate, std::uint32_t sample_rate) noexcept;

  // "-HH:MM:SS:FF", with ';' before the frames at the drop-frame rates.
  std::string format(FrameRate rate) const;
  std::int64_t to_frames(FrameRate rate) const noexcept;
  std::int64_t to_samples(FrameRate rate, std::uint32_t sample_rate) const noexcept;

  friend bool operator==(const Timecode&, const Timecode&) = default;
};

inline constexpr std::int64_t kFramesPerFoot = 16;  // 35 mm film

// A film position; frames is 0 to 15.
struct FeetFrames {
  std::int64_t feet = 0;
  std::int64_t frames = 0;

  friend bool operator==(const FeetFrames&, const FeetFrames&) = default;
};

// The film position at a sample position: start (an offset in frames) plus
// the whole frames elapsed, split into feet and frames (rounded toward minus
// infinity).
FeetFrames feet_frames(std::int64_t samples, FrameRate rate, std::uint32_t sample_rate,
                       std::int64_t start) noexcept;

}  // namespace davud_time::timecode
