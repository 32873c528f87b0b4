// Live MIDI properties and target versions, both kept as per-track numbers
// in the edit state's values.

#include "davud/engine/cmd/track/live_midi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// Applies stored per-track MIDI adjustments to the notes for good, and switches tracks between
// their clip versions. Both features use session.edit.values, a map from text keys holding the
// track id to doubles. Writing the adjustments removes their keys, so they are not applied a
// second time. A version is designated first and shown later; each real switch goes through
// switch_to, which records the version left behind, and toggling reads that record.
constexpr std::int64_t kMaxDelay = 10'000'000;

// The closing dot matters because keys are erased by prefix: without it, clearing track 1 would
// also clear the values of track 12.
std::string rtp_prefix(TrackId id) { return "rtp." + std::to_string(id.value) + "."; }
std::string target_key(TrackId id) { return "clipset.target." + std::to_string(id.value); }
std::string recent_key(TrackId id) { return "clipset.recent." + std::to_string(id.value); }

double stored(const Session& session, const std::string& name, double neutral) {
  return session.edit.value(name, neutral);
}

// Overflow needs both operands to have the same sign, so the sign of b alone tells which limit was
// passed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
  return sum;
}

// A usable clip-set index of the track from an edit-state value, or none.
std::optional<std::size_t> usable_index(const Session& session, TrackId id, const std::string& name) {
  const auto it = session.edit.values.find(name);
  // Stored values are plain doubles, so a missing, infinite, NaN or negative one counts as no
  // index.
  if (it == session.edit.values.end() || !std::isfinite(it->second) || it->second < 0.0) return std::nullopt;
  const double truncated = std::trunc(it->second);
  // The literal rounds to 2^64 as a double, and converting a double that large to 64 bits is
  // undefined. Such values become the maximum, which the size test below then rejects. An ordinary
  // 2.9 is truncated to 2.
  const std::uint64_t index = truncated >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                   : static_cast<std::uint64_t>(truncated);
  const auto* t = session.track(id);
  if (t == nullptr || index >= t->clipsets.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// Makes version `index` active, remembering the one shown before; true when it switched.
bool switch_to(Session& session, TrackId id, std::size_t index) {
  const auto position = session.track_index(id);
  if (!position || session.tracks[*position].active_clipset == index) return false;
  auto& t = session.tracks.mut(*position);
  // Must come before the assignment below, which overwrites the old index.
  session.edit.values[recent_key(id)] = static_cast<double>(t.active_clipset);
  t.active_clipset = index;
  return true;
}

}  // namespace

CommandResult write_midi_rtp(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.write_midi_rtp", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t notes = 0;
  for (const TrackId id : *targets) {
    const std::string prefix = rtp_prefix(id);
    // Missing values fall back to neutral ones: 0 adds nothing to velocity, pitch or time, and 100
    // percent keeps the length.
    const double velocity = stored(session, prefix + "velocity", 0.0);
    const double transpose = stored(session, prefix + "transpose", 0.0);
    const double percent = stored(session, prefix + "duration", 100.0);
    const double delay = stored(session, prefix + "delay", 0.0);
    const auto index = session.track_index(id);
    // A track skipped here keeps its stored values, because they are erased only at the end of the
    // loop body.
    if (!index || session.tracks[*index].active_clipset >= session.tracks[*index].clipsets.size()) continue;
    const auto dv = static_cast<int>(std::trunc(std::clamp(velocity, -127.0, 127.0)));
    const auto dt = static_cast<int>(std::trunc(std::clamp(transpose, -127.0, 127.0)));
    const double p = std::clamp(percent, 1.0, 1000.0);
    const auto dd = static_cast<std::int64_t>(std::trunc(std::clamp(delay, -double(kMaxDelay), double(kMaxDelay))));
    auto& t = session.tracks.mut(*index);
    auto& clips = t.clipsets[t.active_clipset].clips;
    for (std::size_t c = 0; c < clips.size(); ++c) {
      if (!std::holds_alternative<davud_model::clip::MidiContent>(clips[c].content)) continue;
      auto& sequence = std::get<davud_model::clip::MidiContent>(clips.mut(c).content).sequence.mut();
      for (auto& note : sequence.notes) {
        // The sum is made in int so it cannot wrap in eight bits: 100 + 40 gives 127, and 10 - 40
        // gives 1. The floor is 1 because MIDI reads a note-on with velocity 0 as a note-off.
        note.velocity = static_cast<std::uint8_t>(std::clamp(int{note.velocity} + dv, 1, 127));
        note.pitch = static_cast<std::uint8_t>(std::clamp(int{note.pitch} + dt, 0, 127));
        const double scaled = std::round(static_cast<double>(note.length) * p / 100.0);
        // The limit is 2^63, the first value that does not fit in int64_t, so it is tested before
        // the cast. Short notes keep at least one tick: length 1 at 10 percent rounds to 0 and
        // becomes 1.
        note.length = scaled >= 9.2233720368547758e18 ? std::numeric_limits<std::int64_t>::max()
                                                      : std::max<std::int64_t>(static_cast<std::int64_t>(scaled), 1);
        // Notes pushed before the clip's start gather at 0: start 100 with delay -480 gives -380,
        // stored as 0.
        note.start = std::max<std::int64_t>(saturating_add(note.start, dd), 0);
      }
      for (auto& event : sequence.ctrls) {
        // Events with a negative tick are left where they are; the others move with the notes and
        // stop at 0.
        if (event.tick >= 0) event.tick = std::max<std::int64_t>(saturating_add(event.tick, dd), 0);
      }
      // Starts, ticks and pitches have changed, so the sequence is put back in order before the
      // next clip.
      sequence.sort();
      notes += sequence.notes.size();
    }
    std::erase_if(session.edit.values, [&](const auto& entry) { return entry.first.starts_with(prefix); });
  }
  return Json{{"notes", notes}};
}

CommandResult designate_target_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.designate_target_clipset";
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  // One index serves all targets. If it is absent, negative or not an integer, each track's own
  // active version is designated instead.
  std::optional<std::uint64_t> given;
  if (params.is_object() && params.contains("index")) {
    const auto& index = params["index"];
    if (index.is_number_unsigned()) given = index.get<std::uint64_t>();
    else if (index.is_number_integer() && index.get<std::int64_t>() >= 0) given = index.get<std::uint64_t>();
  }
  Session& session = engine.session_mut();
  Json answer = Json::array();
  for (const TrackId id : *targets) {
    const auto* t = session.track(id);
    if (t == nullptr) continue;
    const std::uint64_t index = given.value_or(t->active_clipset);
    // Checked per track, since tracks can hold different numbers of versions: index 2 fits a track
    // with three but not one with two.
    if (index >= t->clipsets.size()) return std::unexpected(bad(kId, "no such version"));
    session.edit.values[target_key(id)] = static_cast<double>(index);
    answer.push_back(Json{{"target", index}, {"track", id.value}});
  }
  return Json{{"tracks", std::move(answer)}};
}

CommandResult show_target_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.show_target_clipset", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t shown = 0;
  for (const TrackId id : *targets) {
    // Counts only tracks that really switched; one without a usable target, or already showing it,
    // adds nothing.
    if (const auto index = usable_index(session, id, target_key(id))) shown += switch_to(session, id, *index) ? 1 : 0;
  }
  return Json{{"shown", shown}};
}

CommandResult toggle_recent_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.toggle_recent_clipset", params);
  if (!targets) return std::unexpected(targets.error());
  Session& session = engine.session_mut();
  std::size_t toggled = 0;
  for (const TrackId id : *targets) {
    // switch_to stores the version being left under the same key, so a second toggle returns to
    // it: active 0 with recent 2 becomes active 2 with recent 0, then back.
    if (const auto index = usable_index(session, id, recent_key(id))) toggled += switch_to(session, id, *index) ? 1 : 0;
  }
  return Json{{"toggled", toggled}};
}

}  // namespace davud_engine::cmd::track
