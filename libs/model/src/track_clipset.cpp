#include "davud/model/track_clipset.h"

#include <algorithm>
#include <array>

#include "davud/model/clip_list.h"
#include "davud/time/saturating.h"
#include "json_support.h"

namespace davud_model::track {

std::int64_t Clipset::end() const noexcept {
  std::int64_t latest = 0;
  for (std::size_t c = 0; c < clips.chunk_count(); ++c) {
    const std::int64_t reach = clips.summary(c).max_end;
    latest = c == 0 ? reach : std::max(latest, reach);
  }
  return latest;
}

void Clipset::sort() {
  if (clip::in_order(clips)) return;
  clips.stable_sort([](const clip::Clip& a, const clip::Clip& b) {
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

namespace clipset_json_detail {
constexpr std::array<Field, 2> kClipsetFields = {{{"name"}, {"clips"}}};
}  // namespace clipset_json_detail

void Codec<Clipset>::write(Writer& out, const Clipset& clipset) {
  out.begin_object();
  write_field(out, "name", clipset.name);
  write_field(out, "clips", clipset.clips);
  out.end_object();
}

Result<Clipset> Codec<Clipset>::read(Reader& in) {
  Clipset clipset;
  auto done = read_record(in, "struct Clipset", clipset_json_detail::kClipsetFields,
                          [&](std::size_t field, Reader& r) -> Result<void> {
                            return field == 0 ? read_into(r, clipset.name) : read_into(r, clipset.clips);
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return clipset;
}

}  // namespace davud_json
