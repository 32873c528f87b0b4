// Picking or splitting notes by pitch, and stored performances of clips.

#include "davud/engine/cmd/event/performances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/midi/ops.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::event_more {

namespace {

// Splits MIDI clips by a pitch range and keeps or brings back a stored performance per clip. The
// commands get their clips from midi_clip_ids, so audio clips are dropped before the loops run.
// Splitting leaves one group of notes in the source clip and places the other on a new track.
// Keeping a performance writes the clip's sequence into session.midi_originals under the clip id,
// and restoring reads that same map, which retro_record also fills.
std::uint8_t pitch_or(const Params& params, std::string_view key, std::int64_t fallback) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, key, fallback), 0, 127));
}

}  // namespace

CommandResult select_split(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.select_split_notes";
  const Params args = params.is_object() ? params : Params::object();
  const std::uint8_t from = pitch_or(args, "pitch_from", 0);
  const std::uint8_t to = pitch_or(args, "pitch_to", 127);
  const std::string action = str_param(args, "action").value_or("select");
  // The action is checked before the session is opened for writing, so a misspelt action changes
  // nothing.
  if (action != "select" && action != "split") return std::unexpected(bad(kId, "unknown action `" + action + "`"));
  const bool split = action == "split";
  const auto clips = midi_clip_ids(engine, args);
  if (clips.empty()) return std::unexpected(bad(kId, "select MIDI clips"));

  auto& session = engine.session_mut();
  // One new track per source track: three clips split from the same track share a single target,
  // while clips from two tracks give two.
  std::map<std::uint64_t, davud_model::TrackId> new_tracks;  // by source track id
  std::uint64_t matched = 0;
  for (const auto& [track_id, clip_id] : clips) {
    const auto found = session.find_clip(clip_id);
    if (!found) continue;
    // A copy, not a reference: content points into it, and it must stay valid while the source
    // clip is rewritten and tracks and clips are added below.
    const davud_model::clip::Clip taken = *found->clip;
    const auto* content = std::get_if<davud_model::clip::MidiContent>(&taken.content);
    if (content == nullptr) continue;
    auto [picked, rest] = davud_midi::ops::split_notes(content->sequence.get().notes, from, to);
    matched += picked.size();
    // With "select" the work ends here: the matches are counted for the answer and the clip keeps
    // its notes. A clip without a match gets no new track.
    if (!split || picked.empty()) continue;

    auto& source = *session.find_clip_mut(clip_id);
    // The source clip stays in place with the notes that did not match, even if none are left.
    std::get<davud_model::clip::MidiContent>(source.content).sequence.mut().notes = std::move(rest);
    auto target = new_tracks.find(track_id.value);
    if (target == new_tracks.end()) {
      const std::string name = davud_model::session::fit_with_suffix(session.track(track_id)->name, " Split",
                                                                     davud_model::session::kMaxNameChars);
      const auto added =
          session.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::stereo(), name);
      target = new_tracks.emplace(track_id.value, added).first;
    }
    // Starting from the untouched copy gives the new clip the position and length of its source.
    // It needs an id of its own because the source clip stays in the session.
    davud_model::clip::Clip copy = taken;
    copy.id = session.new_clip_id();
    davud_midi::sequence::Sequence only;
    // Just the notes are carried over; controller data stays with the source clip.
    only.notes = std::move(picked);
    copy.content = davud_model::clip::MidiContent{std::move(only)};
    davud_engine::edit::place_clip(session, target->second, std::move(copy));
  }
  auto tracks = nlohmann::ordered_json::array();
  for (const auto& [source, added] : new_tracks) tracks.push_back(added.value);
  return nlohmann::ordered_json{{"matched", matched}, {"split", split}, {"tracks", std::move(tracks)}};
}

// Both directions share one loop. With flatten the current sequence becomes the stored one,
// otherwise the stored one is written back. The returned count covers clips stored or really
// changed, not clips asked for.
CommandResult performance(Engine& engine, const nlohmann::ordered_json& params, bool flatten) {
  const auto clips = midi_clip_ids(engine, params);
  auto& session = engine.session_mut();
  std::uint64_t count = 0;
  if (!flatten && session.midi_originals.empty()) return nlohmann::ordered_json{{"clips", 0}};
  for (const auto& [track_id, clip_id] : clips) {
    const auto found = session.find_clip(clip_id);
    if (!found) continue;
    const auto* content = std::get_if<davud_model::clip::MidiContent>(&found->clip->content);
    if (content == nullptr) continue;
    if (flatten) {
      // An earlier stored performance of this clip is replaced, so a later restore returns to the
      // notes as they are now.
      session.midi_originals.insert_or_assign(clip_id.value, content->sequence);
      ++count;
      continue;
    }
    const auto stored = session.midi_originals.find(clip_id.value);
    if (stored == session.midi_originals.end()) continue;
    const auto& original = stored->second.get();
    const auto& current = content->sequence.get();
    // A clip that already matches its stored performance is neither written nor counted: of three
    // stored clips with one unedited, the answer is 2.
    if (current.notes == original.notes && current.ctrls == original.ctrls) continue;
    // The notes are moved out of a copy, so the stored performance survives and the clip can be
    // restored again after further edits.
    auto copy = original;
    auto& sequence = std::get<davud_model::clip::MidiContent>(session.find_clip_mut(clip_id)->content).sequence.mut();
    sequence.notes = std::move(copy.notes);
    sequence.ctrls = std::move(copy.ctrls);
    ++count;
  }
  return nlohmann::ordered_json{{"clips", count}};
}

CommandResult flatten_performance(Engine& engine, const nlohmann::ordered_json& params) {
  return performance(engine, params, true);
}

CommandResult restore_performance(Engine& engine, const nlohmann::ordered_json& params) {
  return performance(engine, params, false);
}

}  // namespace davud_engine::cmd::event_more
