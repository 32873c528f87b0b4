#include "davud/model/mix_snapshot.h"

#include <array>

#include "davud/json/record.h"
#include "davud/model/text.h"
#include "json_support.h"

namespace davud_model::mixer {

void MixSnapshot::sanitize() {
  session::truncate_chars(name, session::kMaxNameChars);
  for (auto& entry : tracks) entry.second.sanitize();
}

}  // namespace davud_model::mixer

namespace davud_json {

using davud_model::mixer::MixSnapshot;

namespace mix_snapshot_json {
constexpr std::array<Field, 2> kFields = {{{"name"}, {"tracks"}}};
}  // namespace mix_snapshot_json

void Codec<MixSnapshot>::write(Writer& out, const MixSnapshot& snapshot) {
  out.begin_object();
  write_field(out, "name", snapshot.name);
  out.key("tracks");
  davud_model::detail::write_pairs(out, snapshot.tracks);
  out.end_object();
}

Result<MixSnapshot> Codec<MixSnapshot>::read(Reader& in) {
  MixSnapshot snapshot;
  auto done = read_record(in, "struct MixSnapshot", mix_snapshot_json::kFields,
                          [&](std::size_t field, Reader& r) -> Result<void> {
                            if (field == 0) return read_into(r, snapshot.name);
                            auto tracks = davud_model::detail::read_pairs<davud_model::TrackId, davud_model::mixer::Mixer>(r);
                            if (!tracks) return std::unexpected(std::move(tracks.error()));
                            snapshot.tracks = std::move(*tracks);
                            return {};
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return snapshot;
}

}  // namespace davud_json
