// Note edits on MIDI clips.

#include "davud/engine/cmd/event/notes.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/midi/ops.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::event {

namespace {

using Json = nlohmann::ordered_json;
using davud_midi::sequence::Sequence;

// A grid is a note value, named as for note lengths; a text not among the
// names quantizes to sixteenths.
constexpr std::int64_t kDefaultGrid = 240;
// Upper limit for a grid given as a number, in ticks: 64 sixteenths of 240, or four bars of 4/4.
constexpr std::int64_t kMaxGrid = 15360;

// A missing key and non-object parameters both yield a shared null, so callers can test the type
// of the result directly. The null is static because a reference to it is returned.
const Json& member(const Json& params, std::string_view key) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  const auto found = params.find(key);
  return found == params.end() ? kNull : *found;
}

// The sequence of the MIDI clip with this id among the active versions, or null.
Sequence* midi_sequence(davud_model::session::Session& session, davud_model::ClipId id) {
  if (!session.find_clip(id)) return nullptr;
  auto* clip = session.find_clip_mut(id);
  auto* midi = clip == nullptr ? nullptr : std::get_if<davud_model::clip::MidiContent>(&clip->content);
  // Write access through mut() is asked for only once the clip is known to hold MIDI; code that
  // just reads uses get().
  return midi == nullptr ? nullptr : &midi->sequence.mut();
}

// Runs `edit` on the sequence of every MIDI clip of the list and answers
// {"notes": their note count afterwards}.
template <class Edit>
CommandResult edit_clips(Engine& engine, const Json& params, Edit edit) {
  // Shared path of the quantize, transpose, velocity, duration and humanize commands, which settle
  // their settings first and pass in the change as a callable. Ids that lead to no MIDI clip are
  // skipped, so a list without any answers 0 notes instead of an error.
  const auto ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  std::size_t notes = 0;
  for (const auto id : ids) {
    Sequence* sequence = midi_sequence(session, id);
    if (sequence == nullptr) continue;
    edit(*sequence);
    // An edit may move note starts, so the order is restored after each one.
    sequence->sort();
    notes += sequence->notes.size();
  }
  return Json{{"notes", notes}};
}

// Picks one change in the order set, add, scale, limit; further keys are ignored. With none of the
// first three, `min` and `max` form a limit that defaults to 1 to 127.
davud_midi::ops::VelocityChange velocity_change(const Json& params) {
  namespace vc = davud_midi::ops::velocity_change;
  const Json& set = member(params, "set");
  // A negative or fractional `set` is not taken as a velocity, and the choice passes on to the
  // next key. Values above 127 become 127.
  if (set.is_number_unsigned() || (set.is_number_integer() && set.get<std::int64_t>() >= 0)) {
    return vc::Set{static_cast<std::uint8_t>(std::min<std::int64_t>(set.get<std::int64_t>(), 127))};
  }
  if (member(params, "add").is_number()) {
    return vc::Add{static_cast<std::int32_t>(std::clamp<std::int64_t>(i64_or(params, "add", 0), -127, 127))};
  }
  if (member(params, "scale").is_number()) {
    return vc::Scale{std::clamp(f32_or(params, "scale", 1.0F), 0.0F, 10.0F)};
  }
  return vc::Limit{static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, "min", 1), 1, 127)),
                   static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, "max", 127), 1, 127))};
}

// Tries set, add and scale in that order and otherwise makes the notes legato, with 0 when no
// `legato` value is given. `set` and `add` must be whole numbers to be chosen; a `set` of -5
// becomes 1 tick, so no note is set to zero length.
davud_midi::ops::DurationChange duration_change(const Json& params) {
  namespace dc = davud_midi::ops::duration_change;
  const auto integer = [](const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); };
  if (integer(member(params, "set"))) return dc::Set{std::max<std::int64_t>(i64_or(params, "set", 1), 1)};
  if (integer(member(params, "add"))) return dc::Add{i64_or(params, "add", 0)};
  if (member(params, "scale").is_number()) return dc::Scale{std::clamp(f32_or(params, "scale", 1.0F), 0.01F, 100.0F)};
  return dc::Legato{std::max<std::int64_t>(i64_or(params, "legato", 0), 0)};
}

}  // namespace

std::int64_t quantize_grid(const nlohmann::ordered_json& grid) {
  if (grid.is_string()) return event_more::named_note_value(grid.get_ref<const std::string&>()).value_or(kDefaultGrid);
  // Tested before the signed case, which would also accept unsigned values. A number too large for
  // a signed integer would turn negative there and end up as 1 instead of the maximum.
  if (grid.is_number_unsigned()) return std::clamp<std::uint64_t>(grid.get<std::uint64_t>(), 1, kMaxGrid);
  if (grid.is_number_integer()) return std::clamp<std::int64_t>(grid.get<std::int64_t>(), 1, kMaxGrid);
  // Reached by a missing grid, null, a fraction or any other type.
  return kDefaultGrid;
}

