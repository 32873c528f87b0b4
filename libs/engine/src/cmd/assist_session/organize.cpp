/*
 * Puts a project's tracks in order by tidying their names, colouring the playing ones by family
 * and sorting them by studio_key. Names are tidied first, because role, colour and sort key are
 * all read from them. The ids noted before the sort serve to count moved tracks, and a run that
 * changes nothing returns an error instead of a result.
 */
#include "davud/engine/cmd/assist_session/organize.h"

#include <algorithm>
#include <map>
#include <vector>

#include "../assist/unicode_text.h"
#include "davud/engine/cmd/assist_session/routing.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist_session {

using assist::Role;
using davud_model::track::TrackKind;

namespace {

// Ranks roles inside one family only, so equal numbers in different families do not clash. Roles
// not listed share place 0 with the family's first.
std::uint8_t place_in_family(Role role) {
  switch (role.value) {
    case Role::Snare: case Role::Pad: case Role::BackingVocals: return 1;
    case Role::Cymbals: case Role::Lead: return 2;
    case Role::Drums: return 3;
    default: return 0;
  }
}

bool plays(TrackKind kind) { return kind == TrackKind::Audio || kind == TrackKind::Instrument; }

}  // namespace

// The first number parts the kinds: 0 for audio and instrument tracks, 1 for the others, 3 for the
// master. Tracks that do not play share fixed values after it, so the stable sort keeps their
// present order.
StudioKey studio_key(const davud_model::track::Track& track) {
  if (plays(track.kind)) {
    const Role role = Role::of(track.name);
    return {0, static_cast<std::uint8_t>(Family::of(role).value), place_in_family(role)};
  }
  if (track.kind == TrackKind::Master) return {3, 6, 0};
  return {1, 6, 0};
}

std::string tidy_name(std::string_view name) {
  std::string out;
  bool pending_blank = false;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = unicode_text::decode_at(name, i);
    if (c.valid && unicode_text::is_white_space(c.code)) {
      // A blank is only noted here and written once a further character follows, which drops
      // leading and trailing blanks: "  Lead   Vox " becomes "Lead Vox".
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      // Bytes that are not valid UTF-8 are copied unchanged.
      out.append(name.substr(i, c.size));
    }
    i += c.size;
  }
  // A name made only of blanks is kept as it was, so tidying never empties a name.
  return out.empty() ? std::string(name) : out;
}

CommandResult organize(Engine& engine, const nlohmann::ordered_json&) {
  auto& session = engine.session_mut();
  std::vector<davud_model::TrackId> before;
  before.reserve(session.tracks.size());
  std::uint64_t renamed = 0;
  std::uint64_t coloured = 0;
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    before.push_back(session.tracks[i].id);
    const auto& now = session.tracks[i];
    const std::string name = tidy_name(now.name);
    const bool rename = name != now.name;
    // Judged by the tidied name, so one run settles both name and colour.
    const bool recolour = plays(now.kind) && now.color != Family::of(Role::of(name)).color();
    if (!rename && !recolour) continue;
    // Asked for only when something changes. Both decisions are made beforehand, and now is not
    // read after this call.
    auto& track = session.tracks.mut(i);
    if (rename) {
      track.name = name;
      ++renamed;
    }
    if (recolour) {
      track.color = Family::of(Role::of(name)).color();
      ++coloured;
    }
  }
  // One track in a folder is enough to leave the whole order alone, since the sort key knows
  // nothing of folders; names and colours are still updated.
  const bool in_folders =
      std::any_of(session.tracks.begin(), session.tracks.end(), [](const auto& t) { return t.folder.has_value(); });
  if (!in_folders) {
    // Each name is read once, not at every comparison.
    std::map<davud_model::TrackId, StudioKey> keys;
    for (const auto& track : session.tracks) keys.emplace(track.id, studio_key(track));
    session.tracks.stable_sort([&keys](const davud_model::track::Track& a, const davud_model::track::Track& b) {
      return keys.at(a.id) < keys.at(b.id);
    });
  }
  std::uint64_t moved = 0;
  // Counts positions that now hold another track, so bringing the last of four tracks to the top
  // counts as 4.
  for (std::size_t i = 0; i < before.size(); ++i) moved += session.tracks[i].id == before[i] ? 0 : 1;
  if (renamed == 0 && moved == 0 && coloured == 0) return std::unexpected(bad("assist.session", "the project is already in order"));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["coloured"] = coloured;
  out["moved"] = moved;
  out["renamed"] = renamed;
  out["tracks"] = session.tracks.size();
  return out;
}

}  // namespace davud_engine::cmd::assist_session
