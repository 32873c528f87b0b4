#include "davud/time/timecode.h"

#include <charconv>
#include <string>

#include "davud/time/saturating.h"

namespace davud_time::timecode {

namespace {

struct RateInfo {
  FrameRate rate;
  std::uint32_t numerator;
  std::uint32_t denominator;
  std::string_view name;
};

// Indexed by the enumeration's value.
constexpr RateInfo kRates[] = {
    {FrameRate::Fps23_976, 24000, 1001, "Fps23_976"},
    {FrameRate::Fps24, 24, 1, "Fps24"},
    {FrameRate::Fps25, 25, 1, "Fps25"},
    {FrameRate::Fps29_97, 30000, 1001, "Fps29_97"},
    {FrameRate::Fps29_97Drop, 30000, 1001, "Fps29_97Drop"},
    {FrameRate::Fps30, 30, 1, "Fps30"},
    {FrameRate::Fps47_952, 48000, 1001, "Fps47_952"},
    {FrameRate::Fps48, 48, 1, "Fps48"},
    {FrameRate::Fps50, 50, 1, "Fps50"},
    {FrameRate::Fps59_94, 60000, 1001, "Fps59_94"},
    {FrameRate::Fps59_94Drop, 60000, 1001, "Fps59_94Drop"},
    {FrameRate::Fps60, 60, 1, "Fps60"},
    {FrameRate::Fps100, 100, 1, "Fps100"},
    {FrameRate::Fps119_88, 120000, 1001, "Fps119_88"},
    {FrameRate::Fps120, 120, 1, "Fps120"},
};

constexpr const RateInfo& info(FrameRate rate) noexcept {
  const auto i = static_cast<std::size_t>(rate);
  return i < std::size(kRates) ? kRates[i] : kRates[5];  // an out-of-set value counts as 30 fps
}

constexpr bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

constexpr bool is_separator(char c) noexcept { return c == ':' || c == ';' || c == '.'; }

// One timecode field: optional sign, then one or more ASCII digits, within
// the signed 64-bit range and not negative ("-0" reads as 0).
std::optional<std::int64_t> read_field(std::string_view part) noexcept {
  part = trim(part);
  bool minus = false;
  if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
    minus = part.front() == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || ptr != part.data() + part.size()) return std::nullopt;
  if (minus && value != 0) return std::nullopt;
  return value;
}

// At least two digits, more when needed; a negative field keeps its sign.
void append_field(std::string& out, std::int64_t v) {
  if (v < 0) out.push_back('-');
  const std::string digits = std::to_string(magnitude(v));
  if (digits.size() < 2) out.push_back('0');
  out += digits;
}

}  // namespace

std::uint32_t numerator(FrameRate rate) noexcept { return info(rate).numerator; }

std::uint32_t denominator(FrameRate rate) noexcept { return info(rate).denominator; }

std::uint32_t nominal(FrameRate rate) noexcept {
  const auto& i = info(rate);
  return (i.numerator + i.denominator / 2) / i.denominator;
}

bool is_drop_frame(FrameRate rate) noexcept {
  return rate == FrameRate::Fps29_97Drop || rate == FrameRate::Fps59_94Drop;
}

std::string_view name(FrameRate rate) noexcept { return info(rate).name; }

std::optional<FrameRate> frame_rate_from_name(std::string_view text) noexcept {
  for (const auto& i : kRates) {
    if (i.name == text) return i.rate;
  }
  return std::nullopt;
}

namespace {
// The start of a frame before saturation; frame magnitudes below 2^64 keep it
// under 2^96.
Int128 frame_start(const RateInfo& i, Int128 frame, std::uint32_t sample_rate) noexcept {
  const UInt128 m = static_cast<UInt128>(frame < 0 ? -frame : frame);
  const auto s = static_cast<Int128>((m * sample_rate * i.denominator + i.numerator / 2) / i.numerator);
  return frame < 0 ? -s : s;
}
}  // namespace

std::int64_t samples_at_frame(FrameRate rate, std::int64_t frame, std::uint32_t sample_rate) noexcept {
  return saturate(frame_start(info(rate), frame, sample_rate));
}