CommandResult quantize(Engine& engine, const nlohmann::ordered_json& params) {
  davud_midi::ops::QuantizeOptions options;
  options.grid = quantize_grid(member(params, "grid"));
  // Strength and swing arrive as percentages: 75 becomes 0.75 and 150 is held at 1.
  options.strength = static_cast<float>(std::clamp(f64_or(params, "strength", 100.0) / 100.0, 0.0, 1.0));
  options.swing = static_cast<float>(std::clamp(f64_or(params, "swing", 0.0) / 100.0, 0.0, 1.0));
  // These settings are fixed and cannot be changed through the parameters.
  options.window = 1.0F;
  options.exclusion = 0.0F;
  options.random = 0.0F;
  options.ends = false;
  options.keep_length = true;
  return edit_clips(engine, params, [&](Sequence& sequence) {
    davud_midi::ops::quantize_with_seed(sequence.notes, options, davud_midi::ops::kDefaultSeed);
  });
}

CommandResult transpose(Engine& engine, const nlohmann::ordered_json& params) {
  const std::int64_t semitones = std::clamp<std::int64_t>(i64_or(params, "semitones", 0), -127, 127);
  return edit_clips(engine, params, [&](Sequence& sequence) {
    for (auto& note : sequence.notes) {
      // The sum is formed in 64 bits and held to 0 to 127 before it is narrowed, so it cannot
      // wrap. Notes at the edge are kept, not dropped: 120 and 124 raised by 12 both become 127,
      // and transposing back does not separate them again.
      note.pitch = static_cast<std::uint8_t>(std::clamp<std::int64_t>(note.pitch + semitones, 0, 127));
    }
  });
}

CommandResult velocity(Engine& engine, const nlohmann::ordered_json& params) {
  // Settled once from the parameters, so each clip in the list gets the same change.
  const auto change = velocity_change(params);
  return edit_clips(engine, params, [&](Sequence& sequence) {
    davud_midi::ops::change_velocity_with_seed(sequence.notes, change, davud_midi::ops::kDefaultSeed);
  });
}

CommandResult duration(Engine& engine, const nlohmann::ordered_json& params) {
  const auto change = duration_change(params);
  return edit_clips(engine, params,
                    [&](Sequence& sequence) { davud_midi::ops::change_duration(sequence.notes, change); });
}

CommandResult humanize(Engine& engine, const nlohmann::ordered_json& params) {
  const std::int64_t timing = std::clamp<std::int64_t>(i64_or(params, "timing", 12), 0, 3840);
  const auto amount = static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, "velocity", 8), 0, 64));
  const Json& seed_value = member(params, "seed");
  // A whole, non-negative `seed` replaces the default; anything else is ignored without an error.
  // The same seed is passed for every clip.
  std::uint64_t seed = davud_midi::ops::kDefaultSeed;
  if (seed_value.is_number_unsigned()) {
    seed = seed_value.get<std::uint64_t>();
  } else if (seed_value.is_number_integer() && seed_value.get<std::int64_t>() >= 0) {
    seed = static_cast<std::uint64_t>(seed_value.get<std::int64_t>());
  }
  return edit_clips(engine, params,
                    [&](Sequence& sequence) { davud_midi::ops::humanize(sequence.notes, timing, amount, seed); });
}

// Has its own loop because it reports how many notes were removed, where edit_clips reports how
// many remain.
CommandResult remove_duplicate_notes(Engine& engine, const nlohmann::ordered_json& params) {
  const auto ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  std::uint64_t removed = 0;
  for (const auto id : ids) {
    Sequence* sequence = midi_sequence(session, id);
    if (sequence == nullptr) continue;
    removed += sequence->remove_duplicates();
    sequence->sort();
  }
  return Json{{"removed", removed}};
}

// Adds the note to the first listed clip alone; further ids are ignored. Out-of-range values are
// brought into range, while a missing clip or one without MIDI is an error.
CommandResult add_note(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.midi_note";
  const auto ids = clip_ids_param(engine, params);
  if (ids.empty()) return std::unexpected(bad(kId, "`clip` required"));
  davud_midi::sequence::Note note;
  note.pitch = static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, "pitch", 60), 0, 127));
  // The lowest velocity is 1 because in MIDI a note-on with velocity 0 means note-off.
  note.velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, "velocity", 100), 1, 127));
  note.channel = static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, "channel", 0), 0, 15));
  // Counted in ticks from the start of the clip, as extract_chords reads it. It is not checked
  // against the clip's end.
  note.start = std::max<std::int64_t>(i64_or(params, "start_ticks", 0), 0);
  note.length = std::max<std::int64_t>(i64_or(params, "length_ticks", 960), 1);
  note.release_velocity = 64;
  Sequence* sequence = midi_sequence(engine.session_mut(), ids.front());
  if (sequence == nullptr) return std::unexpected(bad(kId, "not a MIDI clip"));
  sequence->notes.push_back(note);
  // The note was appended at the end, so sorting moves it to its place in time.
  sequence->sort();
  return Json{{"notes", sequence->notes.size()}};
}

}  // namespace davud_engine::cmd::event
