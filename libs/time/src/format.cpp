/*
 * Turns sample positions and lengths into display text in five time formats, and reads such text
 * back into sample positions. Writing and reading are both a switch on the format that hands over
 * to one helper per format; the helpers lean on the tempo map for bars and beats and on the
 * timecode functions for video and film frames. Reading trims the text first, and a text that does
 * not fit comes back as a Parse error rather than a guess. One table supplies the texts that
 * identify a format, and its row order has to agree with the enumerator values, because rows and
 * values are converted into each other by plain casts. Nothing here keeps state between calls.
 */
#include "davud/time/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "davud/json/codec.h"
#include "davud/json/record.h"
#include "davud/time/saturating.h"

namespace davud_time::format {

namespace {

struct FormatInfo {
  std::string_view id;
  std::string_view label;
  std::string_view name;
};

// Row i describes the format whose enumerator value is i. Inserting or moving a row without the
// same change to the enumeration and to kNames below would make lookups return another format's
// texts.
constexpr FormatInfo kFormats[] = {
    {"bars_beats", "Bars & Beats", "BarsBeats"}, {"min_secs", "Time", "MinSecs"},
    {"timecode", "Timecode", "Timecode"},        {"feet_frames", "Film Feet", "FeetFrames"},
    {"samples", "Samples", "Samples"},
};

const FormatInfo& info(TimeFormat format) noexcept {
  const auto i = static_cast<std::size_t>(format);
  // A value outside the table, possible after a cast, uses the first row, so the lookup never
  // reads past the end.
  return kFormats[i < std::size(kFormats) ? i : 0];
}

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only A to Z, independent of the locale; all other bytes, including those of UTF-8
// sequences, must match exactly.
constexpr bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

constexpr bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, so it lives only as long as that text; a text of
// nothing but white space gives an empty view.
constexpr std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An optional '+' or '-' and one or more ASCII digits, nothing else, within
// the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view s) noexcept {
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // The digits are checked after one sign is removed, so "+-5" is refused here and dropping the
  // '+' below cannot turn it into a valid "-5".
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);  // from_chars takes '-' but not '+'
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// A decimal number: optional sign, digits with an optional fraction (at least
// one digit in all), optional exponent. A value too large for a double reads
// as infinity and one too small as zero, as a plain float parser would give.
std::optional<double> read_decimal(std::string_view s) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t mantissa_begin = i;
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  // Decimal exponent of the first non-zero digit, relative to the point.
  std::int64_t lead = 0;
  bool seen_nonzero = false;
  while (i < s.size() && is_digit(s[i])) {
    // From the first non-zero digit on, each integer digit raises lead: "0012.5" ends with lead 2.
    // If the integer part is all zeros, the fraction loop lowers it instead: "0.001" ends with
    // lead -3.
    if (s[i] != '0' && !seen_nonzero) seen_nonzero = true;
    if (seen_nonzero) ++lead;
    ++int_digits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      if (!seen_nonzero) {
        --lead;
        if (s[i] != '0') seen_nonzero = true;
      }
      ++frac_digits;
      ++i;
    }
  }
  // Requiring a digit also keeps out "inf" and "nan", which from_chars would accept by itself.
  if (int_digits + frac_digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    const std::size_t exp_begin = i;
    while (i < s.size() && is_digit(s[i])) {
      // The saturating steps let an absurdly long exponent stop at the 64-bit maximum instead of
      // wrapping; the maximum can also be negated without overflow.
      exponent = sat_add(sat_mul(exponent, 10), s[i] - '0');
      ++i;
    }
    if (i == exp_begin) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;

  double value = 0.0;
  const char* first = s.data() + mantissa_begin;
  // The conversion starts after the sign because from_chars takes no '+'; the sign is put back in
  // the return statement.
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports too large and too small with the same code and leaves value untouched, so
    // the decimal size decides: "1e400" gives 1 + 400 = 401 and reads as infinity, "1e-400" gives
    // 1 - 400 = -399 and reads as zero.
    const bool underflow = sat_add(lead, exponent) <= 0;
    value = underflow ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc{} || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// At least `width` digits, zero-padded; wider numbers in full.
void append_padded(std::string& out, std::uint64_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::string timecode_text(std::int64_t position, std::uint32_t sample_rate, timecode::FrameRate rate) {
  const std::int64_t frames = timecode::frames_at(rate, position, sample_rate);
  return timecode::Timecode::from_frames(frames, rate).format(rate);
}

// Bar 3, beat 2, tick 45 becomes "3| 2| 045". Negative ticks are written unpadded, since the
// padding helper takes unsigned values.
std::string bars_beats_text(std::int64_t bars, std::int64_t beats, std::int64_t ticks) {
  std::string out = std::to_string(bars);
  out += "| ";
  out += std::to_string(beats);
  out += "| ";
  if (ticks < 0) {
    out += std::to_string(ticks);
  } else {
    append_padded(out, static_cast<std::uint64_t>(ticks), 3);
  }
  return out;
}

std::string min_secs_text(std::int64_t position, std::uint32_t sample_rate) {
  // Works on the magnitude, so milliseconds are cut toward zero on both sides of zero. The product
  // needs 128 bits, and a rate of 0 counts as 1 to keep the division defined. Example: 4,000,000
  // samples at 48,000 Hz are 83,333 ms, shown as "1:23.333"; minutes run on past 59.
  const UInt128 ms128 = static_cast<UInt128>(magnitude(position)) * 1000 / std::max<std::uint32_t>(sample_rate, 1);
  // At rates below 1000 the quotient can exceed 64 bits, hence the clamp before narrowing.
  const std::uint64_t ms = static_cast<std::uint64_t>(saturate(ms128));
  std::string out = position < 0 ? "-" : "";
  out += std::to_string(ms / 60000);
  out += ':';
  append_padded(out, (ms / 1000) % 60, 2);
  out += '.';
  append_padded(out, ms % 1000, 3);
  return out;
}

std::string feet_frames_text(std::int64_t position, std::uint32_t sample_rate, timecode::FrameRate rate,
                             std::int64_t start) {
  // start is counted in frames, so it is added after the conversion from samples. Floor division
  // keeps the frame part within 0 to 15: a total of 35 gives "2+03" and a total of -1 gives
  // "-1+15", which parse_feet_frames reads back as -16 + 15 = -1.
  const std::int64_t total = sat_add(start, timecode::frames_at(rate, position, sample_rate));
  std::string out = std::to_string(floor_div(total, timecode::kFramesPerFoot));
  out += '+';
  append_padded(out, static_cast<std::uint64_t>(floor_mod(total, timecode::kFramesPerFoot)), 2);
  return out;
}

// The error carries the text as the helper received it, already trimmed by parse_position, and the
// format's label as the expected kind.
std::unexpected<TimeError> refuse(std::string_view text, TimeFormat format) {
  return std::unexpected(TimeError::parse(std::string(text), std::string(info(format).label)));
}

std::expected<std::int64_t, TimeError> parse_bars_beats(std::string_view text, std::uint32_t sample_rate,
                                                       const tempo::TempoMap& map) {
  // Defaults for fields left out: "3" means bar 3, beat 1, tick 0. The bar's own default is never
  // used, because a text without any number is refused.
  std::int64_t numbers[3] = {0, 1, 0};
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto is_separator = [](char c) { return c == '|' || c == '.' || c == ' '; };
    // Runs of separators count as one, which is what lets the written form "3| 2| 045" be read
    // back.
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const auto value = read_integer(text.substr(i, end - i));
    if (!value) return refuse(text, TimeFormat::BarsBeats);
    // Numbers after the third must still be valid integers but are otherwise ignored.
    if (count < 3) numbers[count] = *value;
    ++count;
    i = end;
  }
  if (count == 0) return refuse(text, TimeFormat::BarsBeats);
  // Beat and tick are raised to their smallest legal values; the bar is left alone, since 0 and
  // negative bars lie before the first one.
  const tempo::BarBeat at{numbers[0], std::max<std::int64_t>(numbers[1], 1), std::max<std::int64_t>(numbers[2], 0)};
  return map.samples_at_bar_beat(at, sample_rate);
}

std::expected<std::int64_t, TimeError> parse_min_secs(std::string_view text, std::uint32_t sample_rate) {
  std::string_view rest = text;
  // The sign is taken off first so that it covers the whole time: in "-0:30" the minutes are zero
  // and could not carry it.
  const bool negative = !rest.empty() && rest.front() == '-';
  if (negative) rest.remove_prefix(1);
  std::optional<double> minutes = 0.0;
  std::optional<double> seconds;
  if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    minutes = read_decimal(trim(rest.substr(0, colon)));
    seconds = read_decimal(trim(rest.substr(colon + 1)));
  } else {
    seconds = read_decimal(rest);
  }
  // Refuses numbers that overflowed to infinity and a negative minutes or seconds part, as in
  // "1:-5". Seconds have no upper limit, so "1:90" reads as 150 seconds.
  const auto usable = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v >= 0.0; };
  if (!usable(minutes) || !usable(seconds)) return refuse(text, TimeFormat::MinSecs);
  const std::int64_t samples = round_to_i64(static_cast<double>(sample_rate) * (*minutes * 60.0 + *seconds));
  return negative ? sat_neg(samples) : samples;
}

