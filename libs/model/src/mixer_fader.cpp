#include "davud/model/mixer_fader.h"

#include <algorithm>
#include <cmath>

namespace davud_model::mixer {

// Every step is 32-bit arithmetic, so that every fader maps a level to the
// same pixel.
float fader_db_to_pos(float db) noexcept {
  if (!std::isfinite(db)) db = -144.0F;
  if (db <= -144.0F) return 0.0F;
  if (db >= -24.0F) return std::min((std::min(db, 12.0F) + 24.0F) / 36.0F * 0.75F + 0.25F, 1.0F);
  const float t = std::clamp((-24.0F - db) / 120.0F, 0.0F, 1.0F);
  constexpr float kExponent = 0.6666667F;
  return std::max((1.0F - std::pow(t, kExponent)) * 0.25F, 0.0F);
}

float fader_pos_to_db(float pos) noexcept {
  if (!std::isfinite(pos)) pos = 0.0F;
  pos = std::clamp(pos, 0.0F, 1.0F);
  if (pos <= 0.0F) return -144.0F;
  if (pos >= 0.25F) return (pos - 0.25F) / 0.75F * 36.0F - 24.0F;
  return std::pow(pos * -4.0F + 1.0F, 1.5F) * -120.0F - 24.0F;
}

}  // namespace davud_model::mixer
