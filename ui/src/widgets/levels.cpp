/*
 * Converts clip levels between dB and a 0 to 1 position, and writes levels and pan as short text.
 */
#include "davud/ui/widgets/levels.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace davud_ui::widgets {

namespace {
constexpr float floor_db = -144.0F;
constexpr float top_db = 36.0F;
constexpr float knee_db = -36.0F;
constexpr float knee_pos = 0.25F;
constexpr float linear_span = 72.0F;
constexpr float power_span = 108.0F;
}  // namespace

// Linear above the knee, so 0 dB gives 0.25 + 0.75 * 36 / 72 = 0.625; below it a power curve
// squeezes 108 dB into the lowest quarter.
float clip_level_to_pos(float db) {
  if (!std::isfinite(db)) db = floor_db;
  db = std::clamp(db, floor_db, top_db);
  if (db >= knee_db) return knee_pos + (1.0F - knee_pos) * (db - knee_db) / linear_span;
  const float a = (knee_db - db) / power_span;
  return knee_pos * (1.0F - std::pow(a, 2.0F / 3.0F));
}

float clip_level_from_pos(float pos) {
  if (!std::isfinite(pos)) pos = 0.0F;
  pos = std::clamp(pos, 0.0F, 1.0F);
  if (pos >= knee_pos) return (pos - knee_pos) / (1.0F - knee_pos) * linear_span + knee_db;
  // The exponent 1.5 undoes the 2/3 above, so change both together.
  return knee_db - power_span * std::pow(1.0F - 4.0F * pos, 1.5F);
}

std::string db_text(float db) {
  if (db <= -143.9F) return "-inf";
  return fmt::format("{:.1f}", db);
}

// Writes -0.25 as "<25" and 0.3 as "30>".
std::string pan_text(float pan) {
  const float scaled = std::round(pan * 100.0F);
  int n = 0;
  if (std::isnan(scaled)) {
    n = 0;
  } else if (scaled >= static_cast<float>(INT_MAX)) {
    n = INT_MAX;
  } else if (scaled <= static_cast<float>(INT_MIN)) {
    n = INT_MIN;
  } else {
    n = static_cast<int>(scaled);
  }
  if (n == 0) return "0";
  // Widened first because negating INT_MIN would overflow an int.
  if (n < 0) return fmt::format("<{}", -static_cast<long long>(n));
  return fmt::format("{}>", n);
}

}  // namespace davud_ui::widgets