std::expected<std::int64_t, TimeError> parse_timecode(std::string_view text, std::uint32_t sample_rate,
                                                     timecode::FrameRate rate, std::int64_t timecode_start) {
  auto tc = timecode::Timecode::parse(text);
  if (!tc) return std::unexpected(std::move(tc.error()));
  const std::int64_t fps = std::max<std::int64_t>(timecode::nominal(rate), 1);
  // Timecode::parse does not check ranges, so it happens here; hours stay unlimited. At 25 frames
  // per second the last valid frame field is 24.
  if (tc->minutes >= 60 || tc->seconds >= 60 || tc->frames >= fps) return refuse(text, TimeFormat::Timecode);
  // Drop-frame numbering skips the first frame labels of every minute not
  // divisible by ten; those labels name no frame.
  if (timecode::is_drop_frame(rate) && tc->seconds == 0 && tc->minutes % 10 != 0 &&
      tc->frames < (fps < 60 ? 2 : 4)) {
    return refuse(text, TimeFormat::Timecode);
  }
  // timecode_start is in samples and is subtracted after conversion, the reverse of the addition
  // in format_position.
  return sat_sub(tc->to_samples(rate, sample_rate), timecode_start);
}

std::expected<std::int64_t, TimeError> parse_feet_frames(std::string_view text, std::uint32_t sample_rate,
                                                        timecode::FrameRate rate, std::int64_t feet_frames_start) {
  const auto plus = text.find('+');
  if (plus == std::string_view::npos) return refuse(text, TimeFormat::FeetFrames);
  const auto feet = read_integer(trim(text.substr(0, plus)));
  const auto frames = read_integer(trim(text.substr(plus + 1)));
  if (!feet || !frames) return refuse(text, TimeFormat::FeetFrames);
  // The frame part is not limited to 15, so "1+20" is 36 frames. The offset comes off while the
  // total is still in frames, before the conversion to samples.
  const std::int64_t total =
      sat_sub(sat_add(sat_mul(*feet, timecode::kFramesPerFoot), *frames), feet_frames_start);
  return timecode::samples_at_frame(rate, total, sample_rate);
}

