#include "davud/model/track_clipset.h"

#include <algorithm>
#include <array>

#include "davud/time/saturating.h"
#include "json_support.h"

namespace davud_model::track {

std::int64_t Clipset::end() const noexcept {
  std::int64_t latest = 0;
  bool any = false;
  for (const clip::Clip& c : clips) {
    latest = any ? std::max(latest, c.end()) : c.end();
    any = true;
  }
  return latest;
}

void Clipset::sort() {
  clips.stable_sort([](const clip::Clip& a, const clip::Clip& b) {
    return a.start != b.start ? a.start < b.start : a.id.value < b.id.value;
  });
}

clip::Clip* Clipset::clip_mut(ClipId id) {
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].id == id) return &clips.mut(i);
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
