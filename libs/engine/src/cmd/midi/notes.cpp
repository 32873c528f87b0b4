// Listing and changing the notes of one MIDI clip.

#include "davud/engine/cmd/midi/notes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/midi/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"
#include "davud/midi/sequence_json.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::midi {

namespace {

using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;

// Clamps before narrowing, since a value such as 300 would otherwise wrap around in eight bits.
std::uint8_t note_byte_in(std::int64_t value, std::int64_t low, std::int64_t high) {
  return static_cast<std::uint8_t>(std::clamp(value, low, high));
}

// Overflow needs both operands to have the same sign, so the sign of b picks the limit to stop at.
std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

// Meant for use after a sort, when the old index of a note no longer holds. Among equal notes the
// first is given, and with no match the result is the number of notes.
std::size_t first_equal(const Sequence& sequence, const Note& note) {
  const auto it = std::find(sequence.notes.begin(), sequence.notes.end(), note);
  return static_cast<std::size_t>(it - sequence.notes.begin());
}

nlohmann::ordered_json note_json(const Note& note) { return davud_json::to_value(note); }

// Checks that an id was given, not that the clip exists; that is left to the lookup each command
// makes next.
std::expected<davud_model::ClipId, EngineError> clip_of(const Params& params, std::string_view id) {
  const auto value = id_number(params, "clip");
  if (!value) return std::unexpected(bad(id, "`clip` id required"));
  return davud_model::ClipId{*value};
}

}  // namespace

CommandResult notes(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.notes";
  const auto clip = clip_of(params, kId);
  if (!clip) return std::unexpected(clip.error());
  const auto found = find_midi_clip(engine.session(), kId, *clip);
  // An unknown id reads as a clip without notes to list.
  if (!found) return std::unexpected(bad(kId, "not a MIDI clip"));
  // std::get throws on any other content, so this line relies on the lookup above having refused
  // clips that are not MIDI.
  const auto& sequence = std::get<davud_model::clip::MidiContent>((*found)->content).sequence.get();
  auto list = nlohmann::ordered_json::array();
  // The place of a note in this list is the index that the edit, delete and move commands take.
  // Adding, editing, deleting or moving notes can shift it.
  for (const auto& note : sequence.notes) list.push_back(note_json(note));
  return nlohmann::ordered_json{{"notes", std::move(list)}};
}

CommandResult note_add(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.note_add";
  const auto clip = clip_of(params, kId);
  if (!clip) return std::unexpected(clip.error());
  davud_midi::sequence::Note note;
  // Missing fields fall back to defaults and values out of range are clamped: a velocity of 0
  // becomes 1, a negative start 0, and a length of 0 becomes 1.
  note.pitch = note_byte_in(lenient(params, "pitch", 60), 0, 127);
  note.velocity = note_byte_in(lenient(params, "velocity", 100), 1, 127);
  note.channel = note_byte_in(lenient(params, "channel", 0), 0, 15);
  note.start = std::max<std::int64_t>(lenient(params, "start_ticks", 0), 0);
  note.length = std::max<std::int64_t>(lenient(params, "length_ticks", 480), 1);
  note.release_velocity = 64;
  auto sequence = midi_sequence_mut(engine.session_mut(), kId, *clip);
  if (!sequence) return std::unexpected(sequence.error());
  auto& seq = **sequence;
  seq.notes.push_back(note);
  seq.sort();
  // The index is looked up after the sort, because the note was pushed at the end and may have
  // been placed anywhere.
  return nlohmann::ordered_json{{"index", first_equal(seq, note)}, {"notes", seq.notes.size()}};
}

CommandResult note_edit(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.note_edit";
  const auto clip = clip_of(params, kId);
  if (!clip) return std::unexpected(clip.error());
  const auto index = id_number(params, "index");
  if (!index) return std::unexpected(bad(kId, "`index` required"));
  auto sequence = midi_sequence_mut(engine.session_mut(), kId, *clip);
  if (!sequence) return std::unexpected(sequence.error());
  auto& seq = **sequence;
  // This check has to come before the reference below is formed, as indexing the vector does not
  // check anything itself.
  if (*index >= seq.notes.size()) return std::unexpected(bad(kId, "index out of range"));
  auto& note = seq.notes[*index];
  // A field that is not given keeps its value. The channel and the release velocity cannot be
  // changed here.
  if (const auto v = strict_int(params, "pitch")) note.pitch = note_byte_in(*v, 0, 127);
  if (const auto v = strict_int(params, "start_ticks")) note.start = std::max<std::int64_t>(*v, 0);
  if (const auto v = strict_int(params, "length_ticks")) note.length = std::max<std::int64_t>(*v, 1);
  if (const auto v = strict_int(params, "velocity")) note.velocity = note_byte_in(*v, 1, 127);
  // `note` refers to a slot in the vector, which may hold another note once sorted, so the edited
  // note is copied to be found again.
  const auto changed = note;
  seq.sort();
  return nlohmann::ordered_json{{"note", note_json(changed)},
                                {"index", first_equal(seq, changed)}};
}

