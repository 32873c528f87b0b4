/*
 * Repairs a named set of channel strips and gives it a JSON form, in which the strips are a list
 * of pairs of track id and strip. The mapping itself repairs nothing; that is left to sanitize().
 */
#include "davud/model/mix_snapshot.h"

#include <string_view>

#include "davud/json/mapping.h"
#include "davud/model/text.h"
#include "json_support.h"

namespace davud_model::mixer {

void MixSnapshot::sanitize() {
  session::truncate_chars(name, session::kMaxNameChars);
  // Only the strips are repaired; the track ids they are paired with stay as they are.
  for (auto& entry : tracks) entry.second.sanitize();
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::MixSnapshot;

template <>
struct Mapping<MixSnapshot> {
  static constexpr std::string_view expecting = "struct MixSnapshot";
  static void map(auto& io, auto& snapshot) {
    io.required("name", snapshot.name);
    io.required("tracks", snapshot.tracks,
                as<davud_model::detail::PairList<davud_model::TrackId, davud_model::mixer::Mixer>>);
  }
};

void Codec<MixSnapshot>::write(Writer& out, const MixSnapshot& snapshot) { write_mapped(out, snapshot); }

Result<MixSnapshot> Codec<MixSnapshot>::read(Reader& in) { return read_mapped<MixSnapshot>(in); }

}  // namespace davud_json
