#pragma once
// The units every other part of the time library measures in: sample
// positions and ticks (signed 64-bit), the validated sample rate, the
// half-open Range, and TimeError, the single error value of the library.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace davud_time {

// Musical resolution: a quarter note is 960 ticks, a whole note 3,840.
inline constexpr std::int64_t kTicksPerQuarter = 960;
inline constexpr std::int64_t kTicksPerWhole = 3840;

enum class TimeErrorKind { Parse, InvalidSampleRate, InvalidTempo, InvalidMeter };

// The error of every fallible operation of the library. Plain data: it owns
// its texts and may move between threads.
struct TimeError {
  // A text that does not read as a value of the named kind.
  struct Parse {
    std::string text;  // the text the parser was given, unchanged
    std::string kind;  // what was expected: "timecode", a position format label, ...
    friend bool operator==(const Parse&, const Parse&) = default;
  };
  struct InvalidSampleRate {
    std::uint32_t hz = 0;
    friend bool operator==(const InvalidSampleRate&, const InvalidSampleRate&) = default;
  };
  struct InvalidTempo {
    double bpm = 0.0;
    friend bool operator==(const InvalidTempo&, const InvalidTempo&) = default;
  };
  struct InvalidMeter {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
    friend bool operator==(const InvalidMeter&, const InvalidMeter&) = default;
  };

  std::variant<Parse, InvalidSampleRate, InvalidTempo, InvalidMeter> detail;

  static TimeError parse(std::string text, std::string kind);
  static TimeError invalid_sample_rate(std::uint32_t hz);
  static TimeError invalid_tempo(double bpm);
  static TimeError invalid_meter(std::uint32_t numerator, std::uint32_t denominator);

  TimeErrorKind kind() const noexcept;
  // The Parse data, or null for the other kinds.
  const Parse* as_parse() const noexcept { return std::get_if<Parse>(&detail); }

  // The display text, e.g. "cannot parse `1:x` as a timecode value",
  // "invalid sample rate 7999", "invalid tempo 2.5", "invalid meter 3/5".
  std::string message() const;

  friend bool operator==(const TimeError&, const TimeError&) = default;
};

// A sample rate in hertz, valid from 8,000 to 768,000 inclusive. Conversion
// functions take the rate as a plain std::uint32_t; this type is what a
// session stores.
struct SampleRate {
  static constexpr std::uint32_t kMin = 8'000;
  static constexpr std::uint32_t kMax = 768'000;

  std::uint32_t hz = 48'000;

  static std::expected<SampleRate, TimeError> create(std::uint32_t hz);

  friend bool operator==(const SampleRate&, const SampleRate&) = default;
};

// A half-open span of positions [start, end). start >= end is empty; the type
// does not forbid it.
struct Range {
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool empty() const noexcept { return start >= end; }

  // The overlap of two ranges; none when they only touch or do not meet.
  static std::optional<Range> intersect(const Range& a, const Range& b) noexcept;

  friend bool operator==(const Range&, const Range&) = default;
};

// The bpm as display text: the shortest decimal that reads back to the same
// double, never in exponent form ("1200", "2.5", "NaN", "inf", "-inf").
std::string format_bpm(double bpm);

}  // namespace davud_time
