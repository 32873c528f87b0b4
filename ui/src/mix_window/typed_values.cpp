/*
 * Turns typed text into a level in decibels or a pan position, or nullopt when no number can be
 * read. Both parsers first trim, lower the ASCII letters and turn commas into points, then remove
 * their own marks and pass the rest to one strict number reader. The order matters because that
 * reader knows only a lower-case e and a point. Numbers outside the range are clamped, not
 * refused.
 */
#include "davud/ui/mix_window/typed_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace davud_ui::mix_window::sends {

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

// The result points into the caller's text, which must outlive it unchanged. Blank text gives an
// empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number in the usual notation: sign, digits with at most one
// point and at least one digit, an optional exponent. The words inf,
// infinity and nan read as numbers that are not finite.
std::optional<double> decimal(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == "inf" || body == "infinity" || body == "nan") return std::nullopt;
  std::size_t i = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < body.size(); ++i) {
    if (digit(body[i])) {
      ++digits;
    } else if (body[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // This also stops a second sign: "--6" leaves "-6" here, which from_chars alone would accept.
  if (digits == 0) return std::nullopt;
  if (i < body.size()) {
    if (body[i] != 'e') return std::nullopt;
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const std::size_t exponent_digits_from = j;
    while (j < body.size() && digit(body[j])) ++j;
    if (j == exponent_digits_from || j != body.size()) return std::nullopt;
  }
  double value = 0.0;
  // from_chars ignores the locale and refuses a leading plus, hence the sign is taken off above.
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large is not finite; too small is zero.
    const bool huge = body.find("e-") == std::string_view::npos;
    if (huge) return std::nullopt;
    value = 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

void replace_commas(std::string& text) { std::replace(text.begin(), text.end(), ',', '.'); }

}  // namespace

std::optional<float> parse_db(std::string_view text) {
  std::string clean = lowered(trimmed(text));
  // Removing the unit can bare a blank, so the text is trimmed again: "-6,5 dB" becomes "-6,5 ",
  // then "-6.5".
  for (auto at = clean.find("db"); at != std::string::npos; at = clean.find("db")) clean.erase(at, 2);
  replace_commas(clean);
  const std::string_view body = trimmed(clean);
  // Has to come before decimal, which refuses every infinity.
  if (body == "off" || body == "-inf" || body == "-infinity") return -144.0F;
  const auto value = decimal(body);
  if (!value) return std::nullopt;
  return static_cast<float>(std::clamp(*value, -144.0, 12.0));
}

std::optional<float> parse_pan(std::string_view text) {
  std::string clean = lowered(trimmed(text));
  replace_commas(clean);
  std::string_view body = clean;
  double sign = 1.0;
  if (!body.empty() && (body.front() == '<' || body.front() == 'l')) {
    sign = -1.0;
    body.remove_prefix(1);
  } else if (!body.empty() && body.back() == '>') {
    body.remove_suffix(1);
  } else if (!body.empty() && body.front() == 'r') {
    body.remove_prefix(1);
  }
  body = trimmed(body);
  const auto number = decimal(body);
  if (!number) return std::nullopt;
  double value = sign * *number;
  // A number counts as percent unless it has a point and lies within one: "<50" gives -0.5, "0.5"
  // stays 0.5, "1" gives 0.01 but "1.0" gives 1.0.
  const bool fraction = body.find('.') != std::string_view::npos && std::abs(value) <= 1.0;
  if (!fraction) value /= 100.0;
  if (!std::isfinite(value)) return std::nullopt;
  return static_cast<float>(std::clamp(value, -1.0, 1.0));
}

}  // namespace davud_ui::mix_window::sends
