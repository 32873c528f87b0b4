// Controller lanes and MIDI channels of clips.

#include "davud/engine/cmd/midi/controllers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/midi/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/midi/ops.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::midi {

namespace {

using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::CtrlKind;

// Points past this cap are left unread; the rest of the write still happens.
constexpr std::size_t kMaxPoints = 20'000;

// Spreads the notes of every MIDI clip in every clip set of the track; with
// `only_first_channel`, only clips with a note on the first channel.
std::uint64_t spread_track(davud_model::track::Track& track, bool only_first_channel) {
  std::uint64_t changed = 0;
  for (auto& clipset : track.clipsets) {
    for (std::size_t i = 0; i < clipset.clips.size(); ++i) {
      const auto* content = std::get_if<davud_model::clip::MidiContent>(&clipset.clips[i].content);
      if (content == nullptr) continue;
      const auto& notes = content->sequence.get().notes;
      // A clip without any note on channel 0 is left as it is, which includes a clip with no notes
      // at all.
      if (only_first_channel &&
          std::none_of(notes.begin(), notes.end(), [](const auto& n) { return n.channel == 0; })) {
        continue;
      }
      // The checks above read through const access, and mut is called just for a clip that is
      // about to be spread.
      auto& owned = std::get<davud_model::clip::MidiContent>(clipset.clips.mut(i).content).sequence.mut();
      changed += davud_midi::ops::spread_over_channels(owned.notes);
    }
  }
  return changed;
}

// Gives null for an id the session does not know; both callers skip such a track.
davud_model::track::Track* track_mut(davud_model::session::Session& session, davud_model::TrackId id) {
  const auto index = session.track_index(id);
  return index ? &session.tracks.mut(*index) : nullptr;
}

}  // namespace

CommandResult ctrl_write(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.ctrl_write";
  const auto clip = id_number(params, "clip");
  if (!clip) return std::unexpected(bad(kId, "`clip` id required"));
  const auto kind_text = str_param(params, "kind");
  CtrlKind kind;
  // An absent `kind` equals none of these texts and so falls through to the refusal at the end.
  if (kind_text == "cc") {
    const auto number = id_number(params, "number");
    // A controller number out of range is refused, while the channel further down is clamped into
    // 0..15.
    if (!number || *number > 127) return std::unexpected(bad(kId, "`number` required for a cc: 0..127"));
    kind = davud_midi::sequence::Cc{static_cast<std::uint8_t>(*number)};
  } else if (kind_text == "pressure") {
    kind = davud_midi::sequence::ChannelPressure{};
  } else if (kind_text == "bend") {
    kind = davud_midi::sequence::PitchBend{};
  } else {
    return std::unexpected(bad(kId, "`kind` must be bend, pressure or cc"));
  }
  const auto channel = static_cast<std::uint8_t>(std::clamp<std::int64_t>(lenient(params, "channel", 0), 0, 15));
  const auto from = strict_int(params, "from_ticks");
  if (!from) return std::unexpected(bad(kId, "`from_ticks` required"));
  const auto to = strict_int(params, "to_ticks");
  if (!to) return std::unexpected(bad(kId, "`to_ticks` required"));
  // The two ends may come in either order, and negative ones become 0: from 960 to 240 covers
  // 240..960. Both ends belong to the stretch.
  const std::int64_t low = std::min(std::max<std::int64_t>(*from, 0), std::max<std::int64_t>(*to, 0));
  const std::int64_t high = std::max(std::max<std::int64_t>(*from, 0), std::max<std::int64_t>(*to, 0));
  const bool bend = std::holds_alternative<davud_midi::sequence::PitchBend>(kind);
  // Bend values are signed around a centre of 0; the other kinds use the plain seven-bit range.
  const double min_value = bend ? -8192.0 : 0.0;
  const double max_value = bend ? 8191.0 : 127.0;

  if (!params.is_object() || !params.contains("points") || !params["points"].is_array()) {
    return std::unexpected(bad(kId, "`points` required: [[tick, value]] (empty to only take away)"));
  }
  const auto& list = params["points"];
  // Keyed by tick, so each tick ends up with one value and the last point listed for it wins.
  std::map<std::int64_t, std::int32_t> points;
  for (std::size_t i = 0; i < std::min(list.size(), kMaxPoints); ++i) {
    const auto& element = list[i];
    if (!element.is_array() || element.size() < 2 || !element[1].is_number()) continue;
    const auto tick = strict_value(element[0]);
    if (!tick) continue;
    const double raw = element[1].get<double>();
    // A NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(raw)) continue;
    const double value = std::clamp(std::round(raw), min_value, max_value);
    // A point outside the stretch is pulled to its nearest edge, not dropped. With 240..960, the
    // points [100, 10] and [200, 20] both land on 240, and the value there is 20.
    points[std::clamp(*tick, low, high)] = static_cast<std::int32_t>(value);
  }

  auto sequence = seq_mut(engine, davud_model::ClipId{*clip});
  if (!sequence) return std::unexpected(sequence.error());
  auto& ctrls = (*sequence)->ctrls;
  const auto before = ctrls.size();
  // Everything of this kind and channel inside the stretch goes first, so the points replace the
  // old lane. For a cc the kind includes its number, so other controllers stay. An empty list of
  // points stops at the removal.
  std::erase_if(ctrls, [&](const CtrlEvent& e) {
    return e.kind == kind && e.channel == channel && e.tick >= low && e.tick <= high;
  });
  const auto removed = before - ctrls.size();
  for (const auto& [tick, value] : points) ctrls.push_back(CtrlEvent{tick, channel, kind, value});
  (*sequence)->sort();
  // `written` counts distinct ticks, which can be fewer than the points sent.
  return nlohmann::ordered_json{{"removed", removed}, {"written", points.size()}};
}

