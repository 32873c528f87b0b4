// Attributes of clips already on the timeline.

#include "davud/engine/cmd/clip/attributes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/render_clip.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::clip {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::ClipId;
using Ids = std::vector<ClipId>;

// Ids that find no clip are skipped, and the count returned covers just those found. An id listed
// twice is changed and counted twice, which matters for a change that adds to a value, such as the
// delta in `gain`.
template <class Change>
std::size_t for_each_found(davud_model::session::Session& session, const Ids& ids, Change change) {
  std::size_t found_count = 0;
  for (const ClipId id : ids) {
    if (auto* found = session.find_clip_mut(id)) {
      change(*found);
      ++found_count;
    }
  }
  return found_count;
}

Json ids_json(const Ids& ids) {
  // Made as an array from the start, so an empty list gives [] and not null.
  Json out = Json::array();
  for (const ClipId id : ids) out.push_back(id.value);
  return out;
}

// The flag to set comes in as a template argument, so both lock commands share this body. A
// boolean `value` is stored as given; without one the command works as a switch.
template <bool davud_model::clip::Clip::*Lock>
CommandResult lock(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  bool value = false;
  if (params.is_object() && params.contains("value") && params["value"].is_boolean()) {
    value = params["value"].get<bool>();
  } else {
    // One switch for the whole list: an id that finds nothing counts as unlocked.
    const auto& session = engine.session();
    // With one clip locked and one unlocked this gives true and both end up locked; a second run
    // finds both locked and unlocks them. An empty list gives false.
    value = std::any_of(ids.begin(), ids.end(), [&](ClipId id) {
      const auto found = session.find_clip(id);
      return !found || !(found->clip->*Lock);
    });
  }
  // The value is settled before the first clip changes, so a mixed selection ends up uniform
  // instead of each clip flipping on its own.
  for_each_found(engine.session_mut(), ids, [&](davud_model::clip::Clip& c) { c.*Lock = value; });
  return Json{{"clips", ids.size()}, {"value", value}};
}

// Brings the clips over (or sends them under) every other clip they overlap,
// by their layers: the list keeps its order, so the next clip put down
// anywhere on the track leaves the new layering as it is. The clips moved
// keep their order among themselves.
CommandResult layer(Engine& engine, const Json& params, bool to_back) {
  const Ids ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  const auto targeted = [&](const davud_model::clip::Clip& c) {
    return std::find(ids.begin(), ids.end(), c.id) != ids.end();
  };
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    const auto& track = session.tracks[t];
    // Guards the index used on the next line. Clips in the other clipsets keep their layers.
    if (track.active_clipset >= track.clipsets.size()) continue;
    const auto& clips = track.clipsets[track.active_clipset].clips;
    // The layers of the clips moved and of the others, lowest and highest.
    std::optional<std::pair<std::int64_t, std::int64_t>> moved, others;
    // One pass finds both spans. A span that stays empty means the track has no clip of that kind.
    for (const auto& c : clips) {
      auto& span = targeted(c) ? moved : others;
      span = span ? std::pair{std::min(span->first, c.layer), std::max(span->second, c.layer)}
                  : std::pair{c.layer, c.layer};
    }
    // Without a moved clip there is nothing to shift, and without another clip there is nothing to
    // pass.
    if (!moved || !others) continue;
    // Over every other clip of the track (or under) as a block: the same
    // shift for each keeps the moved clips' layers among themselves.
    const std::int64_t shift = to_back ? std::min<std::int64_t>(0, others->first - 1 - moved->second)
                                       : std::max<std::int64_t>(0, others->second + 1 - moved->first);
    if (shift == 0) continue;  // there already; leave the list shared
    const std::size_t active = track.active_clipset;
    auto& set = session.tracks.mut(t).clipsets[active].clips;
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (targeted(set[i])) set.mut(i).layer += shift;
    }
  }
  return Json::object();
}

