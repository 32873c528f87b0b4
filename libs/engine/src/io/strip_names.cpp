/*
 * Gives the audio clips lying wholly inside a range of one track successive numbered names in
 * timeline order. name_stripped_clips narrows the range to the track, gathers clip ids in a
 * reading pass, then renames through the mutable track, taking each text from
 * StripNames::clip_name.
 */
#include "davud/engine/io/strip_names.h"

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

#include "davud/engine/io/strip.h"

namespace davud_engine::io::strip {

namespace dm = davud_model;

StripNames StripNames::from(const dm::session::AutoName& scheme) {
  return StripNames{scheme.name, scheme.suffix, scheme.number, scheme.zeros};
}

std::string StripNames::clip_name(std::uint64_t n) const {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The sum stops at the largest 64-bit value instead of wrapping. With name "Vox", zeros 2,
  // number 1, suffix "-a" and n 4 the result is "Vox005-a": the zeros are a fixed run, not a
  // padding width.
  const std::uint64_t value = number > kMax - n ? kMax : number + n;
  std::string out = name;
  // A zero count read from outside could ask for billions of characters;
  // a clip name never keeps more than this many.
  out.append(static_cast<std::size_t>(std::min(zeros, kMaxNameZeros)), '0');
  out += std::to_string(value);
  out += suffix;
  return out;
}

std::uint64_t name_stripped_clips(dm::session::Session& session, dm::TrackId track, std::int64_t start,
                                  std::int64_t end, const StripNames& names, std::uint64_t first) {
  const auto [s, e] = bounded_to_track(session, track, start, end);
  const auto index = session.track_index(track);
  if (!index || session.tracks[*index].active() == nullptr) return 0;

  struct Pick {
    std::int64_t start;
    dm::ClipId id;
  };
  std::vector<Pick> picks;
  for (const dm::clip::Clip& c : session.tracks[*index].clips()) {
    if (std::holds_alternative<dm::clip::AudioContent>(c.content) && c.start >= s && c.end() <= e) {
      picks.push_back({c.start, c.id});
    }
  }
  // The id breaks ties, so clips sharing a start get their numbers in a repeatable order.
  std::sort(picks.begin(), picks.end(),
            [](const Pick& a, const Pick& b) { return a.start != b.start ? a.start < b.start : a.id < b.id; });
  if (picks.empty()) return 0;

  // Reached only with at least one pick, so a range without matches returns before the session is
  // opened for change.
  dm::track::Track& t = session.tracks.mut(*index);
  dm::track::Clipset& set = t.clipsets[t.active_clipset];
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t k = 0; k < picks.size(); ++k) {
    const std::uint64_t n = first > kMax - k ? kMax : first + k;
    if (dm::clip::Clip* c = set.clip_mut(picks[k].id)) c->name = names.clip_name(n);
  }
  return picks.size();
}

}  // namespace davud_engine::io::strip
