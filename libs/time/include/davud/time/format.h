#pragma once
// The five position formats: how a timeline position or length is shown as
// text and how typed text is read back into a sample position. Everything a
// format depends on (sample rate, tempo map, frame rate, timecode start,
// feet+frames start) is passed in by the caller.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "davud/time/tempo.h"
#include "davud/time/timecode.h"
#include "davud/time/units.h"

namespace davud_time::format {

// Declaration order is significant (it numbers the formats 0 to 4).
enum class TimeFormat : std::uint8_t {
  BarsBeats,  // 1| 1| 000
  MinSecs,    // 1:05.250
  Timecode,   // 01:00:00:00
  FeetFrames, // 12+08
  Samples,    // 48000
};

// "bars_beats", "min_secs", "timecode", "feet_frames", "samples".
std::string_view id(TimeFormat format) noexcept;
// "Bars & Beats", "Time", "Timecode", "Film Feet", "Samples"; also the kind
// named in the format's parse errors.
std::string_view label(TimeFormat format) noexcept;
// The JSON name: "BarsBeats", "MinSecs", "Timecode", "FeetFrames", "Samples".
std::string_view name(TimeFormat format) noexcept;

// Reads an id (exact, case-sensitive) or a label (any ASCII case); none for
// any other text. Defined for TimeFormat: from_id<TimeFormat>("FILM FEET").
template <class E>
std::optional<E> from_id(std::string_view text) noexcept;
template <>
std::optional<TimeFormat> from_id<TimeFormat>(std::string_view text) noexcept;

// The timecode start (samples) is added to a position before it becomes
// timecode; the feet+frames start (frames) is added to its frame count before
// it becomes feet and frames. The tempo map is used by BarsBeats only, the
// frame rate by Timecode and FeetFrames.

// A sample position as text. Never fails.
std::string format_position(std::int64_t position, TimeFormat format, std::uint32_t sample_rate,
                            const tempo::TempoMap& map, timecode::FrameRate rate,
                            std::int64_t timecode_start, std::int64_t feet_frames_start);

// A length that starts at `start` as text; the start matters for BarsBeats
// only (bars and beats are counted in the meter in force there). Never fails.
std::string format_length(std::int64_t start, std::int64_t length, TimeFormat format,
                          std::uint32_t sample_rate, const tempo::TempoMap& map,
                          timecode::FrameRate rate);

// Typed text (trimmed first) as a sample position. Fails with a Parse error
// naming the trimmed text and the format's label, or with the "timecode"
// error of Timecode::parse unchanged.
std::expected<std::int64_t, TimeError> parse_position(std::string_view text, TimeFormat format,
                                                      std::uint32_t sample_rate,
                                                      const tempo::TempoMap& map,
                                                      timecode::FrameRate rate,
                                                      std::int64_t timecode_start,
                                                      std::int64_t feet_frames_start);

}  // namespace davud_time::format

// JSON form, defined with the formats; include "davud/json/codec.h" to use it:
// the format's name, "BarsBeats", "MinSecs", "Timecode", "FeetFrames" or
// "Samples" ({"MinSecs": null} reads the same).
namespace davud_json {

template <class T>
struct Codec;
class Writer;
class Reader;
struct Error;

template <>
struct Codec<davud_time::format::TimeFormat> {
  static void write(Writer& writer, davud_time::format::TimeFormat value);
  static std::expected<davud_time::format::TimeFormat, Error> read(Reader& reader);
};

}  // namespace davud_json
