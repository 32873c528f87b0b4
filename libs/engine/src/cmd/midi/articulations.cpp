// A track's articulations and the articulation changes inside its clips.

#include "davud/engine/cmd/midi/articulations.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/midi/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/midi/names.h"
#include "davud/model/session.h"
#include "davud/model/text.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::midi {

namespace {

using davud_model::track::Articulation;

// A longer list is refused rather than cut, and the refusal in read_set spells the number out, so
// the two have to change together.
constexpr std::size_t kMaxArticulations = 48;
// Longer names are shortened to this many characters, not refused.
constexpr std::size_t kMaxNameChars = 40;

// Text made of nothing but whitespace comes back empty, which read_set treats the same as a
// missing name.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

// A pitch 0..127 or the note name of one ("C#3", any letter case).
std::optional<std::uint8_t> key_of(const nlohmann::ordered_json& value) {
  // An integer outside the range is refused, not clamped: 128 gives no key instead of 127.
  if (value.is_number_integer()) {
    const auto pitch = strict_value(value);
    if (pitch && *pitch >= 0 && *pitch <= 127) return static_cast<std::uint8_t>(*pitch);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const std::string text = trimmed(value.get<std::string>());
  // Names are not parsed. The text is compared with the name of each of the 128 pitches, so only
  // the spellings that note_name itself produces are accepted.
  for (int pitch = 0; pitch <= 127; ++pitch) {
    if (davud_model::session::equals_ascii_nocase(text, davud_midi::names::note_name(static_cast<std::uint8_t>(pitch)))) {
      return static_cast<std::uint8_t>(pitch);
    }
  }
  return std::nullopt;
}

nlohmann::ordered_json listing(const davud_model::track::Track& track) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& entry : track.articulations) {
    list.push_back({{"name", entry.name}, {"key", entry.key}, {"key_name", davud_midi::names::note_name(entry.key)}});
  }
  return nlohmann::ordered_json{{"track", track.id.value}, {"articulations", std::move(list)}};
}

// All or nothing: the first bad element ends the reading with its message, so a caller never gets
// part of a list.
std::expected<std::vector<Articulation>, std::string> read_set(const nlohmann::ordered_json& set) {
  if (!set.is_array()) return std::unexpected("`set` must be a list of {name, key}");
  if (set.size() > kMaxArticulations) return std::unexpected("at most 48 articulations");
  std::vector<Articulation> out;
  for (const auto& element : set) {
    // An element that is not an object ends up with an empty name and is refused just below, so
    // the later look at its `key` has an object to work on.
    const auto name_text = element.is_object() ? str_param(element, "name") : std::nullopt;
    std::string name = name_text ? trimmed(*name_text) : std::string();
    if (name.empty()) return std::unexpected("every articulation needs a `name`");
    davud_model::session::truncate_chars(name, kMaxNameChars);
    const auto key = element.contains("key") ? key_of(element["key"]) : std::nullopt;
    if (!key) return std::unexpected("`key` of " + name + ": a MIDI pitch 0..127 or a note name");
    out.push_back(Articulation{std::move(name), *key});
  }
  return out;
}

}  // namespace

CommandResult articulations(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.articulations";
  const auto targets = midi_tracks(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  const davud_model::TrackId id = targets->front();
  // Without `set` the call just reads, and the session is not opened for change.
  if (params.is_object() && params.contains("set")) {
    auto list = read_set(params["set"]);
    if (!list) return std::unexpected(bad(kId, list.error()));
    auto& session = engine.session_mut();
    // The list is replaced as a whole. Articulation changes inside clips hold a position in this
    // list, not a name, so a new order changes which entry they refer to.
    session.tracks.mut(*session.track_index(id)).articulations = std::move(*list);
  }
  return listing(*engine.session().track(id));
}

CommandResult articulation(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.articulation";
  const auto clip_number = id_number(params, "clip");
  if (!clip_number) return std::unexpected(bad(kId, "`clip` id required"));
  const davud_model::ClipId clip{*clip_number};
  const auto found = engine.session().find_clip(clip);
  if (!found) return std::unexpected(bad(kId, "no such clip"));
  const auto& list = engine.session().track(found->track)->articulations;

  if (!params.is_object() || !params.contains("articulation")) {
    return std::unexpected(bad(kId, "`articulation` required: its place in the list, its name, or null"));
  }
  const auto& wanted = params["articulation"];
  std::optional<std::size_t> position;
  if (!wanted.is_null()) {
    // A usable position wins over a name. Text is compared with the names when it gave no position
    // inside the list, and the first of several equal names is taken.
    if (const auto index = id_value(wanted); index && *index < list.size()) {
      position = static_cast<std::size_t>(*index);
    } else if (wanted.is_string()) {
      const std::string name = trimmed(wanted.get<std::string>());
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (davud_model::session::equals_ascii_nocase(name, list[i].name)) {
          position = i;
          break;
        }
      }
    }
    // A null `articulation` leaves the position empty without an error; from here on, empty means
    // that the change at the tick is taken away.
    if (!position) return std::unexpected(bad(kId, "the track has no such articulation (see `midi.articulations`)"));
  }
  // Copied out before the session is opened for change, so that nothing below reads through
  // `list`.
  const std::string name = position ? list[*position].name : std::string();
  const auto listed = indices(params);

  auto sequence = midi_sequence_mut(engine.session_mut(), kId, clip);
  if (!sequence) return std::unexpected(sequence.error());
  auto& seq = **sequence;
  std::optional<std::int64_t> tick;
  // `at_ticks` wins over `indices`, and a negative tick becomes 0.
  if (const auto at = strict_int(params, "at_ticks")) {
    tick = std::max<std::int64_t>(*at, 0);
  } else {
    for (const auto i : listed) {
      // The change goes where the earliest listed note starts: notes at 960 and 480 give tick 480.
      // Indices past the end are passed over, and if none is left there is no tick.
      if (i < seq.notes.size()) tick = std::min(tick.value_or(std::numeric_limits<std::int64_t>::max()), seq.notes[i].start);
    }
  }
  if (!tick) return std::unexpected(bad(kId, "`at_ticks` or `indices` of notes required"));
  // A tick holds one articulation change at most. Taking the old one out first, whatever its
  // channel, makes the push below a replacement; with null this removal is the whole job.
  std::erase_if(seq.ctrls, [&](const davud_midi::sequence::CtrlEvent& e) {
    return e.tick == *tick && std::holds_alternative<davud_midi::sequence::Articulation>(e.kind);
  });
  if (position) {
    seq.ctrls.push_back({*tick, 0, davud_midi::sequence::Articulation{}, static_cast<std::int32_t>(*position)});
  }
  // The new event was pushed at the end, so the sequence has to be put back in order.
  seq.sort();
  if (!position) return nlohmann::ordered_json{{"at_ticks", *tick}, {"articulation", nullptr}, {"name", nullptr}};
  return nlohmann::ordered_json{{"at_ticks", *tick}, {"articulation", *position}, {"name", name}};
}

}  // namespace davud_engine::cmd::midi
