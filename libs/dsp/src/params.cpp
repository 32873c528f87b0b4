/*
 * Describes parameters and holds their current values. ParamInfo limits a value, converts it to
 * and from a 0 to 1 control position and formats it as text, and its conversions and text go
 * through clamp. Params keeps one value for each description at the same index, found by a linear
 * search on the id, and values set later pass through that same clamp.
 */
#include "davud/dsp/params.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace davud_dsp {

namespace {

// Indexed by the numeric value of Unit, so the order here has to follow the enum.
constexpr std::array<std::string_view, 11> kUnitNames = {"None",      "Db",        "Hz",    "Ms",      "Percent", "Ratio",
                                                         "Semitones", "Cents",     "Seconds", "Toggle", "Choice"};

// Fixed-point text with `decimals` digits after the point.
std::string fixed_text(float value, int decimals) {
  std::array<char, 64> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  if (ec != std::errc{}) return {};
  return std::string(buffer.data(), end);
}

std::string shortest_text(float value) {
  std::array<char, 64> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc{}) return {};
  return std::string(buffer.data(), end);
}

bool is_whole_unit(Unit unit) { return unit == Unit::Toggle || unit == Unit::Choice; }

}  // namespace

std::string_view unit_name(Unit unit) {
  const auto index = static_cast<std::size_t>(unit);
  return index < kUnitNames.size() ? kUnitNames[index] : std::string_view{"None"};
}

std::string_view taper_name(Taper taper) { return taper == Taper::Log ? "Log" : "Linear"; }

// NaN becomes the default before the limits apply. The nested min and max, unlike std::clamp, stay
// defined if min exceeds max; max wins then.
float ParamInfo::clamp(float value) const {
  if (std::isnan(value)) value = default_value;
  value = std::min(std::max(value, min), max);
  // Rounding can step outside a fractional limit, hence the second clamp: with max 2.5, an input
  // of 2.6 is limited to 2.5, rounds to 3 and returns to 2.5.
  if (is_whole_unit(unit)) value = std::min(std::max(std::round(value), min), max);
  return value;
}

float ParamInfo::to_normalized(float value) const {
  const float v = clamp(value);
  // Written as a negation so that an empty, reversed or NaN range gives 0 instead of a division by
  // zero.
  if (!(max - min > 0.0f)) return 0.0f;
  double n = 0.0;
  if (taper == Taper::Log && min > 0.0f) {
    // Equal ratios take equal travel: from 20 to 20000, a value of 200 sits at one third. A
    // logarithm needs a positive min, so other ranges fall through to linear, and from_normalized
    // makes the same choice to stay its inverse.
    n = std::log(static_cast<double>(v) / min) / std::log(static_cast<double>(max) / min);
  } else {
    n = (static_cast<double>(v) - min) / (static_cast<double>(max) - min);
  }
  return static_cast<float>(std::clamp(n, 0.0, 1.0));
}

float ParamInfo::from_normalized(float normalized) const {
  double n = std::isnan(normalized) ? 0.0 : std::clamp(static_cast<double>(normalized), 0.0, 1.0);
  double v = 0.0;
  if (taper == Taper::Log && min > 0.0f) {
    v = min * std::pow(static_cast<double>(max) / min, n);
  } else {
    v = n * (static_cast<double>(max) - min) + min;
  }
  // Clamping again absorbs rounding at the ends and snaps toggles and choices to whole steps.
  return clamp(static_cast<float>(v));
}

std::string ParamInfo::format(float value) const {
  const float v = clamp(value);
  switch (unit) {
    case Unit::None: return fixed_text(v, 2);
    // The clamp above comes first, so a parameter whose min is -60 shows -60.0 dB and never
    // reaches -inf.
    case Unit::Db: return v <= -95.9f ? std::string("-inf dB") : fixed_text(v, 1) + " dB";
    case Unit::Hz: return v >= 1000.0f ? fixed_text(v / 1000.0f, 2) + " kHz" : fixed_text(v, 1) + " Hz";
    case Unit::Ms: return fixed_text(v, 1) + " ms";
    case Unit::Percent: return fixed_text(v, 0) + "%";
    case Unit::Ratio: return fixed_text(v, 1) + ":1";
    case Unit::Semitones: return fixed_text(v, 0) + " st";
    case Unit::Cents: return fixed_text(v, 0) + " ct";
    case Unit::Seconds: return fixed_text(v, 2) + " s";
    case Unit::Toggle: return v >= 0.5f ? "On" : "Off";
    case Unit::Choice: {
      const double truncated = std::trunc(static_cast<double>(v));
      // A negative value selects the first choice, since converting it straight to an unsigned
      // index would be undefined.
      const std::size_t index = truncated > 0.0 ? static_cast<std::size_t>(truncated) : 0;
      if (index < choices.size()) return choices[index];
      return shortest_text(v);
    }
  }
  return fixed_text(v, 2);
}

// Returns a pointer into the caller's storage, valid only as long as that lives. With duplicate
// ids the first one wins.
const ParamInfo* find_param(std::span<const ParamInfo> infos, std::string_view id) {
  for (const ParamInfo& info : infos) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

std::optional<std::size_t> find_param_index(std::span<const ParamInfo> infos, std::string_view id) {
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (infos[i].id == id) return i;
  }
  return std::nullopt;
}

Params::Params(std::span<const ParamInfo> infos) : infos_(infos) {
  values_.reserve(infos.size());
  // Defaults are stored as given, without passing through clamp.
  for (const ParamInfo& info : infos) values_.push_back(info.default_value);
}

std::optional<float> Params::get(std::string_view id) const {
  const auto index = find_param_index(infos_, id);
  if (!index || *index >= values_.size()) return std::nullopt;
  return values_[*index];
}

// Stores the clamped value and reports which slot changed; an unknown id changes nothing.
std::optional<std::size_t> Params::set_indexed(std::string_view id, float value) {
  const auto index = find_param_index(infos_, id);
  if (!index || *index >= values_.size()) return std::nullopt;
  values_[*index] = infos_[*index].clamp(value);
  return index;
}

bool Params::set(std::string_view id, float value) { return set_indexed(id, value).has_value(); }

}  // namespace davud_dsp