// A JSON number rounded half away from zero; `fallback` for anything else.
double rounded_number(const Json& params, std::string_view key, double fallback) {
  if (!params.is_object()) return fallback;
  const auto it = params.find(std::string(key));
  if (it == params.end() || !it->is_number()) return fallback;
  // Integers need no rounding and are only converted.
  if (it->is_number_integer() || it->is_number_unsigned()) return it->get<double>();
  // 2.5 becomes 3 and -2.5 becomes -3.
  return std::round(it->get<double>());
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  // Text of blanks alone has no first character to keep, so it must leave before the length is
  // worked out below.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlank) - first + 1));
}

// Both branches of `gain` store their result through this, so an absolute level and a nudged one
// obey the same limits.
float clamp_level(double db) {
  return std::clamp(static_cast<float>(db), kMinLevelDb, kMaxLevelDb);
}

// Builds fresh parameters from the ids and the step alone. A `db` in the caller's own parameters
// is left out, because `gain` would prefer it to the step.
CommandResult nudge(Engine& engine, const Json& params, double step) {
  Json nudged{{"clips", ids_json(clip_ids_param(engine, params))}, {"delta_db", step}};
  return gain(engine, nudged);
}

// A colour component: a non-negative integer capped at 255, anything else 0.
std::uint8_t component(const Json& value) {
  // Unsigned is tested first because the library also reports unsigned numbers as integers, and a
  // large one would not fit the signed read below. 300 gives 255.
  if (value.is_number_unsigned()) return static_cast<std::uint8_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 255));
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint8_t>(std::min<std::int64_t>(n, 255));
  }
  return 0;
}

}  // namespace

using Ids = std::vector<davud_model::ClipId>;
using Json = nlohmann::ordered_json;

CommandResult edit_lock(Engine& engine, const Json& params) {
  return lock<&davud_model::clip::Clip::edit_locked>(engine, params);
}
CommandResult time_lock(Engine& engine, const Json& params) {
  return lock<&davud_model::clip::Clip::time_locked>(engine, params);
}

CommandResult send_to_back(Engine& engine, const Json& params) { return layer(engine, params, true); }
CommandResult bring_to_front(Engine& engine, const Json& params) {
  return layer(engine, params, false);
}

CommandResult rating(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  const double wanted = rounded_number(params, "rating", 0.0);
  // Clamped while still a double, since converting a negative number to an unsigned byte is
  // undefined. 7.2 rounds to 7 and is stored as 5; a missing rating stores 0.
  const auto value = static_cast<std::uint8_t>(std::clamp(wanted, 0.0, 5.0));
  for_each_found(engine.session_mut(), ids, [&](davud_model::clip::Clip& c) { c.rating = value; });
  return Json{{"rating", value}};
}

CommandResult group(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  // Counts the ids given, not the clips they find, and refuses before a group id is allocated.
  if (ids.size() < 2) return std::unexpected(bad("clip.group", "select two or more clips"));
  auto& session = engine.session_mut();
  // Allocated once, outside the loop, so the clips share it. It replaces any group a clip had
  // before.
  const std::uint64_t id = session.alloc();
  for_each_found(session, ids, [&](davud_model::clip::Clip& c) { c.group = id; });
  return Json{{"group", id}};
}

CommandResult ungroup(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  // Clears the group on the listed clips only; other members of the same group keep their id.
  for_each_found(engine.session_mut(), ids, [](davud_model::clip::Clip& c) { c.group.reset(); });
  return Json::object();
}

// Goes through every clipset of each track, not just the active one, and asks for write access
// only where a clip has a group.
CommandResult ungroup_all(Engine& engine, const Json&) {
  auto& session = engine.session_mut();
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    const auto& track = session.tracks[t];
    for (std::size_t v = 0; v < track.clipsets.size(); ++v) {
      const auto& clips = track.clipsets[v].clips;
      for (std::size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].group) session.tracks.mut(t).clipsets[v].clips.mut(i).group.reset();
      }
    }
  }
  return Json::object();
}

