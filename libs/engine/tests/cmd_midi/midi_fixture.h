#pragma once
// The common ground of the MIDI command tests: a session of an audio track A,
// a MIDI track M and an instrument track I, MIDI clips put straight onto
// them, and the notes written as plain tuples for short expectations.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "../cmd_edit/edit_fixture.h"
#include "davud/midi/sequence.h"

namespace midi_fixture {

using namespace edit_fixture;
using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;

inline constexpr std::size_t kAudio = 0, kMidi = 1, kInstrument = 2;

// (start, length, pitch, velocity, release velocity, channel).
using NoteRow = std::tuple<std::int64_t, std::int64_t, int, int, int, int>;

inline Note note_of(const NoteRow& row) {
  const auto& [start, length, pitch, velocity, release, channel] = row;
  return Note{static_cast<std::uint8_t>(pitch), static_cast<std::uint8_t>(velocity),
              static_cast<std::uint8_t>(release), static_cast<std::uint8_t>(channel), start, length};
}

inline NoteRow row_of(const Note& note) {
  return {note.start, note.length, note.pitch, note.velocity, note.release_velocity, note.channel};
}

inline Session midi_session() {
  return session_with({{TrackKind::Audio, "A"}, {TrackKind::Midi, "M"}, {TrackKind::Instrument, "I"}});
}

class MidiTest : public EditTest {
 protected:
  MidiTest() : EditTest(midi_session()) {}

  // A MIDI clip holding these notes (in the given order), placed on the track.
  ClipId add_midi_clip(std::size_t track_index, std::int64_t start, std::int64_t length,
                       const std::vector<NoteRow>& notes = {}, std::vector<CtrlEvent> ctrls = {}) {
    Sequence sequence;
    for (const auto& row : notes) sequence.notes.push_back(note_of(row));
    sequence.ctrls = std::move(ctrls);
    const ClipId id = engine.session_mut().new_clip_id();
    return put_clip(track_index, Clip::midi(id, "midi " + std::to_string(id.value), start, length, sequence));
  }

  const Sequence& sequence(ClipId id) const {
    return std::get<davud_model::clip::MidiContent>(clip(id).content).sequence.get();
  }
  std::vector<NoteRow> rows(ClipId id) const {
    std::vector<NoteRow> out;
    for (const auto& note : sequence(id).notes) out.push_back(row_of(note));
    return out;
  }
};

}  // namespace midi_fixture
