/*
 * Carries out the mixer strip commands: level, pan, trim, the switches, the channel parameters and
 * the console choice. A command first resolves its target tracks where it takes any, then checks
 * its parameters, and asks the engine for a writable session only after that, so a refused target
 * or parameter leaves the session as it was. Reads go through the const session and `mut` is
 * mostly called just for tracks whose value differs, since it copies the track. Record arm and
 * input monitor write through `runtime_session_mut`, the others through `session_mut`. Volume,
 * mute, solo and record arm also reach the tracks that `grouped_ids` gives for a target.
 */
#include "davud/engine/cmd/mix/strip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/console.h"
#include "davud/model/mixer.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::mix {

namespace {

using davud_model::TrackId;
using davud_model::mixer::kMaxTrimDb;
using davud_model::mixer::kMaxVolumeDb;
using davud_model::mixer::kMinVolumeDb;
using davud_model::mixer::Mixer;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// A double as the nearest 32-bit float; beyond the float range it becomes
// an infinity rather than undefined behaviour.
float narrowed(double value) {
  // A cast of a double outside the float range is undefined, so the range is tested in double
  // first: 1e300 gives infinity, -1e300 minus infinity. Callers then clamp the result or test it
  // with `isfinite`.
  constexpr double kMax = std::numeric_limits<float>::max();
  // NaN fails both comparisons below, so it has its own answer.
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Infinities land on the nearer limit, but NaN passes through `std::clamp` unchanged, so a value
// that may be NaN has to be tested before this call.
float clamp_level(float db) { return std::clamp(db, kMinVolumeDb, kMaxVolumeDb); }

// The number under `key` when it is a JSON number, else none.
std::optional<double> number(const Json& params, std::string_view key) {
  // Absent, non-object and wrongly typed input all give none, and a numeric string such as "3"
  // counts as wrongly typed. Callers can therefore tell a missing number from a real 0.
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

// The strip of the track for writing, or null for an unknown id.
Mixer* strip_mut(Session& session, TrackId id) {
  // The index has to be looked up first because `mut` takes a position in the track list, not an
  // id.
  const auto index = session.track_index(id);
  if (!index) return nullptr;
  return &session.tracks.mut(*index).mixer;
}

// The reading counterpart of `strip_mut`: it never calls `mut`, so the setters use it to compare
// before they write.
const Mixer* strip(const Session& session, TrackId id) {
  const auto* found = session.track(id);
  return found == nullptr ? nullptr : &found->mixer;
}

using Flag = bool Mixer::*;

// The new state of a switch: the boolean "value", else on unless every
// target already has it on.
bool switch_state(const Session& session, const Json& params, const std::vector<TrackId>& targets, Flag flag) {
  // Only a real boolean decides directly; a "value" of another type, such as 1, is passed over and
  // the call acts as a toggle.
  if (params.is_object()) {
    const auto found = params.find("value");
    if (found != params.end() && found->is_boolean()) return found->get<bool>();
  }
  // With one target on and one off the result is on, so a mixed selection first becomes all on,
  // and the next toggle turns all of it off. An id without a track counts as not on.
  const bool all_on = std::all_of(targets.begin(), targets.end(), [&](TrackId id) {
    const Mixer* found = strip(session, id);
    return found != nullptr && found->*flag;
  });
  return !all_on;
}

// Compares through the const strip first and asks for the writable one only on a real change. The
// null test also covers `strip_mut`, which looks up the same id.
void set_flag(Session& session, TrackId id, Flag flag, bool state) {
  const Mixer* found = strip(session, id);
  if (found == nullptr || found->*flag == state) return;  // no copy of an unchanged track
  strip_mut(session, id)->*flag = state;
}

// Whether a switch stays on the addressed tracks or is passed through `grouped_ids` as well.
enum class Reach { Targets, Groups };
// Which session accessor a switch writes through: `session_mut` for Document,
// `runtime_session_mut` for Runtime.
enum class Access { Document, Runtime };

// A switch on the target tracks, and with Groups on their group followers too.
CommandResult switch_command(Engine& engine, const Json& params, std::string_view id, Flag flag, Reach reach,
                             std::string_view attribute = {}, Access access = Access::Document) {
  auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  // Decided once, before any write, for all targets. A track reached twice, through two targets of
  // one group, is then set twice to the same state instead of being flipped back.
  const bool state = switch_state(engine.session(), params, *targets, flag);
  Session& session = access == Access::Runtime ? engine.runtime_session_mut() : engine.session_mut();
  for (const TrackId target : *targets) {
    if (reach == Reach::Targets) {
      set_flag(session, target, flag, state);
      continue;
    }
    // With Groups the target is written only through this list, so `grouped_ids` has to return the
    // target itself along with its followers.
    for (const TrackId follower : grouped_ids(session.groups, target, attribute)) {
      set_flag(session, follower, flag, state);
    }
  }
  return Json{{"value", state}};
}

// Turns one switch off on all tracks of the session, with no regard to selection or groups. The
// loop runs by index because `mut` needs one, and it is called only for tracks that have the
// switch on.
CommandResult clear_flag(Engine& engine, Flag flag) {
  Session& session = engine.session_mut();
  for (std::size_t i = 0; i < session.tracks.size(); ++i) {
    if (session.tracks[i].mixer.*flag) session.tracks.mut(i).mixer.*flag = false;
  }
  return Json::object();
}

// An unknown id reads as 0 dB; `set_level` ignores such an id, so that number is never stored.
float level_of(const Session& session, TrackId id) {
  const Mixer* found = strip(session, id);
  return found == nullptr ? 0.0F : found->volume_db;
}

// Stores the level as given; keeping it within the volume limits is up to the caller.
void set_level(Session& session, TrackId id, float db) {
  const Mixer* found = strip(session, id);
  if (found == nullptr || found->volume_db == db) return;
  strip_mut(session, id)->volume_db = db;
}

bool contains(const std::vector<TrackId>& list, TrackId id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Shared by both forms of the volume command, so their errors carry the same command name.
constexpr std::string_view kVolume = "mix.volume";

// {levels: [[track, db], ...]}: each listed track is set; a group member
// that is not listed follows the change of the first entry whose group holds it.
CommandResult volume_levels(Engine& engine, const Json& levels) {
  struct Entry {
    TrackId track;
    float db;
  };
  // The whole list is checked and collected before the session is opened for writing, so one bad
  // entry refuses the command without having set the earlier ones.
  std::vector<Entry> entries;
  for (const Json& item : levels) {
    // A JSON integer may be held as signed or unsigned. A signed one is accepted when it is not
    // negative; -1 has to be refused here, as the read as `uint64_t` below would turn it into a
    // huge id.
    if (!item.is_array() || item.size() < 2 || !item[0].is_number_integer() || !item[1].is_number() ||
        (item[0].is_number_integer() && !item[0].is_number_unsigned() && item[0].get<std::int64_t>() < 0)) {
      return std::unexpected(bad(kVolume, "`levels` is a list of [track, db]"));
    }
    const TrackId track{item[0].get<std::uint64_t>()};
    if (engine.session().track(track) == nullptr) {
      return std::unexpected(bad(kVolume, "no track " + std::to_string(track.value)));
    }
    // The first entry for a track wins: [[4, -6], [4, -3]] sets track 4 to -6 and counts one
    // track.
    const bool listed =
        std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.track == track; });
    if (!listed) entries.push_back({track, clamp_level(narrowed(item[1].get<double>()))});
  }
  Session& session = engine.session_mut();
  std::vector<TrackId> handled;
  handled.reserve(entries.size());
  // All listed tracks are marked before the first level is set, so a listed track gets its own
  // level and is never shifted as a follower, even when its entry comes later in the list.
  for (const Entry& entry : entries) handled.push_back(entry.track);
  for (const Entry& entry : entries) {
    const float old = level_of(session, entry.track);
    set_level(session, entry.track, entry.db);
    // Say tracks 1, 2 and 3 share a group at 0, 0 and -2 dB, and the list is [[1, -6], [2, -3]].
    // Track 1 changes by -6, which takes track 3 to -8 if the limits allow. Track 2 is listed and
    // goes to -3, and track 3, now handled, does not follow it.
    const float change = entry.db - old;
    for (const TrackId follower : grouped_ids(session.groups, entry.track, "volume")) {
      if (contains(handled, follower)) continue;
      handled.push_back(follower);
      set_level(session, follower, clamp_level(level_of(session, follower) + change));
    }
  }
  return Json{{"tracks", entries.size()}};
}

}  // namespace

// Takes either a `levels` array, which goes to `volume_levels`, or targets with one `db` or
// `delta_db`. A `levels` that is not an array is passed over and the second form is tried. When
// both numbers are given, `db` wins.
CommandResult volume(Engine& engine, const nlohmann::ordered_json& params) {
  if (params.is_object()) {
    const auto levels = params.find("levels");
    if (levels != params.end() && levels->is_array()) return volume_levels(engine, *levels);
  }
  auto targets = tracks_required(engine, kVolume, params);
  if (!targets) return std::unexpected(targets.error());
  const auto db = number(params, "db");
  const auto delta = number(params, "delta_db");
  if (!db && !delta) return std::unexpected(bad(kVolume, "`db` or `delta_db` required"));
  Session& session = engine.session_mut();
  std::vector<TrackId> handled;
  for (const TrackId target : *targets) {
    // A target already moved as a follower of an earlier one is skipped. With tracks 1 and 2
    // selected in one group, a `delta_db` of -3 lowers each by 3, not by 6.
    if (contains(handled, target)) continue;
    const auto followers = grouped_ids(session.groups, target, "volume");
    for (const TrackId follower : followers) {
      if (!contains(handled, follower)) handled.push_back(follower);
    }
    const float old = level_of(session, target);
    const float wanted = db ? narrowed(*db) : old + narrowed(*delta);
    // A value that is not finite keeps the old level: `db` 1e300 narrows to infinity and changes
    // nothing. The test must come before the clamp, which would turn infinity into the top level.
    const float level = std::isfinite(wanted) ? clamp_level(wanted) : old;
    set_level(session, target, level);
    for (const TrackId follower : followers) {
      if (follower == target) continue;
      // Followers move by the change the target really made after clamping, not by the one asked
      // for. A target 2 dB below the top that is raised by 5 takes its followers up by 2, which
      // keeps their distance unless they meet a limit themselves.
      set_level(session, follower, clamp_level(level_of(session, follower) + (level - old)));
    }
  }
  return Json{{"tracks", targets->size()}};
}

CommandResult pan(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.pan";
  auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto value = number(params, "pan");
  if (!value || !std::isfinite(*value)) return std::unexpected(bad(kId, "`pan` (number) required"));
  // Only two pan positions can be addressed: 0 or less means the first, anything above 0 the
  // second, so 5 acts as 1.
  const std::size_t index = i64_or(params, "index", 0) > 0 ? 1 : 0;
  const float position = std::clamp(narrowed(*value), -1.0F, 1.0F);
  Session& session = engine.session_mut();
  for (const TrackId target : *targets) {
    const Mixer* found = strip(session, target);
    // A strip whose pan list is too short for the index is left alone, so index 1 has no effect on
    // a strip with a single pan value.
    if (found == nullptr || found->pan.size() <= index || found->pan[index] == position) continue;
    strip_mut(session, target)->pan[index] = position;
  }
  return Json{{"pan", position}};
}

// Passes the "mute" attribute to `grouped_ids`, so the groups are asked about mute and not about
// volume or solo.
CommandResult mute(Engine& engine, const nlohmann::ordered_json& params) {
  return switch_command(engine, params, "mix.mute", &Mixer::mute, Reach::Groups, "mute");
}

CommandResult solo(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.solo";
  auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  // The session's solo mode sets the default, exclusive when its text contains "xor"; a boolean
  // "exclusive" in the parameters overrides it for this call.
  bool exclusive = engine.session().edit.solo_mode.find("xor") != std::string::npos;
  exclusive = bool_or(params, "exclusive", exclusive);
  // Must be read before the solos are cleared below. Afterwards every target would look off, and
  // toggling the only soloed track would switch it on again instead of off.
  const bool state = switch_state(engine.session(), params, *targets, &Mixer::solo);
  Session& session = engine.session_mut();
  // Only switching on clears the other solos; switching off in exclusive mode touches just the
  // targets and their groups.
  if (exclusive && state) {
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      if (session.tracks[i].mixer.solo) session.tracks.mut(i).mixer.solo = false;
    }
  }
  for (const TrackId target : *targets) {
    for (const TrackId follower : grouped_ids(session.groups, target, "solo")) {
      set_flag(session, follower, &Mixer::solo, state);
    }
  }
  return Json{{"value", state}};
}

