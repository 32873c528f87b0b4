// The MIDI commands in table order. Each row is plain data; the handlers live
// in the files of their areas.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/midi/articulations.h"
#include "davud/engine/cmd/midi/clips.h"
#include "davud/engine/cmd/midi/controllers.h"
#include "davud/engine/cmd/midi/notes.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::midi {

namespace rows_detail {

constexpr std::string_view kClip[] = {"Clip"};

constexpr CommandSpec kRows[] = {
    {std::nullopt, "midi.notes", "List MIDI Notes", {}, "{clip}", &always, &notes, false, false, false},
    {std::nullopt, "midi.new_clip", "New MIDI Clip", kClip,
     "{track, start?, end?|length?} (default: the edit selection, or 1 bar)", &has_tracks, &new_clip, true, true,
     false},
    {std::nullopt, "midi.record_take", "Record MIDI", {},
     "{track, notes: [{pitch, velocity?: 100, start, end}] (positions in samples), start?, end?: the stretch that "
     "was recorded, merge?: bool: keeps the notes already there}: writes what was played as one clip",
     &has_tracks, &record_take, true, true, false},
    {std::nullopt, "midi.note_add", "Add Note", {},
     "{clip, pitch, start_ticks, length_ticks?: 480, velocity?: 100, channel?: 0}", &always, &note_add, true, true,
     false},
    {std::nullopt, "midi.note_edit", "Edit Note", {}, "{clip, index, pitch?, start_ticks?, length_ticks?, velocity?}",
     &always, &note_edit, true, true, false},
    {std::nullopt, "midi.note_delete", "Delete Notes", {}, "{clip, indices: [n]}", &always, &note_delete, true, true,
     false},
    {std::nullopt, "midi.notes_move", "Move Notes", {}, "{clip, indices: [n], ticks?: 0, semitones?: 0}", &always,
     &notes_move, true, true, false},
    {std::nullopt, "midi.mpe", "MPE", {},
     "{tracks?, value?: bool}: each note of the track plays on the MIDI channel it has, with the bend, pressure and "
     "timbre of that channel. Turned on, notes that share a channel are given one each",
     &has_tracks, &mpe, true, true, false},
    {std::nullopt, "midi.spread_channels", "Give Each Note Its Own Channel", {},
     "{clip? | tracks?}: MPE: notes that sound together each get a channel of their own (2 to 16)", &has_tracks,
     &spread_channels, true, true, false},
    {std::nullopt, "midi.ctrl_write", "Draw Controller", {},
     "{clip, kind: bend | pressure | cc, number?: 0..127 (for cc), channel?: 0..15, from_ticks, to_ticks, points: "
     "[[tick, value]]}: what that controller did between the two ticks is taken away and `points` are put there "
     "(bend -8192..8191, the others 0..127)",
     &always, &ctrl_write, true, true, false},
    {std::nullopt, "midi.articulations", "Articulations", {},
     "{track?, set?: [{name, key: 0..127 or a note name}]}: the articulations of the track's instrument and the key "
     "that switches to each. Without `set`, lists them",
     &has_tracks, &articulations, true, true, false},
    {std::nullopt, "midi.articulation", "Set Articulation", {},
     "{clip, at_ticks? | indices?: [n], articulation: index | name | null}: from there on (the first of the notes) "
     "the instrument plays with that articulation; null takes the change there away",
     &always, &articulation, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::midi
