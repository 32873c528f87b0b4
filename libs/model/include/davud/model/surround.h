#pragma once
// A surround pan: where a signal sits in a multichannel speaker layout. Held
// by a strip and by each of its sends; the mixing engine turns it into
// per-speaker gains.

#include "davud/json/codec.h"

namespace davud_model::mixer {

struct SurroundPan {
  float x = 0.0F;            // left (-1) to right (1)
  float y = 1.0F;            // back (-1) to front (1)
  float z = 0.0F;            // height, 0 ear level to 1 fully overhead
  float divergence = 0.0F;   // spread around the direction, 0 to 1
  float center = 100.0F;     // percent of the centre speaker's part kept there
  float lfe_db = -144.0F;    // LFE feed, -144 (none) to +12 dB

  // The front-edge position matching a stereo pan; a non-finite pan counts as 0.
  static SurroundPan from_stereo(float pan) noexcept;

  // Each field on its own: non-finite to its default, then into its range.
  void sanitize() noexcept;

  // Numeric comparison: a NaN field never compares equal, -0 equals 0.
  friend bool operator==(const SurroundPan&, const SurroundPan&) = default;
};

}  // namespace davud_model::mixer

// All six keys, always. Reading: every key optional (an empty object is the
// default), values taken as they are; an array of up to six numbers too.
// A field that is not finite is written as its default.
template <>
struct davud_json::Codec<davud_model::mixer::SurroundPan> {
  static void write(Writer& out, const davud_model::mixer::SurroundPan& value);
  static Result<davud_model::mixer::SurroundPan> read(Reader& in);
};
