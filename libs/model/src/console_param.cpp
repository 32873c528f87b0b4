/*
 * Turns a console parameter's value into the text shown for it, and maps between the value and a
 * control's travel from 0 to 1. The parameter's kind picks both the text form and the law of the
 * travel. Both directions ask is_log() for that law, so within min and max they undo each other. A
 * kind added to the enum needs a case in text(), and one in is_log() if its travel is logarithmic.
 */
#include "davud/model/console_param.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace davud_model::console {
namespace {

// printf-style formatting of one number; the texts are short.
template <class... Args>
std::string printed(const char* format, Args... args) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the length it wanted, which may exceed the buffer: the text is then cut to 63
  // characters. A negative length, an encoding failure, gives an empty text.
  return std::string(buffer, length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

std::string fixed(float value, int decimals) {
  if (std::isnan(value)) return "NaN";
  return printed("%.*f", decimals, static_cast<double>(value));
}

std::string signed_fixed(float value) {
  if (std::isnan(value)) return "NaN";
  return printed("%+.1f", static_cast<double>(value));
}

std::string choice_text(std::span<const std::string_view> choices, float value) {
  if (choices.empty()) return {};
  // Halves round away from zero; a negative or NaN value is the first label.
  const float rounded = std::round(value);
  std::size_t index = 0;
  if (rounded > 0.0F) {
    // The bound is compared as a float before the cast, because casting an infinite or huge float
    // to an integer is undefined. With three choices, 1.5 gives index 2 and so does 40.
    index = rounded >= static_cast<float>(choices.size()) ? choices.size() - 1 : static_cast<std::size_t>(rounded);
  }
  return std::string(choices[index]);
}

}  // namespace

bool ChannelParam::is_log() const noexcept {
  switch (kind) {
    case ParamKind::LimitRatio:
    case ParamKind::Ratio:
    case ParamKind::Millis:
    case ParamKind::Hertz:
    case ParamKind::Q: return true;
    default: return false;
  }
}

std::string ChannelParam::text(float value) const {
  switch (kind) {
    case ParamKind::Switch: return value >= 0.5F ? "in" : "out";
    case ParamKind::Choice: return choice_text(choices, value);
    case ParamKind::Db: return signed_fixed(value) + " dB";
    case ParamKind::Dbu: return signed_fixed(value) + " dBu";
    case ParamKind::Number: return fixed(value, 1);
    // From 19.95 on, one decimal would round to 20.0, so the word takes over exactly where that
    // number would appear.
    case ParamKind::LimitRatio: return value >= 19.95F ? "LIMIT" : fixed(value, 1) + ":1";
    case ParamKind::Percent: return fixed(value * 100.0F, 0) + "%";
    case ParamKind::Ratio: return fixed(value, 1) + ":1";
    case ParamKind::Millis:
      if (value >= 1000.0F) return fixed(value / 1000.0F, 2) + " s";
      if (value < 10.0F) return fixed(value, 1) + " ms";
      return fixed(value, 0) + " ms";
    case ParamKind::Hertz:
      if (value >= 1000.0F) return fixed(value / 1000.0F, 1) + " kHz";
      return fixed(value, 0) + " Hz";
    case ParamKind::Q: return "Q " + fixed(value, 1);
  }
  return {};
}

float ChannelParam::value_at(float travel) const noexcept {
  const float t = std::clamp(travel, 0.0F, 1.0F);
  // Equal steps of travel multiply the value by equal factors: from 20 to 20000, travel 0.5 gives
  // 20 * 1000^0.5, about 632. This needs min and max above zero.
  if (is_log()) return min * std::pow(max / min, t);
  return min + t * (max - min);
}

float ChannelParam::travel_of(float value) const noexcept {
  const float v = std::clamp(value, min, max);
  if (is_log()) return std::log(v / min) / std::log(max / min);
  // The floor on the divisor makes a linear range with min equal to max give 0 instead of dividing
  // zero by zero.
  return (v - min) / std::max(max - min, 0.000001F);
}

}  // namespace davud_model::console