CommandResult solo_safe(Engine& engine, const nlohmann::ordered_json& params) {
  return switch_command(engine, params, "mix.solo_safe", &Mixer::solo_safe, Reach::Targets);
}

CommandResult record_arm(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::track::TrackKind;
  constexpr std::string_view kId = "mix.record_arm";
  auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const bool state = switch_state(engine.session(), params, *targets, &Mixer::record_arm);
  // The Master track sums the mix and records nothing: armed, it would only
  // keep the input open.
  const auto is_master = [&](TrackId id) {
    const auto* track = engine.session().track(id);
    return track != nullptr && track->kind == TrackKind::Master;
  };
  // A Master among the targets refuses the whole command before any track is armed. Disarming is
  // let through, so a Master that is armed can still be switched off.
  if (state && std::any_of(targets->begin(), targets->end(), is_master)) {
    return std::unexpected(bad(kId, "the Master track cannot be record-enabled"));
  }
  Session& session = engine.runtime_session_mut();
  for (const TrackId target : *targets) {
    for (const TrackId follower : grouped_ids(session.groups, target, "record")) {
      // A Master reached only through a group is passed over rather than refused, so the rest of
      // the group is still armed.
      if (state && is_master(follower)) continue;
      set_flag(session, follower, &Mixer::record_arm, state);
    }
  }
  return Json{{"value", state}};
}

