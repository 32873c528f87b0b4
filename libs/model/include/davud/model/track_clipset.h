#pragma once
// One version of a track's clips: a named clip list. The track plays and
// edits its active version; the others wait as alternatives.

#include <cstdint>
#include <string>

#include "davud/json/codec.h"
#include "davud/model/clip.h"
#include "davud/model/cow.h"
#include "davud/model/ids.h"

namespace davud_model::track {

struct Clipset {
  std::string name;
  // Kept in (start, id) order by the edits; shared between session snapshots
  // until a clip of the version changes.
  CowList<clip::Clip> clips;

  static Clipset create(std::string name) { return Clipset{std::move(name), {}}; }

  // The latest clip end (start + length, saturating); 0 without clips.
  std::int64_t end() const noexcept;
  // Orders the clips stably by start, then by id as unsigned numbers.
  void sort();
  // The first clip with that id, for changing in place (copied first when
  // shared); none when the version has no such clip.
  clip::Clip* clip_mut(ClipId id);

  friend bool operator==(const Clipset&, const Clipset&) = default;
};

}  // namespace davud_model::track

// {"name": "...", "clips": [...]}, or the array [name, clips].
template <>
struct davud_json::Codec<davud_model::track::Clipset> {
  static void write(Writer& out, const davud_model::track::Clipset& value);
  static Result<davud_model::track::Clipset> read(Reader& in);
};
