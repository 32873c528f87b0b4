// The time and MIDI command rows, in menu order. Each row is plain data; the
// handlers live in the files of their areas.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/markers.h"
#include "davud/engine/cmd/event/notes.h"
#include "davud/engine/cmd/event/simple.h"
#include "davud/engine/cmd/event/tempo.h"
#include "davud/engine/cmd/event/time_edit.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::event {

namespace {

// Describes the basic tempo, time, note and marker commands as constant rows that tie an id to its
// label, menu path, parameter text, enabling test and handler. specs() hands the rows to the
// catalogue in the order written here. The handlers read and check the parameters themselves, so a
// row holds no logic and its parameter text is a description only. A default named there, such as
// 'C major' for the key change, is set again in the handler and has to be changed in both places.
constexpr std::string_view kTiming[] = {"Timing & MIDI"};
// A path of two names puts a row one level deeper. The meter, insert time and cut time rows use
// it, and the table of further timing commands spells the same path again, so renaming a menu
// means changing both.
constexpr std::string_view kTimeline[] = {"Timing & MIDI", "Timeline Edits"};
// Shared by the scale and constant rows; the linear, parabolic, S-curve and stretch rows use an
// equal path in the other table.
constexpr std::string_view kShapes[] = {"Timing & MIDI", "BPM Shapes"};
// Used by the rows that edit notes already in clips, from quantize to humanize. Removing duplicate
// notes sits one level up, under kTiming.
constexpr std::string_view kMidiEdits[] = {"Timing & MIDI", "MIDI Edits"};

// The fields are designated initializers, which C++ wants in the order of their declaration; that
// is why .shortcut stands before .id. Rows without .menu, such as event.tempo, event.midi_note and
// the marker commands, carry no menu path. Every row is journaled, but the three marker jumps
// (recall, next, previous) leave out .undoable. Insert and cut time ask for tracks, and the note
// edits ask for a selection. An id must match the one its handler puts in its errors, as
// event.add_key_change does.
constexpr CommandSpec kRows[] = {
    {.id = "event.tempo", .label = "BPM Change", .params = "{bpm, at?: position (default project start)}",
     .enabled = &always, .run = &tempo, .journaled = true, .undoable = true},
    {.id = "event.tempo_remove", .label = "Remove BPM Change", .params = "{at}",
     .enabled = &always, .run = &tempo_remove, .journaled = true, .undoable = true},
    {.id = "event.tempo_edit", .label = "Edit BPM Changes",
     .params = "{clear?: [from_tick, to_tick], remove?: [tick], set?: [[tick, bpm]]}: in ticks: clears the changes of a stretch, removes some, writes others, all as one step",
     .enabled = &always, .run = &tempo_edit, .journaled = true, .undoable = true},
    {.id = "event.meter", .label = "Change Meter...", .menu = kTimeline,
     .params = "{numerator, denominator, at?: position}",
     .enabled = &always, .run = &meter, .journaled = true, .undoable = true},
    {.id = "event.tempo_scale", .label = "Scale...", .menu = kShapes, .params = "{factor}",
     .enabled = &always, .run = &tempo_scale, .journaled = true, .undoable = true},
    {.id = "event.tempo_constant", .label = "Constant...", .menu = kShapes, .params = "{bpm, start?, end?}",
     .enabled = &always, .run = &tempo_constant, .journaled = true, .undoable = true},
    {.id = "event.insert_time", .label = "Insert Time...", .menu = kTimeline, .params = "{start?, length | end}",
     .enabled = &has_tracks, .run = &insert_time, .journaled = true, .undoable = true},
    {.id = "event.cut_time", .label = "Cut Time...", .menu = kTimeline, .params = "{start?, end?}",
     .enabled = &has_tracks, .run = &cut_time, .journaled = true, .undoable = true},
    {.id = "event.quantize", .label = "Quantize...", .menu = kMidiEdits,
     .params = "{grid?: 1/16 | ticks, strength?: 100, swing?: 0, clips?}",
     .enabled = &has_selection, .run = &quantize, .journaled = true, .undoable = true},
    {.id = "event.transpose", .label = "Transpose...", .menu = kMidiEdits, .params = "{semitones, clips?}",
     .enabled = &has_selection, .run = &transpose, .journaled = true, .undoable = true},
    {.id = "event.change_velocity", .label = "Change Velocity...", .menu = kMidiEdits,
     .params = "{set?|add?|scale?|min?,max?, clips?}",
     .enabled = &has_selection, .run = &velocity, .journaled = true, .undoable = true},
    {.id = "event.change_duration", .label = "Change Duration...", .menu = kMidiEdits,
     .params = "{set?|add?|scale?|legato?: gap, clips?}",
     .enabled = &has_selection, .run = &duration, .journaled = true, .undoable = true},
    {.id = "event.humanize", .label = "Humanize", .menu = kMidiEdits,
     .params = "{timing?: ticks each note may start early or late (default 12), velocity?: how much softer or harder (default 8), seed?, clips?}: plays the notes as a player would, a little off the grid and uneven; the same seed gives the same result",
     .enabled = &has_selection, .run = &humanize, .journaled = true, .undoable = true},
    {.id = "event.remove_duplicate_notes", .label = "Remove Duplicate Notes", .menu = kTiming, .params = "{clips?}",
     .enabled = &has_selection, .run = &remove_duplicate_notes, .journaled = true, .undoable = true},
    {.id = "event.add_key_change", .label = "Add Key Change...", .menu = kTiming, .params = "{key: 'C major', at?}",
     .enabled = &always, .run = &add_key_change, .journaled = true, .undoable = true},
    {.id = "event.renumber_bars", .label = "Renumber Bars...", .menu = kTiming, .params = "{}",
     .enabled = &always, .run = &renumber_bars, .journaled = true, .undoable = true},
    {.id = "event.all_notes_off", .label = "All MIDI Notes Off", .menu = kTiming, .params = "{}",
     .enabled = &always, .run = &all_notes_off, .journaled = true, .undoable = true},
    {.id = "event.midi_note", .label = "Add MIDI Note",
     .params = "{clip, pitch, start_ticks, length_ticks, velocity?: 100}",
     .enabled = &has_selection, .run = &add_note, .journaled = true, .undoable = true},
    {.shortcut = "M", .id = "markers.add", .label = "New Marker",
     .params = "{name?, at?, start?, end?, kind?: marker|selection|none, ruler?: 1..5}",
     .enabled = &always, .run = &add_marker, .journaled = true, .undoable = true},
    {.id = "markers.delete", .label = "Delete Marker", .params = "{number | id}",
     .enabled = &always, .run = &delete_marker, .journaled = true, .undoable = true},
    {.id = "markers.edit", .label = "Edit Marker",
     .params = "{number | id, name?, comments?, at?, color?: [r,g,b] | null}",
     .enabled = &always, .run = &edit_marker, .journaled = true, .undoable = true},
    {.id = "markers.recall", .label = "Go to Marker", .params = "{number}",
     .enabled = &always, .run = &recall_marker, .journaled = true},
    {.shortcut = "]", .id = "markers.next", .label = "Go to Next Marker", .params = "{}",
     .enabled = &always, .run = &next_marker, .journaled = true},
    {.shortcut = "[", .id = "markers.previous", .label = "Go to Previous Marker", .params = "{}",
     .enabled = &always, .run = &previous_marker, .journaled = true},
};

}  // namespace

// The table lives as long as the program, being constexpr data at namespace scope. The sibling
// namespace event_more has its own specs() and its own kRows, so the two tables do not clash.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::event