// The empty attribute goes unused here, since with `Reach::Targets` no groups are looked up.
CommandResult input_monitor(Engine& engine, const nlohmann::ordered_json& params) {
  return switch_command(engine, params, "mix.input_monitor", &Mixer::input_monitor, Reach::Targets, {},
                        Access::Runtime);
}

CommandResult phase_invert(Engine& engine, const nlohmann::ordered_json& params) {
  return switch_command(engine, params, "mix.phase_invert", &Mixer::phase_invert, Reach::Targets);
}

CommandResult clear_solos(Engine& engine, const nlohmann::ordered_json&) {
  return clear_flag(engine, &davud_model::mixer::Mixer::solo);
}

CommandResult clear_mutes(Engine& engine, const nlohmann::ordered_json&) {
  return clear_flag(engine, &davud_model::mixer::Mixer::mute);
}

CommandResult trim(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "mix.trim";
  auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto value = number(params, "db");
  if (!value || !std::isfinite(*value)) return std::unexpected(bad(kId, "`db` (number) required"));
  // Narrowing comes before the clamp, so a finite but huge 1e300 becomes infinity and then the top
  // trim. The floor is the one the volume uses, while the top is the trim's own.
  const float db = std::clamp(narrowed(*value), kMinVolumeDb, kMaxTrimDb);
  Session& session = engine.session_mut();
  for (const TrackId target : *targets) {
    const Mixer* found = strip(session, target);
    if (found == nullptr || found->trim_db == db) continue;
    strip_mut(session, target)->trim_db = db;
  }
  return Json{{"db", db}};
}

