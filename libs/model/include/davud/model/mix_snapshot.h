#pragma once
// A named copy of the whole mix: one stored strip per track. Applying it
// recalls each stored strip into the strip of the track with that id.

#include <string>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"
#include "davud/model/mixer.h"

namespace davud_model::mixer {

// The session keeps at most this many snapshots after loading.
inline constexpr std::size_t kMaxMixSnapshots = 64;

struct MixSnapshot {
  std::string name;
  std::vector<std::pair<TrackId, Mixer>> tracks;  // in the order stored

  // The repair after loading: the name cut to 256 characters, every stored
  // strip repaired.
  void sanitize();

  // Same name, and pair by pair the same track and an equal strip.
  friend bool operator==(const MixSnapshot&, const MixSnapshot&) = default;
};

}  // namespace davud_model::mixer

// {"name": ..., "tracks": [[7, {strip}], ...]}; also [name, tracks].
template <>
struct davud_json::Codec<davud_model::mixer::MixSnapshot> {
  static void write(Writer& out, const davud_model::mixer::MixSnapshot& value);
  static Result<davud_model::mixer::MixSnapshot> read(Reader& in);
};
