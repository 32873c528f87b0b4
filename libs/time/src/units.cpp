/*
 * Builds time errors and their texts, and holds the checked creation of SampleRate and the overlap
 * of two Ranges. The static functions each wrap one detail struct in a TimeError, which kind and
 * message later unpack.
 */
#include "davud/time/units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace davud_time {

TimeError TimeError::parse(std::string text, std::string kind) {
  return TimeError{Parse{std::move(text), std::move(kind)}};
}

TimeError TimeError::invalid_sample_rate(std::uint32_t hz) { return TimeError{InvalidSampleRate{hz}}; }

TimeError TimeError::invalid_tempo(double bpm) { return TimeError{InvalidTempo{bpm}}; }

TimeError TimeError::invalid_meter(std::uint32_t numerator, std::uint32_t denominator) {
  return TimeError{InvalidMeter{numerator, denominator}};
}

TimeErrorKind TimeError::kind() const noexcept {
  // The case numbers are the positions of the alternatives in detail, so reordering that variant
  // means changing this switch too.
  switch (detail.index()) {
    case 0: return TimeErrorKind::Parse;
    case 1: return TimeErrorKind::InvalidSampleRate;
    case 2: return TimeErrorKind::InvalidTempo;
    default: return TimeErrorKind::InvalidMeter;
  }
}

std::string format_bpm(double bpm) {
  if (std::isnan(bpm)) return "NaN";
  if (std::isinf(bpm)) return bpm > 0 ? "inf" : "-inf";
  // Fixed notation without a precision is the shortest text that reads back;
  // the largest double needs 309 integer digits, the smallest subnormal ~1075.
  std::array<char, 1100> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), bpm, std::chars_format::fixed);
  // The buffer covers the longest finite value, so only the end pointer is used. A whole tempo has
  // no decimal point: 120.0 gives 120.
  return std::string(buf.data(), res.ptr);
}

std::string TimeError::message() const {
  // std::visit needs an overload for each alternative, so a new error struct without one fails to
  // compile.
  struct Visitor {
    std::string operator()(const Parse& e) const {
      return "cannot parse `" + e.text + "` as a " + e.kind + " value";
    }
    std::string operator()(const InvalidSampleRate& e) const {
      return "invalid sample rate " + std::to_string(e.hz);
    }
    std::string operator()(const InvalidTempo& e) const { return "invalid tempo " + format_bpm(e.bpm); }
    std::string operator()(const InvalidMeter& e) const {
      return "invalid meter " + std::to_string(e.numerator) + "/" + std::to_string(e.denominator);
    }
  };
  return std::visit(Visitor{}, detail);
}

std::expected<SampleRate, TimeError> SampleRate::create(std::uint32_t hz) {
  // Both limits are themselves accepted.
  if (hz < kMin || hz > kMax) return std::unexpected(TimeError::invalid_sample_rate(hz));
  return SampleRate{hz};
}

std::optional<Range> Range::intersect(const Range& a, const Range& b) noexcept {
  Range out{a.start > b.start ? a.start : b.start, a.end < b.end ? a.end : b.end};
  // The end is exclusive: 0-10 and 5-20 give 5-10, while 0-10 and 10-20 only touch and give
  // nullopt.
  if (out.start < out.end) return out;
  return std::nullopt;
}

}  // namespace davud_time
