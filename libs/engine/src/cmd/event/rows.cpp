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

namespace rows_detail {

constexpr std::string_view kTiming[] = {"Timing & MIDI"};
constexpr std::string_view kTimeline[] = {"Timing & MIDI", "Timeline Edits"};
constexpr std::string_view kShapes[] = {"Timing & MIDI", "BPM Shapes"};
constexpr std::string_view kMidiEdits[] = {"Timing & MIDI", "MIDI Edits"};

constexpr CommandSpec kRows[] = {
    {std::nullopt, "event.tempo", "BPM Change", {}, "{bpm, at?: position (default project start)}", &always, &tempo, true, true, false},
    {std::nullopt, "event.tempo_remove", "Remove BPM Change", {}, "{at}", &always, &tempo_remove, true, true, false},
    {std::nullopt, "event.tempo_edit", "Edit BPM Changes", {}, "{clear?: [from_tick, to_tick], remove?: [tick], set?: [[tick, bpm]]}: in ticks: clears the changes of a stretch, removes some, writes others, all as one step", &always, &tempo_edit, true, true, false},
    {std::nullopt, "event.meter", "Change Meter...", kTimeline, "{numerator, denominator, at?: position}", &always, &meter, true, true, false},
    {std::nullopt, "event.tempo_scale", "Scale...", kShapes, "{factor}", &always, &tempo_scale, true, true, false},
    {std::nullopt, "event.tempo_constant", "Constant...", kShapes, "{bpm, start?, end?}", &always, &tempo_constant, true, true, false},
    {std::nullopt, "event.insert_time", "Insert Time...", kTimeline, "{start?, length | end}", &has_tracks, &insert_time, true, true, false},
    {std::nullopt, "event.cut_time", "Cut Time...", kTimeline, "{start?, end?}", &has_tracks, &cut_time, true, true, false},
    {std::nullopt, "event.quantize", "Quantize...", kMidiEdits, "{grid?: 1/16 | ticks, strength?: 100, swing?: 0, clips?}", &has_selection, &quantize, true, true, false},
    {std::nullopt, "event.transpose", "Transpose...", kMidiEdits, "{semitones, clips?}", &has_selection, &transpose, true, true, false},
    {std::nullopt, "event.change_velocity", "Change Velocity...", kMidiEdits, "{set?|add?|scale?|min?,max?, clips?}", &has_selection, &velocity, true, true, false},
    {std::nullopt, "event.change_duration", "Change Duration...", kMidiEdits, "{set?|add?|scale?|legato?: gap, clips?}", &has_selection, &duration, true, true, false},
    {std::nullopt, "event.humanize", "Humanize", kMidiEdits, "{timing?: ticks each note may start early or late (default 12), velocity?: how much softer or harder (default 8), seed?, clips?}: plays the notes as a player would, a little off the grid and uneven; the same seed gives the same result", &has_selection, &humanize, true, true, false},
    {std::nullopt, "event.remove_duplicate_notes", "Remove Duplicate Notes", kTiming, "{clips?}", &has_selection, &remove_duplicate_notes, true, true, false},
    {std::nullopt, "event.add_key_change", "Add Key Change...", kTiming, "{key: 'C major', at?}", &always, &add_key_change, true, true, false},
    {std::nullopt, "event.renumber_bars", "Renumber Bars...", kTiming, "{}", &always, &renumber_bars, true, true, false},
    {std::nullopt, "event.all_notes_off", "All MIDI Notes Off", kTiming, "{}", &always, &all_notes_off, true, true, false},
    {std::nullopt, "event.midi_note", "Add MIDI Note", {}, "{clip, pitch, start_ticks, length_ticks, velocity?: 100}", &has_selection, &add_note, true, true, false},
    {"M", "markers.add", "New Marker", {}, "{name?, at?, start?, end?, kind?: marker|selection|none, ruler?: 1..5}", &always, &add_marker, true, true, false},
    {std::nullopt, "markers.delete", "Delete Marker", {}, "{number | id}", &always, &delete_marker, true, true, false},
    {std::nullopt, "markers.edit", "Edit Marker", {}, "{number | id, name?, comments?, at?, color?: [r,g,b] | null}", &always, &edit_marker, true, true, false},
    {std::nullopt, "markers.recall", "Go to Marker", {}, "{number}", &always, &recall_marker, true, false, false},
    {"]", "markers.next", "Go to Next Marker", {}, "{}", &always, &next_marker, true, false, false},
    {"[", "markers.previous", "Go to Previous Marker", {}, "{}", &always, &previous_marker, true, false, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::event