CommandResult rename(Engine& engine, const Json& params) {
  const auto given = str_param(params, "name");
  std::string name = given ? trimmed(*given) : std::string();
  // Checked after trimming, so a name of blanks is refused just like a missing one.
  if (name.empty()) return std::unexpected(bad("clip.rename", "`name` required"));
  // Cut after trimming, so outer blanks do not use up the character limit.
  davud_model::session::truncate_chars(name, davud_model::session::kMaxNameChars);
  const Ids ids = clip_ids_param(engine, params);
  // The answer counts the clips renamed: ids that name no clip rename nothing.
  const std::size_t renamed =
      for_each_found(engine.session_mut(), ids, [&](davud_model::clip::Clip& c) { c.name = name; });
  return Json{{"clips", renamed}};
}

CommandResult gain(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  // An optional keeps a missing number apart from 0, which is a valid level.
  const auto number = [&](std::string_view key) -> std::optional<double> {
    if (!params.is_object()) return std::nullopt;
    const auto it = params.find(std::string(key));
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  const auto db = number("db");
  const auto delta = number("delta_db");
  if (!db && !delta) return std::unexpected(bad("clip.level", "`db` or `delta_db` required"));
  const std::size_t levelled = for_each_found(engine.session_mut(), ids, [&](davud_model::clip::Clip& c) {
    // `db` wins when both are given. Otherwise the delta is added in double precision: -3 with a
    // delta of 1 gives -2. A sum that is not finite leaves the level as it was, though the clip
    // still counts in the answer.
    if (db) {
      c.gain_db = clamp_level(*db);
    } else if (const double sum = static_cast<double>(c.gain_db) + *delta; std::isfinite(sum)) {
      c.gain_db = clamp_level(sum);
    }
  });
  return Json{{"clips", levelled}};
}

CommandResult nudge_up(Engine& engine, const Json& params) { return nudge(engine, params, 1.0); }
CommandResult nudge_down(Engine& engine, const Json& params) { return nudge(engine, params, -1.0); }

CommandResult level_render(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  std::size_t rendered = 0;
  for (const davud_model::ClipId id : ids) {
    const std::string bypass = fmt::format("clip_fx.bypass.{}", id.value);
    // While the bypass flag is on, the settings stay in place after the render.
    const bool effects_on = !engine.session().edit.flag(bypass);
    auto done = io::render::render_clip_level(engine, "clip.level_render", id);
    // Stops at the first failure. Clips handled earlier in the loop are not put back here.
    if (!done) return std::unexpected(std::move(done.error()));
    // A clip that reports nothing rendered is not counted and keeps its effect settings.
    if (!*done) continue;
    ++rendered;
    // The effects now sound in the new audio; left in place they would play twice.
    if (effects_on) {
      // The closing dot keeps clip 1 from matching the keys of clip 12. The bypass key has another
      // form and is not matched either.
      const std::string prefix = fmt::format("clip_fx.{}.", id.value);
      auto& values = engine.session_mut().edit.values;
      // Keys are in order, so those with this prefix lie together from the lower bound on. Erasing
      // returns the next position, which is why the loop header has no step.
      for (auto it = values.lower_bound(prefix); it != values.end() && it->first.starts_with(prefix);) {
        it = values.erase(it);
      }
    }
  }
  return Json{{"rendered", rendered}};
}

// Sets the level to 0 dB and empties the envelope; the old values are overwritten, not kept aside
// here.
CommandResult level_bypass(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  for_each_found(engine.session_mut(), ids, [](davud_model::clip::Clip& c) {
    c.gain_db = 0.0F;
    c.gain_env.clear();
  });
  return Json::object();
}

CommandResult color(Engine& engine, const Json& params) {
  const Ids ids = clip_ids_param(engine, params);
  // Stays empty when no colour array is given, and storing that removes the clips' own colour.
  std::optional<davud_model::Rgb> value;
  if (params.is_object() && params.contains("color") && params["color"].is_array()) {
    const Json& given = params["color"];
    davud_model::Rgb rgb{0, 0, 0};
    // Missing components stay 0 and extra ones are ignored: [300, -5] gives 255, 0, 0.
    for (std::size_t i = 0; i < 3 && i < given.size(); ++i) rgb[i] = component(given[i]);
    value = rgb;
  }
  for_each_found(engine.session_mut(), ids, [&](davud_model::clip::Clip& c) { c.color = value; });
  return Json::object();
}

}  // namespace davud_engine::cmd::clip