std::int64_t frames_at(FrameRate rate, std::int64_t samples, std::uint32_t sample_rate) noexcept {
  if (sample_rate == 0) return 0;
  const auto& i = info(rate);
  const Int128 n = static_cast<Int128>(samples) * i.numerator;
  const Int128 d = static_cast<Int128>(sample_rate) * i.denominator;
  Int128 q = n / d;
  if (n % d != 0 && n < 0) --q;  // toward minus infinity: sample -1 is in frame -1
  if (q > kInt64Max || q < kInt64Min) return 0;
  // samples_at_frame rounds a frame's start to the nearest sample, so a start
  // rounded down (frame 2 at 29.97 fps and 48 kHz starts at 3203, before its
  // exact 3203.2) would read back as the frame before it. Count the frame whose
  // rounded start is at or before the position instead; the floor above is
  // never past it and at most one frame short.
  if (frame_start(i, q + 1, sample_rate) <= samples) ++q;
  return q > kInt64Max ? 0 : static_cast<std::int64_t>(q);
}

std::expected<Timecode, TimeError> Timecode::parse(std::string_view text) {
  auto refuse = [text] { return std::unexpected(TimeError::parse(std::string(text), "timecode")); };
  std::string_view rest = trim(text);
  Timecode tc;
  if (!rest.empty() && rest.front() == '-') {
    tc.negative = true;
    rest.remove_prefix(1);
  }
  std::int64_t fields[4] = {};
  std::size_t count = 0;
  while (true) {
    std::size_t cut = 0;
    while (cut < rest.size() && !is_separator(rest[cut])) ++cut;
    if (count == 4) return refuse();
    auto value = read_field(rest.substr(0, cut));
    if (!value) return refuse();
    fields[count++] = *value;
    if (cut == rest.size()) break;
    rest.remove_prefix(cut + 1);
  }
  // Fields fill from the right: the last is always the frames.
  std::int64_t* slots[4] = {&tc.hours, &tc.minutes, &tc.seconds, &tc.frames};
  for (std::size_t k = 0; k < count; ++k) *slots[4 - count + k] = fields[k];
  return tc;
}

Timecode Timecode::from_frames(std::int64_t frames, FrameRate rate) noexcept {
  Timecode tc;
  tc.negative = frames < 0;
  const UInt128 a = magnitude(frames);
  UInt128 fps = nominal(rate);
  UInt128 c = a;
  if (is_drop_frame(rate)) {
    // The first d frame numbers of each minute are skipped, except every tenth minute.
    fps = rate == FrameRate::Fps29_97Drop ? 30 : 60;
    const UInt128 d = rate == FrameRate::Fps29_97Drop ? 2 : 4;
    const UInt128 per_ten_minutes = fps * 600 - 9 * d;
    const UInt128 per_minute = fps * 60 - d;
    const UInt128 q = a / per_ten_minutes;
    const UInt128 r = a % per_ten_minutes;
    c = a + 9 * d * q;
    if (r > d) c += d * ((r - d) / per_minute);
  }
  if (fps == 0) fps = 1;
  const UInt128 secs = c / fps;
  tc.frames = static_cast<std::int64_t>(c % fps);
  tc.hours = static_cast<std::int64_t>(secs / 3600);
  tc.minutes = static_cast<std::int64_t>((secs / 60) % 60);
  tc.seconds = static_cast<std::int64_t>(secs % 60);
  return tc;
}

Timecode Timecode::from_samples(std::int64_t samples, FrameRate rate, std::uint32_t sample_rate) noexcept {
  return from_frames(frames_at(rate, samples, sample_rate), rate);
}

std::int64_t Timecode::to_frames(FrameRate rate) const noexcept {
  const Int128 fps = nominal(rate) == 0 ? 1 : nominal(rate);
  const Int128 total_minutes = Int128{hours} * 60 + minutes;
  Int128 count = (total_minutes * 60 + seconds) * fps + frames;
  if (is_drop_frame(rate)) {
    const Int128 d = fps < 60 ? 2 : 4;
    count -= d * (total_minutes - total_minutes / 10);
  }
  return saturate(negative ? -count : count);
}

std::int64_t Timecode::to_samples(FrameRate rate, std::uint32_t sample_rate) const noexcept {
  return samples_at_frame(rate, to_frames(rate), sample_rate);
}

std::string Timecode::format(FrameRate rate) const {
  std::string out;
  out.reserve(16);
  if (negative) out.push_back('-');
  append_field(out, hours);
  out.push_back(':');
  append_field(out, minutes);
  out.push_back(':');
  append_field(out, seconds);
  out.push_back(is_drop_frame(rate) ? ';' : ':');
  append_field(out, frames);
  return out;
}

FeetFrames feet_frames(std::int64_t samples, FrameRate rate, std::uint32_t sample_rate,
                       std::int64_t start) noexcept {
  const std::int64_t total = sat_add(start, frames_at(rate, samples, sample_rate));
  return FeetFrames{floor_div(total, kFramesPerFoot), floor_mod(total, kFramesPerFoot)};
}

}  // namespace davud_time::timecode
