// band.follow and band.listen: following a recording of the session, its
// chords, key, loudness and tempo, instead of the song's own.

#include <algorithm>

#include "davud/engine/band/band.h"
#include "davud/engine/band/listen.h"
#include "davud/engine/cmd/band/band.h"
#include "davud/engine/cmd/band/steps.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "shared.h"

namespace davud_engine::cmd::band {
namespace {

namespace engine_band = davud_engine::band;
namespace listening = davud_engine::band_listen;
using davud_model::band::Following;

// True for null and for "all" in any letter case. The lambda takes an unsigned char because
// std::tolower is undefined for negative values other than EOF.
bool is_all(const nlohmann::ordered_json& value) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  std::string text = value.get<std::string>();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text == "all";
}

// A bool parameter: absent or null keeps the fallback.
std::expected<bool, EngineError> switch_of(std::string_view id, const nlohmann::ordered_json& params, const char* key,
                                           bool fallback) {
  if (!params.is_object()) return fallback;
  auto it = params.find(key);
  if (it == params.end() || it->is_null()) return fallback;
  // Not "`" + string: GCC 12 warns falsely (-Wrestrict) there.
  if (!it->is_boolean()) return std::unexpected(bad(id, std::string("`").append(key) + "` must be true or false"));
  return it->get<bool>();
}

// An absent or null `bars` falls back to the length of the reference's content. A given value must
// be a JSON integer from 1 to 512: 8.0 is refused, and so is 513, with no clamping.
std::expected<std::uint32_t, EngineError> bars_of(std::string_view id, const Engine& engine,
                                                  const nlohmann::ordered_json& params,
                                                  std::optional<davud_model::TrackId> reference) {
  auto it = params.is_object() ? params.find("bars") : params.end();
  if (!params.is_object() || it == params.end() || it->is_null())
    return listening::content_bars(engine.session(), reference);
  if (it->is_number_unsigned() || it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    if (value >= 1 && value <= 512) return static_cast<std::uint32_t>(value);
  }
  return std::unexpected(bad(id, "`bars` must be 1 to 512"));
}

nlohmann::ordered_json numbers(const std::vector<float>& values) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (float v : values) out.push_back(static_cast<double>(v));
  return out;
}

