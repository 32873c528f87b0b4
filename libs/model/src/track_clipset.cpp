/*
 * Finds where a clipset's clips end, puts them in order and looks them up by id. The clips lie in
 * chunks with summaries, which spares end a walk over every clip.
 */
#include "davud/model/track_clipset.h"

#include <algorithm>
#include <string_view>

#include "davud/json/mapping.h"
#include "davud/model/clip_list.h"
#include "davud/time/saturating.h"

namespace davud_model::track {

std::int64_t Clipset::end() const noexcept {
  std::int64_t latest = 0;
  for (std::size_t c = 0; c < clips.chunk_count(); ++c) {
    const std::int64_t reach = clips.summary(c).max_end;
    // The first chunk's value is taken as it is, so clips that all end before zero give a negative
    // result: a single chunk reaching -500 gives -500, not 0.
    latest = c == 0 ? reach : std::max(latest, reach);
  }
  return latest;
}

void Clipset::sort() {
  if (clip::in_order(clips)) return;
  clips.stable_sort([](const clip::Clip& a, const clip::Clip& b) {
    // Clips that start together are ordered by id, so the result does not depend on how they were
    // added.
    return a.start != b.start ? a.start < b.start : a.id.value < b.id.value;
  });
}

clip::Clip* Clipset::clip_mut(ClipId id) {
  std::size_t i = 0;
  for (const clip::Clip& c : clips) {
    if (c.id == id) return &clips.mut(i);
    ++i;
  }
  return nullptr;
}

}  // namespace davud_model::track

namespace davud_json {

using davud_model::track::Clipset;

template <>
struct Mapping<Clipset> {
  static constexpr std::string_view expecting = "struct Clipset";
  static void map(auto& io, auto& clipset) {
    io.required("name", clipset.name);
    io.required("clips", clipset.clips);
  }
};

void Codec<Clipset>::write(Writer& out, const Clipset& clipset) { write_mapped(out, clipset); }

Result<Clipset> Codec<Clipset>::read(Reader& in) { return read_mapped<Clipset>(in); }

}  // namespace davud_json
