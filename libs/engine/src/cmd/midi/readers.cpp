// The readers the MIDI commands share.

#include "davud/engine/cmd/midi/readers.h"

#include <limits>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::midi {

namespace {

// The pointer leads into `params` itself, so it is good for as long as `params` lives and is not
// changed. A key that holds JSON null still gives a pointer; nullptr stands for a missing key or
// for params that are not an object.
const nlohmann::ordered_json* member(const Params& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

}  // namespace

std::int64_t lenient(const Params& params, std::string_view key, std::int64_t fallback) {
  return i64_or(params, key, fallback);
}

// Takes JSON integers alone: 480 is read, while 480.0, "480" and true give nullopt, so nothing is
// rounded or converted on the way in.
std::optional<std::int64_t> strict_value(const nlohmann::ordered_json& value) {
  // The unsigned case has to come first, because is_number_integer() is true for unsigned values
  // as well. A value such as 2^63 would otherwise reach the signed read below and come out
  // negative instead of being refused.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> id_value(const nlohmann::ordered_json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Negative numbers are refused before the cast, which would turn -1 into 18446744073709551615
  // and make it look like a real id or index.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::int64_t> strict_int(const Params& params, std::string_view key) {
  const auto* value = member(params, key);
  return value == nullptr ? std::nullopt : strict_value(*value);
}

std::optional<std::uint64_t> id_number(const Params& params, std::string_view key) {
  const auto* value = member(params, key);
  return value == nullptr ? std::nullopt : id_value(*value);
}

// Tells apart a clip that does not exist and one that holds something other than MIDI. `id` is the
// command's name and goes into the error. The pointer returned belongs to the session.
std::expected<const davud_model::clip::Clip*, EngineError> find_midi_clip(
    const davud_model::session::Session& session, std::string_view id, davud_model::ClipId clip) {
  const auto found = session.find_clip(clip);
  if (!found) return std::unexpected(bad(id, "no such clip"));
  if (!std::holds_alternative<davud_model::clip::MidiContent>(found->clip->content)) {
    return std::unexpected(bad(id, "not a MIDI clip"));
  }
  return found->clip;
}

std::expected<davud_midi::sequence::Sequence*, EngineError> midi_sequence_mut(davud_model::session::Session& session,
                                                                             std::string_view id,
                                                                             davud_model::ClipId clip) {
  // The read-only lookup does the checking, so the mutable lookup below runs for a clip that is
  // known to exist and to hold MIDI. That is what allows `owned` to be dereferenced and std::get
  // to be used without a test of their own.
  if (auto found = find_midi_clip(session, id, clip); !found) return std::unexpected(found.error());
  auto* owned = session.find_clip_mut(clip);
  return &std::get<davud_model::clip::MidiContent>(owned->content).sequence.mut();
}

// Errors from here carry the name midi.ctrl_write whichever handler calls. A handler of another
// command passes its own name to midi_sequence_mut.
std::expected<davud_midi::sequence::Sequence*, EngineError> seq_mut(Engine& engine, davud_model::ClipId clip) {
  return midi_sequence_mut(engine.session_mut(), "midi.ctrl_write", clip);
}

// Tracks of other kinds are dropped without a word, so a mixed choice of audio and MIDI tracks
// goes through with the MIDI and instrument ones. It is an error when none is left, and a
// successful result therefore holds at least one track.
std::expected<std::vector<davud_model::TrackId>, EngineError> midi_tracks(const Engine& engine, std::string_view id,
                                                                         const Params& params) {
  auto targets = tracks_required(engine, id, params);
  if (!targets) return std::unexpected(targets.error());
  std::vector<davud_model::TrackId> kept;
  for (const auto track_id : *targets) {
    const auto* track = engine.session().track(track_id);
    if (track == nullptr) continue;
    if (track->kind == davud_model::track::TrackKind::Midi ||
        track->kind == davud_model::track::TrackKind::Instrument) {
      kept.push_back(track_id);
    }
  }
  if (kept.empty()) return std::unexpected(bad(id, "not a MIDI or instrument track"));
  return kept;
}

// A missing or malformed list gives an empty vector, not an error. Elements that are no valid
// index are skipped, while order and repeats are kept: [3, -1, "x", 3] gives 3, 3. Nothing here
// compares an index with the number of notes, so that check falls to the caller.
std::vector<std::uint64_t> indices(const Params& params) {
  std::vector<std::uint64_t> out;
  const auto* list = member(params, "indices");
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& element : *list) {
    if (const auto v = id_value(element)) out.push_back(*v);
  }
  return out;
}

}  // namespace davud_engine::cmd::midi
