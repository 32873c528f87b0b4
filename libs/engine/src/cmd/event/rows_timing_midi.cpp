// The timing and MIDI edit commands of the "Timing & MIDI" menu, in table
// order. Each row is plain data; the handlers live in the files of their areas.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/beats.h"
#include "davud/engine/cmd/event/tempo.h"
#include "davud/engine/cmd/event/tempo_shapes.h"
#include "davud/engine/cmd/event/chords.h"
#include "davud/engine/cmd/event/performances.h"
#include "davud/engine/cmd/event/retro_record.h"
#include "davud/engine/cmd/event/step_input.h"
#include "davud/engine/cmd/event/track_delays.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::event_more {

namespace {

// Describes the further timing and MIDI commands as constant rows: state for the edit windows,
// tempo curves, note splitting, step input, stored performances, beat and chord analysis, and take
// capture. specs() passes them on in table order, and calling a row's handler leads into the
// functions of its area. The enabling test is a coarse check on the state of the session; the
// handlers still check their own parameters and return errors. Step input, for example, asks here
// for tracks, and then midi_target insists on a MIDI or instrument track.
constexpr std::string_view kTimingMidi[] = {"Timing & MIDI"};
// Holds the window row and the song start row here; its text equals kTimeline of the basic table,
// which adds the meter and the inserting and cutting of time.
constexpr std::string_view kTimelineEdits[] = {"Timing & MIDI", "Timeline Edits"};
// The window row and the four curve and stretch rows use this path, next to the scale and constant
// rows of the basic table.
constexpr std::string_view kBpmShapes[] = {"Timing & MIDI", "BPM Shapes"};
// Covers input settings, step input and stored performances as well as note splitting, so not
// every row under it edits existing notes.
constexpr std::string_view kMidiEdits[] = {"Timing & MIDI", "MIDI Edits"};

// The flags follow what a command touches. The three window rows have neither .journaled nor
// .undoable; midi_ops_window, for one, just reads state. Input quantize, track delays and live
// properties are journaled without .undoable, as settings rather than edits of clips. Handlers
// written with event:: live in the sibling namespace and would not be found without it. Two window
// rows share time_state_command and so give the same answer. Capturing a take is enabled at all
// times, since its handler answers with zero recorded notes when it is given none.
constexpr CommandSpec kRows[] = {
    {.id = "event.time_ops_window", .label = "Timeline Edits Window", .menu = kTimelineEdits,
     .params = "{}: tempo/meter map, song start and selection for the Time Operations window",
     .enabled = &always, .run = &event::time_state_command},
    {.id = "event.tempo_ops_window", .label = "BPM Shapes Window", .menu = kBpmShapes, .params = "{}",
     .enabled = &always, .run = &event::time_state_command},
    {.id = "event.midi_ops_window", .label = "MIDI Edits Window", .menu = kMidiEdits,
     .params = "{}: input quantize and stored performances", .enabled = &always, .run = &midi_ops_window},
    {.id = "event.move_song_start", .label = "Set Song Start...", .menu = kTimelineEdits,
     .params = "{to: position}: moves the song start; tick-based clips and later tempo/meter events move with it",
     .enabled = &always, .run = &event::move_song_start, .journaled = true, .undoable = true},
    {.id = "event.tempo_linear", .label = "Linear...", .menu = kBpmShapes,
     .params = "{start?, end?, start_bpm?, end_bpm, resolution?: '1/8'|ticks}",
     .enabled = &always, .run = &event::tempo_linear, .journaled = true, .undoable = true},
    {.id = "event.tempo_parabolic", .label = "Parabolic...", .menu = kBpmShapes,
     .params = "{start?, end?, start_bpm?, end_bpm, curvature?: -1..1 (0.5), resolution?}",
     .enabled = &always, .run = &event::tempo_parabolic, .journaled = true, .undoable = true},
    {.id = "event.tempo_s_curve", .label = "S-Curve...", .menu = kBpmShapes,
     .params = "{start?, end?, start_bpm?, end_bpm, resolution?}",
     .enabled = &always, .run = &event::tempo_s_curve, .journaled = true, .undoable = true},
    {.id = "event.tempo_stretch", .label = "Stretch...", .menu = kBpmShapes,
     .params = "{start?, end?, factor? | length?: new length}: scales the tempo inside the selection so it lasts `factor` times as long",
     .enabled = &always, .run = &event::tempo_stretch, .journaled = true, .undoable = true},
    {.id = "event.select_split_notes", .label = "Pick or Split Notes...", .menu = kMidiEdits,
     .params = "{clips?, pitch_from?: 0, pitch_to?: 127, action?: select|split}: split moves the matching notes to a new MIDI track",
     .enabled = &has_selection, .run = &select_split, .journaled = true, .undoable = true},
    {.id = "event.input_quantize", .label = "Input Quantize...", .menu = kMidiEdits,
     .params = "{enabled?: bool, grid?: '1/16'|ticks, strength?: 0..100, swing?: 0..100}",
     .enabled = &always, .run = &input_quantize, .journaled = true},
    {.id = "event.step_input", .label = "Step Input...", .menu = kMidiEdits,
     .params = "{track?, pitch?: 60 | pitches?: [..], duration?: '1/8'|ticks, velocity?: 100, rest?: bool, advance?: true}",
     .enabled = &has_tracks, .run = &step_input, .journaled = true, .undoable = true},
    {.id = "event.restore_performance", .label = "Restore Original Performance...", .menu = kMidiEdits,
     .params = "{clips?}: returns MIDI clips to their stored original performance",
     .enabled = &has_selection, .run = &restore_performance, .journaled = true, .undoable = true},
    {.id = "event.flatten_performance", .label = "Keep Current Performance...", .menu = kMidiEdits,
     .params = "{clips?}: makes the current notes the performance that Restore returns to",
     .enabled = &has_selection, .run = &flatten_performance, .journaled = true, .undoable = true},
    {.id = "event.midi_track_offsets", .label = "MIDI Track Delays", .menu = kTimingMidi,
     .params = "{track?, offset?: samples|{seconds}}: sets (or lists) per-track MIDI playback offsets",
     .enabled = &always, .run = &midi_offsets, .journaled = true},
    {.id = "event.midi_rtp", .label = "Live MIDI Properties", .menu = kTimingMidi,
     .params = "{tracks?, velocity?: ±127, transpose?: ±127, duration?: % (100), delay?: ticks, clear?: bool}",
     .enabled = &always, .run = &midi_rtp, .journaled = true},
    {.id = "event.extract_chords", .label = "Extract Chords from Selection", .menu = kTimingMidi,
     .params = "{tracks?, start?, end?}: names the chord in each bar and adds it as a marker on Markers 2",
     .enabled = &has_range, .run = &extract_chords, .journaled = true, .undoable = true},
    {.id = "event.beat_analysis", .label = "Beat Analysis", .menu = kTimingMidi,
     .params = "{tracks?, start?, end?, sensitivity?: 0.5, separate?: false, set_tempo?: false}",
     .enabled = &has_range, .run = &event::beat_analysis, .journaled = true, .undoable = true},
    {.id = "event.identify_beat", .label = "Set Bar and Beat Here...", .menu = kTimingMidi,
     .params = "{start?, end?, bars?: 1, beats?: 0}: sets the tempo so the selection lasts that many bars",
     .enabled = &has_range, .run = &event::identify_beat, .journaled = true, .undoable = true},
    {.id = "event.retrospective_record", .label = "Capture Last MIDI Take", .menu = kTimingMidi,
     .params = "{track?, notes?: [{pitch, start?: position | start_ticks?, length_ticks?: 240, velocity?: 100}]}: turns captured MIDI into a clip (input quantize applies)",
     .enabled = &always, .run = &retro_record, .journaled = true, .undoable = true},
};

}  // namespace

// Row order is the order the catalogue receives, so a row moved above moves there too. The rows
// are constant data, and nothing is built when this is called.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::event_more