CommandResult spread_channels(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.spread_channels";
  // A `clip` takes precedence over tracks, and an unreadable one is an error instead of a fall
  // back to the tracks.
  if (params.is_object() && params.contains("clip")) {
    const auto clip = id_number(params, "clip");
    if (!clip) return std::unexpected(bad(kId, "`clip` id required"));
    auto sequence = midi_sequence_mut(engine.session_mut(), kId, davud_model::ClipId{*clip});
    if (!sequence) return std::unexpected(sequence.error());
    const auto changed = davud_midi::ops::spread_over_channels((*sequence)->notes);
    return nlohmann::ordered_json{{"changed", changed}};
  }
  const auto targets = midi_tracks(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  auto& session = engine.session_mut();
  std::uint64_t changed = 0;
  for (const auto id : *targets) {
    if (auto* track = track_mut(session, id)) {
      changed += spread_track(*track, false);
    }
  }
  return nlohmann::ordered_json{{"changed", changed}};
}

CommandResult mpe(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.mpe";
  const auto targets = midi_tracks(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  auto& session = engine.session_mut();
  bool on = false;
  if (params.is_object() && params.contains("value") && params["value"].is_boolean()) {
    on = params["value"].get<bool>();
  } else {
    // Without a boolean `value` the command toggles: it turns off only if all targets are on. One
    // track on and one off gives both on, and a second call turns both off.
    on = !std::all_of(targets->begin(), targets->end(), [&](davud_model::TrackId id) {
      const auto* track = session.track(id);
      return track != nullptr && track->mpe;
    });
  }
  std::uint64_t given = 0;
  for (const auto id : *targets) {
    auto* track = track_mut(session, id);
    if (track == nullptr) continue;
    track->mpe = on;
    // Switching on gives channels just to clips that still have notes on channel 0, so clips
    // already spread away from it keep their channels. Switching off leaves the notes alone.
    if (on) given += spread_track(*track, true);
  }
  return nlohmann::ordered_json{{"mpe", on}, {"tracks", targets->size()}, {"notes_given_a_channel", given}};
}

}  // namespace davud_engine::cmd::midi
