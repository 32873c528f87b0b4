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

namespace rows_detail {

constexpr std::string_view kTimingMidi[] = {"Timing & MIDI"};
constexpr std::string_view kTimelineEdits[] = {"Timing & MIDI", "Timeline Edits"};
constexpr std::string_view kBpmShapes[] = {"Timing & MIDI", "BPM Shapes"};
constexpr std::string_view kMidiEdits[] = {"Timing & MIDI", "MIDI Edits"};

constexpr CommandSpec kRows[] = {
    {std::nullopt, "event.time_ops_window", "Timeline Edits Window", kTimelineEdits,
     "{}: tempo/meter map, song start and selection for the Time Operations window", &always,
     &event::time_state_command, false, false, false},
    {std::nullopt, "event.tempo_ops_window", "BPM Shapes Window", kBpmShapes, "{}", &always,
     &event::time_state_command, false, false, false},
    {std::nullopt, "event.midi_ops_window", "MIDI Edits Window", kMidiEdits, "{}: input quantize and stored performances",
     &always, &midi_ops_window, false, false, false},
    {std::nullopt, "event.move_song_start", "Set Song Start...", kTimelineEdits,
     "{to: position}: moves the song start; tick-based clips and later tempo/meter events move with it", &always,
     &event::move_song_start, true, true, false},
    {std::nullopt, "event.tempo_linear", "Linear...", kBpmShapes,
     "{start?, end?, start_bpm?, end_bpm, resolution?: '1/8'|ticks}", &always, &event::tempo_linear, true,
     true, false},
    {std::nullopt, "event.tempo_parabolic", "Parabolic...", kBpmShapes,
     "{start?, end?, start_bpm?, end_bpm, curvature?: -1..1 (0.5), resolution?}", &always,
     &event::tempo_parabolic, true, true, false},
    {std::nullopt, "event.tempo_s_curve", "S-Curve...", kBpmShapes, "{start?, end?, start_bpm?, end_bpm, resolution?}",
     &always, &event::tempo_s_curve, true, true, false},
    {std::nullopt, "event.tempo_stretch", "Stretch...", kBpmShapes,
     "{start?, end?, factor? | length?: new length}: scales the tempo inside the selection so it lasts `factor` times "
     "as long",
     &always, &event::tempo_stretch, true, true, false},
    {std::nullopt, "event.select_split_notes", "Pick or Split Notes...", kMidiEdits,
     "{clips?, pitch_from?: 0, pitch_to?: 127, action?: select|split}: split moves the matching notes to a new MIDI "
     "track",
     &has_selection, &select_split, true, true, false},
    {std::nullopt, "event.input_quantize", "Input Quantize...", kMidiEdits,
     "{enabled?: bool, grid?: '1/16'|ticks, strength?: 0..100, swing?: 0..100}", &always, &input_quantize, true, false,
     false},
    {std::nullopt, "event.step_input", "Step Input...", kMidiEdits,
     "{track?, pitch?: 60 | pitches?: [..], duration?: '1/8'|ticks, velocity?: 100, rest?: bool, advance?: true}",
     &has_tracks, &step_input, true, true, false},
    {std::nullopt, "event.restore_performance", "Restore Original Performance...", kMidiEdits,
     "{clips?}: returns MIDI clips to their stored original performance", &has_selection,
     &restore_performance, true, true, false},
    {std::nullopt, "event.flatten_performance", "Keep Current Performance...", kMidiEdits,
     "{clips?}: makes the current notes the performance that Restore returns to", &has_selection,
     &flatten_performance, true, true, false},
    {std::nullopt, "event.midi_track_offsets", "MIDI Track Delays", kTimingMidi,
     "{track?, offset?: samples|{seconds}}: sets (or lists) per-track MIDI playback offsets", &always,
     &midi_offsets, true, false, false},
    {std::nullopt, "event.midi_rtp", "Live MIDI Properties", kTimingMidi,
     "{tracks?, velocity?: ±127, transpose?: ±127, duration?: % (100), delay?: ticks, clear?: bool}",
     &always, &midi_rtp, true, false, false},
    {std::nullopt, "event.extract_chords", "Extract Chords from Selection", kTimingMidi,
     "{tracks?, start?, end?}: names the chord in each bar and adds it as a marker on Markers 2", &has_range,
     &extract_chords, true, true, false},
    {std::nullopt, "event.beat_analysis", "Beat Analysis", kTimingMidi,
     "{tracks?, start?, end?, sensitivity?: 0.5, separate?: false, set_tempo?: false}", &has_range,
     &event::beat_analysis, true, true, false},
    {std::nullopt, "event.identify_beat", "Set Bar and Beat Here...", kTimingMidi,
     "{start?, end?, bars?: 1, beats?: 0}: sets the tempo so the selection lasts that many bars", &has_range,
     &event::identify_beat, true, true, false},
    {std::nullopt, "event.retrospective_record", "Capture Last MIDI Take", kTimingMidi,
     "{track?, notes?: [{pitch, start?: position | start_ticks?, length_ticks?: 240, velocity?: 100}]}: turns "
     "captured MIDI into a clip (input quantize applies)",
     &always, &retro_record, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::event_more