// Sets one named channel parameter on the targets. The name is checked against `Channel::info`
// first, and a boolean value is stored as 1 or 0, so switches and numbers take the same path.
CommandResult channel_param(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::console::Channel;
  constexpr std::string_view kId = "mix.channel";
  auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const auto name = str_param(params, "param");
  if (!name || Channel::info(*name) == nullptr) return std::unexpected(bad(kId, "unknown `param`"));
  std::optional<double> requested;
  if (const auto found = params.find("value"); found != params.end()) {
    if (found->is_boolean()) requested = found->get<bool>() ? 1.0 : 0.0;
    if (found->is_number()) requested = found->get<double>();
  }
  if (!requested || !std::isfinite(*requested)) return std::unexpected(bad(kId, "`value` (number) required"));
  const float value = narrowed(*requested);
  const bool master_only = Channel::master_only(*name);
  Session& session = engine.session_mut();
  // Counts the tracks whose channel accepted the value. Tracks passed over by the master-only rule
  // do not count, and a count of 0 is answered as an error, so a success always means that at
  // least one track took the value.
  std::size_t stored = 0;
  for (const TrackId target : *targets) {
    const auto index = session.track_index(target);
    if (!index) continue;
    if (master_only && session.tracks[*index].kind != davud_model::track::TrackKind::Master) continue;
    if (session.tracks.mut(*index).mixer.channel.set(*name, value)) ++stored;
  }
  if (stored == 0) return std::unexpected(bad(kId, "the output stage belongs to a master fader"));
  // A finite double can still narrow to infinity, which JSON cannot express, so the answer shows
  // null in that case.
  Json shown = std::isfinite(value) ? Json(value) : Json(nullptr);
  return Json{{"param", *name}, {"value", shown}, {"tracks", stored}};
}

// Sets the desk when `console` is given and answers with the current one either way, so a call
// without it serves as a query.
CommandResult console(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::console::Desk;
  using davud_model::track::TrackKind;
  constexpr std::array<std::pair<std::string_view, Desk>, 3> kDesks = {
      {{"kestra", Desk::Kestra}, {"zenk6", Desk::Zenk6}, {"coriel", Desk::Coriel}}};
  const auto lower = [](std::string text) {
    // Lowers the ASCII letters only, so the match does not depend on the locale: "Zenk6" finds
    // "zenk6".
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  };
  std::optional<Desk> chosen;
  if (const auto text = str_param(params, "console")) {
    const std::string wanted = lower(*text);
    for (const auto& [desk_name, desk] : kDesks) {
      if (wanted == desk_name) chosen = desk;
    }
    if (!chosen) return std::unexpected(bad("mix.console", "`console` is kestra, zenk6 or coriel"));
  }
  Session& session = engine.session_mut();
  if (chosen) {
    // All tracks of the Master kind get the desk, not just the one that `session.master()` gives.
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      if (session.tracks[i].kind == TrackKind::Master) session.tracks.mut(i).mixer.channel.desk = *chosen;
    }
  }
  // Read back from the master after the write. A session without a master answers "kestra".
  std::string_view current = "kestra";
  if (const auto* master = session.master()) {
    for (const auto& [desk_name, desk] : kDesks) {
      if (master->mixer.channel.desk == desk) current = desk_name;
    }
  }
  return Json{{"console", current}};
}

}  // namespace davud_engine::cmd::mix