std::expected<std::int64_t, TimeError> parse_samples(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    // Grouping marks are dropped wherever they stand, so "48,000" and "48_000" both read as 48000;
    // a refusal still reports the text with its marks.
    if (c != ',' && c != '_') digits.push_back(c);
  }
  const auto value = read_integer(digits);
  if (!value) return refuse(text, TimeFormat::Samples);
  return *value;
}

}  // namespace

// These views point to string literals and stay valid for the whole run.
std::string_view id(TimeFormat format) noexcept { return info(format).id; }
std::string_view label(TimeFormat format) noexcept { return info(format).label; }
std::string_view name(TimeFormat format) noexcept { return info(format).name; }

template <>
std::optional<TimeFormat> from_id<TimeFormat>(std::string_view text) noexcept {
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    const auto& f = kFormats[i];
    // The id must match exactly, the label in any letter case: "min_secs" and "TIME" both find
    // MinSecs, but the stored name "MinSecs" does not.
    if (f.id == text || ascii_iequal(f.label, text)) return static_cast<TimeFormat>(i);
  }
  return std::nullopt;
}

std::string format_position(std::int64_t position, TimeFormat format, std::uint32_t sample_rate,
                            const tempo::TempoMap& map, timecode::FrameRate rate, std::int64_t timecode_start,
                            std::int64_t feet_frames_start) {
  switch (format) {
    case TimeFormat::BarsBeats: {
      const auto bb = map.bar_beat_at(position, sample_rate);
      return bars_beats_text(bb.bar, bb.beat, bb.tick);
    }
    case TimeFormat::MinSecs: return min_secs_text(position, sample_rate);
    case TimeFormat::Timecode:
      // Timecode shifts the position in samples before it is turned into frames, whereas the feet
      // and frames offset below is itself a frame count; the two are not interchangeable.
      return timecode_text(sat_add(position, timecode_start), sample_rate, rate);
    case TimeFormat::FeetFrames:
      return feet_frames_text(position, sample_rate, rate, feet_frames_start);
    case TimeFormat::Samples: break;
  }
  // Plain samples, and any value outside the enumeration, end up here as a bare number.
  return std::to_string(position);
}