// Shared body of band.follow and band.listen; `id` only names the command in errors. Changes are
// gathered in `next`, a copy of the old settings, and band.following is written once near the end,
// so an error on the way leaves it as it was.
CommandResult follow_as(Engine& engine, const nlohmann::ordered_json& params, std::string_view id) {
  const Following old = engine.session().band.following;
  Following next = old;
  nlohmann::ordered_json out;
  // Leaving `track` out keeps the old reference, while null or "all" clears it.
  if (params.is_object() && params.contains("track")) {
    if (is_all(params["track"])) {
      next.reference.reset();
    } else {
      auto track = track_param(engine, id, params, "track");
      if (!track) return std::unexpected(track.error());
      const auto refs = listening::references(engine.session());
      // The first test covers a track parameter that yielded no track, which must not be
      // dereferenced in the search.
      const bool followable =
          *track && std::any_of(refs.begin(), refs.end(), [&](const auto& r) { return r.first == **track; });
      if (!followable)
        return std::unexpected(bad(
            id, "the band cannot follow that track: it has nothing on it, is muted, or is one of the band's own"));
      next.reference = *track;
    }
  }
  // Each switch falls back to its old value, so a call can change one and leave the others.
  auto on = switch_of(id, params, "on", old.on);
  if (!on) return std::unexpected(on.error());
  auto dynamics = switch_of(id, params, "dynamics", old.dynamics);
  if (!dynamics) return std::unexpected(dynamics.error());
  auto tempo = switch_of(id, params, "tempo", old.tempo);
  if (!tempo) return std::unexpected(tempo.error());
  next.on = *on;
  next.dynamics = *dynamics;
  next.tempo = *tempo;
  bool listen_asked = false;
  // `listen` is read only while following is on; when it is off, even a value of the wrong type
  // goes unnoticed.
  if (next.on) {
    auto asked = switch_of(id, params, "listen", false);
    if (!asked) return std::unexpected(asked.error());
    listen_asked = *asked;
  }
  // Listening again is needed when asked for, when no key has been heard yet, or when the
  // reference changed. Switching back on with the same reference reuses the stored key and chords.
  const bool listens = next.on && (listen_asked || old.key.empty() || next.reference != old.reference);
  if (listens) {
    // Cleared first, so a tempo from an earlier listening does not survive when the tempo is not
    // followed or no beat is returned.
    next.bpm = 0.0;
    if (next.tempo) {
      // The beat is taken before the bars are counted and the chords heard, so both of those read
      // the session as this step leaves it.
      auto taken = take_the_beat(engine, next.reference, id);
      if (!taken) return std::unexpected(taken.error());
      out["tempo"] = taken->second;
      next.bpm = taken->first.value_or(0.0);
    }
    auto bars = bars_of(id, engine, params, next.reference);
    if (!bars) return std::unexpected(bars.error());
    auto heard = listening::listen(engine.session(), *bars, next.reference);
    if (!heard) return std::unexpected(bad(id, heard.error()));
    next.key = davud_band::Key::name(heard->key);
    next.chords = listening::chords_text(*heard);
    next.energy = heard->energy;
    next.bars = *bars;
    next.sure = heard->sure;
    next.own = heard->own;
    // The song takes on the length that was listened to, so that the heard chords and the band's
    // bars match.
    engine.session_mut().band.bars = *bars;
    out["heard"] = {{"key", next.key}, {"bars", next.bars}, {"chords", next.chords}, {"sure", next.sure},
                    {"energy", numbers(next.energy)}};
  }
  // A new listening counts as a change even if it heard the same as before, which lets the band
  // replay.
  const bool changed = listens || !(next == old);
  if (!(next == old)) engine.session_mut().band.following = next;
  if (changed) {
    const auto& session = engine.session();
    // Worked out after band.following is stored, because progression_text reads it from the
    // session.
    std::string progression = engine_band::progression_text(session);
    if (progression != session.band.progression) engine.session_mut().band.progression = std::move(progression);
  }
  const auto& session = engine.session();
  nlohmann::ordered_json result;
  result["on"] = next.on;
  // Following can be on without being in use: it also needs a heard key and chords.
  result["in_use"] = next.on && !next.key.empty() && !next.chords.empty();
  result["reference"] = next.reference ? nlohmann::ordered_json(next.reference->value) : nlohmann::ordered_json(nullptr);
  // Reports the key and chords that the session now gives, which need not be the heard ones in
  // `next`.
  result["key"] = davud_band::Key::name(engine_band::key_of(session));
  result["bars"] = session.band.bars;
  result["chords"] = session.band.progression;
  result["changed"] = changed;
  // These were held in `out` so that they come after the fixed fields, as ordered_json keeps
  // insertion order. They are present only if this call listened.
  if (out.contains("heard")) result["heard"] = out["heard"];
  if (out.contains("tempo")) result["tempo"] = out["tempo"];
  // The band replays unless `play` is explicitly false.
  if (changed && shared::flag(params, "play") != false && !session.band.musicians.empty()) {
    auto played = engine_band::play(engine, {}, std::nullopt, false, false);
    if (!played) return std::unexpected(played.error());
    result["played"] = shared::names(played->played);
    result["kept"] = shared::names(played->kept);
  }
  return result;
}

}  // namespace

CommandResult follow(Engine& engine, const nlohmann::ordered_json& params) {
  return follow_as(engine, params, "band.follow");
}

// Runs follow with `on` and `listen` forced to true, overriding the caller's values in a copy.
// Parameters that are not an object are treated as empty, which makes the two assignments
// possible.
CommandResult listen(Engine& engine, const nlohmann::ordered_json& params) {
  nlohmann::ordered_json forced = params.is_object() ? params : nlohmann::ordered_json::object();
  forced["on"] = true;
  forced["listen"] = true;
  return follow_as(engine, forced, "band.listen");
}

}  // namespace davud_engine::cmd::band