CommandResult note_delete(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.note_delete";
  const auto clip = clip_of(params, kId);
  if (!clip) return std::unexpected(clip.error());
  // The set drops repeated indices and makes the lookup quick; an index past the end matches no
  // note. Asking for 1, 1 and 9 among 5 notes deletes one.
  const std::set<std::uint64_t> doomed = [&] {
    const auto list = indices(params);
    return std::set<std::uint64_t>(list.begin(), list.end());
  }();
  auto sequence = midi_sequence_mut(engine.session_mut(), kId, *clip);
  if (!sequence) return std::unexpected(sequence.error());
  auto& notes_list = (*sequence)->notes;
  std::vector<davud_midi::sequence::Note> kept;
  kept.reserve(notes_list.size());
  // The kept notes stay in their order, so no sort is needed afterwards.
  for (std::size_t i = 0; i < notes_list.size(); ++i) {
    if (!doomed.contains(i)) kept.push_back(notes_list[i]);
  }
  const std::size_t deleted = notes_list.size() - kept.size();
  notes_list = std::move(kept);
  return nlohmann::ordered_json{{"deleted", deleted}};
}

CommandResult notes_move(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "midi.notes_move";
  const auto clip = clip_of(params, kId);
  if (!clip) return std::unexpected(clip.error());
  const auto listed = indices(params);
  std::int64_t ticks = lenient(params, "ticks", 0);
  const std::int64_t semitones = lenient(params, "semitones", 0);
  auto sequence = midi_sequence_mut(engine.session_mut(), kId, *clip);
  if (!sequence) return std::unexpected(sequence.error());
  auto& seq = **sequence;

  // Each listed note once, in list order of the notes.
  std::vector<std::size_t> targets;
  for (const auto i : listed) {
    if (i < seq.notes.size()) targets.push_back(static_cast<std::size_t>(i));
  }
  std::sort(targets.begin(), targets.end());
  // Without this a note listed twice would be moved twice.
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

  // The group keeps its spacing: its earliest note stops at tick 0.
  if (!targets.empty()) {
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const auto i : targets) earliest = std::min(earliest, seq.notes[i].start);
    // Limiting the shift once for the whole group is what keeps the spacing. Notes at 240 and 600
    // moved by -480 go by -240 instead, to 0 and 360. If the earliest note is already at 0, a move
    // to the left shifts nothing in time.
    ticks = earliest > 0 ? std::max(ticks, -earliest) : std::max<std::int64_t>(ticks, 0);
  }
  std::vector<davud_midi::sequence::Note> moved;
  for (const auto i : targets) {
    auto& note = seq.notes[i];
    note.start = std::max<std::int64_t>(add_saturating(note.start, ticks), 0);
    // Pitch is clamped note by note, unlike the shared limit on ticks: 120 and 125 raised by 5
    // become 125 and 127.
    note.pitch = note_byte_in(add_saturating(note.pitch, semitones), 0, 127);
    // The copy is taken after both changes, as it has to equal the note when it is searched for
    // below.
    moved.push_back(note);
  }
  seq.sort();

  // Each slot can be claimed once, so two identical moved notes report two different positions and
  // not the first one twice.
  std::vector<bool> claimed(seq.notes.size(), false);
  std::vector<std::size_t> positions;
  for (const auto& copy : moved) {
    for (std::size_t i = 0; i < seq.notes.size(); ++i) {
      if (!claimed[i] && seq.notes[i] == copy) {
        claimed[i] = true;
        positions.push_back(i);
        break;
      }
    }
  }
  // The positions come back in ascending order, which need not match the order of the indices
  // sent.
  std::sort(positions.begin(), positions.end());
  return nlohmann::ordered_json{{"moved", listed.size()}, {"indices", positions}};
}

}  // namespace davud_engine::cmd::midi