// start matters only for bars and beats, where the same number of samples can span different
// musical lengths depending on the tempo there.
std::string format_length(std::int64_t start, std::int64_t length, TimeFormat format, std::uint32_t sample_rate,
                          const tempo::TempoMap& map, timecode::FrameRate rate) {
  switch (format) {
    case TimeFormat::BarsBeats: {
      const std::int64_t t0 = map.samples_to_ticks(start, sample_rate);
      const std::int64_t t1 = map.samples_to_ticks(sat_add(start, length), sample_rate);
      // A negative length shows as zero in this format.
      const std::int64_t d = std::max<std::int64_t>(sat_sub(t1, t0), 0);
      // The whole length counts in the meter in force where it starts.
      const auto meter = map.meter_at_tick(t0);
      const std::int64_t bar = meter.ticks_per_bar();
      const std::int64_t beat = meter.ticks_per_beat();
      // Counts from 0, unlike a position. In 4/4 a length of 5000 ticks is one bar of 3840,
      // leaving 1160, which is one beat of 960 and 200 ticks: "1| 1| 200". Both divisors are at
      // least 1 by the rules of MeterEvent.
      return bars_beats_text(d / bar, (d % bar) / beat, (d % bar) % beat);
    }
    case TimeFormat::Timecode: return timecode_text(length, sample_rate, rate);
    // Zero offsets, because a length must not be shifted by where the session's timecode or film
    // count begins.
    default: return format_position(length, format, sample_rate, map, rate, 0, 0);
  }
}

std::expected<std::int64_t, TimeError> parse_position(std::string_view text, TimeFormat format,
                                                      std::uint32_t sample_rate, const tempo::TempoMap& map,
                                                      timecode::FrameRate rate, std::int64_t timecode_start,
                                                      std::int64_t feet_frames_start) {
  const std::string_view trimmed = trim(text);
  switch (format) {
    case TimeFormat::BarsBeats: return parse_bars_beats(trimmed, sample_rate, map);
    case TimeFormat::MinSecs: return parse_min_secs(trimmed, sample_rate);
    case TimeFormat::Timecode: return parse_timecode(trimmed, sample_rate, rate, timecode_start);
    case TimeFormat::FeetFrames:
      return parse_feet_frames(trimmed, sample_rate, rate, feet_frames_start);
    case TimeFormat::Samples: break;
  }
  return parse_samples(trimmed);
}

}  // namespace davud_time::format

namespace davud_json {

namespace {
// Repeats the name column of kFormats in the same order. Writing takes the name from that table
// and reading casts the index found in this one, so a difference between them would make a saved
// format fail to load or load as another.
constexpr std::array<std::string_view, 5> kNames = {"BarsBeats", "MinSecs", "Timecode", "FeetFrames", "Samples"};
}  // namespace

void Codec<davud_time::format::TimeFormat>::write(Writer& writer, davud_time::format::TimeFormat value) {
  write_unit_variant(writer, davud_time::format::name(value));
}

Result<davud_time::format::TimeFormat> Codec<davud_time::format::TimeFormat>::read(Reader& reader) {
  auto index = read_unit_variant(reader, kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<davud_time::format::TimeFormat>(*index);
}

}  // namespace davud_json
