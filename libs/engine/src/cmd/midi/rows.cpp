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

namespace {

// A named array at namespace scope, so that the row that sets `.menu` can refer to it for as long
// as the program runs.
constexpr std::string_view kClip[] = {"Clip"};

// The designated initialisers must follow the order in which CommandSpec declares its fields, and
// a field that is left out takes its default. Thus midi.notes, which only lists, sets neither
// `.journaled` nor `.undoable`, while the other rows set both, midi.articulations among them
// although it merely lists when `set` is absent. Rows that need a clip are enabled by `always`;
// those that can work from a track use `has_tracks`. The `.params` texts are prose for a reader: a
// default written there, such as 480 ticks or velocity 100, has to be kept in step with the
// handler by hand.
constexpr CommandSpec kRows[] = {
    {.id = "midi.notes", .label = "List MIDI Notes", .params = "{clip}", .enabled = &always, .run = &notes},
    {.id = "midi.new_clip", .label = "New MIDI Clip", .menu = kClip,
     .params = "{track, start?, end?|length?} (default: the edit selection, or 1 bar)",
     .enabled = &has_tracks, .run = &new_clip, .journaled = true, .undoable = true},
    {.id = "midi.record_take", .label = "Record MIDI",
     .params = "{track, notes: [{pitch, velocity?: 100, start, end}] (positions in samples), start?, end?: the stretch that was recorded, merge?: bool: keeps the notes already there}: writes what was played as one clip",
     .enabled = &has_tracks, .run = &record_take, .journaled = true, .undoable = true},
    {.id = "midi.note_add", .label = "Add Note",
     .params = "{clip, pitch, start_ticks, length_ticks?: 480, velocity?: 100, channel?: 0}",
     .enabled = &always, .run = &note_add, .journaled = true, .undoable = true},
    {.id = "midi.note_edit", .label = "Edit Note",
     .params = "{clip, index, pitch?, start_ticks?, length_ticks?, velocity?}",
     .enabled = &always, .run = &note_edit, .journaled = true, .undoable = true},
    {.id = "midi.note_delete", .label = "Delete Notes", .params = "{clip, indices: [n]}",
     .enabled = &always, .run = &note_delete, .journaled = true, .undoable = true},
    {.id = "midi.notes_move", .label = "Move Notes", .params = "{clip, indices: [n], ticks?: 0, semitones?: 0}",
     .enabled = &always, .run = &notes_move, .journaled = true, .undoable = true},
    {.id = "midi.mpe", .label = "MPE",
     .params = "{tracks?, value?: bool}: each note of the track plays on the MIDI channel it has, with the bend, pressure and timbre of that channel. Turned on, notes that share a channel are given one each",
     .enabled = &has_tracks, .run = &mpe, .journaled = true, .undoable = true},
    {.id = "midi.spread_channels", .label = "Give Each Note Its Own Channel",
     .params = "{clip? | tracks?}: MPE: notes that sound together each get a channel of their own (2 to 16)",
     .enabled = &has_tracks, .run = &spread_channels, .journaled = true, .undoable = true},
    {.id = "midi.ctrl_write", .label = "Draw Controller",
     .params = "{clip, kind: bend | pressure | cc, number?: 0..127 (for cc), channel?: 0..15, from_ticks, to_ticks, points: [[tick, value]]}: what that controller did between the two ticks is taken away and `points` are put there (bend -8192..8191, the others 0..127)",
     .enabled = &always, .run = &ctrl_write, .journaled = true, .undoable = true},
    {.id = "midi.articulations", .label = "Articulations",
     .params = "{track?, set?: [{name, key: 0..127 or a note name}]}: the articulations of the track's instrument and the key that switches to each. Without `set`, lists them",
     .enabled = &has_tracks, .run = &articulations, .journaled = true, .undoable = true},
    {.id = "midi.articulation", .label = "Set Articulation",
     .params = "{clip, at_ticks? | indices?: [n], articulation: index | name | null}: from there on (the first of the notes) the instrument plays with that articulation; null takes the change there away",
     .enabled = &always, .run = &articulation, .journaled = true, .undoable = true},
};

}  // namespace

// The one way to the rows from outside, since kRows sits in an unnamed namespace. The array has
// static storage, so a table that refers to it does not dangle.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::midi
