// The clip command rows, in menu order. Each row is plain data; the handlers
// live in the files of their areas.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/clip/attributes.h"
#include "davud/engine/cmd/clip/audio_edit.h"
#include "davud/engine/cmd/clip/auto_rename.h"
#include "davud/engine/cmd/clip/chain.h"
#include "davud/engine/cmd/clip/clip_list.h"
#include "davud/engine/cmd/clip/placement.h"
#include "davud/engine/cmd/clip/remove_silence.h"
#include "davud/engine/cmd/clip/render_fx.h"
#include "davud/engine/cmd/clip/retime.h"
#include "davud/engine/cmd/clip/stretch.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::clip {

namespace rows_detail {

constexpr std::string_view kClip[] = {"Clip"};
constexpr std::string_view kRating[] = {"Clip", "Rating"};
constexpr std::string_view kClipLevel[] = {"Clip", "Clip Level"};

constexpr std::string_view kClips = "{clips?}";

constexpr CommandSpec kRows[] = {
    {"L", "clip.edit_lock", "Lock/Unlock Editing", kClip, kClips, &has_selection, &edit_lock, true, true, false},
    {std::nullopt, "clip.time_lock", "Lock/Unlock Position", kClip, kClips, &has_selection, &time_lock, true, true, false},
    {std::nullopt, "clip.send_to_back", "Send to Back", kClip, kClips, &has_selection, &send_to_back, true, true, false},
    {std::nullopt, "clip.bring_to_front", "Bring to Front", kClip, kClips, &has_selection, &bring_to_front, true, true, false},
    {std::nullopt, "clip.rating", "Rating", kRating, "{clips?, rating: 0..5}", &has_selection, &rating, true, true, false},
    {"G", "clip.group", "Group", kClip, kClips, &has_selection, &group, true, true, false},
    {"U", "clip.ungroup", "Ungroup", kClip, kClips, &has_selection, &ungroup, true, true, false},
    {std::nullopt, "clip.ungroup_all", "Ungroup All", kClip, "{}", &always, &ungroup_all, true, true, false},
    {std::nullopt, "clip.loop", "Loop Clip", kClip, "{clips?, count?: n, length?: samples, fill?: bool}: count is the clip plus its loops; length is the whole looped clip, with the last loop cut short to fit; fill loops up to the next clip on the track, or else to the project end", &has_selection, &loop_clips, true, true, false},
    {"F2", "clip.rename", "Rename...", kClip, "{clip?, name}", &has_selection, &rename, true, true, false},
    {std::nullopt, "clip.level", "Clip Level", {}, "{clips?, db | delta_db}", &has_selection, &gain, true, true, false},
    {std::nullopt, "clip.level_nudge_up", "Nudge Clip Level Up", {}, kClips, &has_selection, &nudge_up, true, true, false},
    {std::nullopt, "clip.level_nudge_down", "Nudge Clip Level Down", {}, kClips, &has_selection, &nudge_down, true, true, false},
    {std::nullopt, "clip.level_render", "Render", kClipLevel, kClips, &has_selection, &level_render, true, true, false},
    {std::nullopt, "clip.level_bypass", "Bypass", kClipLevel, kClips, &has_selection, &level_bypass, true, true, false},
    {std::nullopt, "clip.identify_snap_point", "Set Hit Point", kClip, "{clip?, at?}", &has_selection, &identify_snap_point, true, true, false},
    {std::nullopt, "clip.remove_snap_point", "Remove Hit Point", kClip, kClips, &has_snap_point, &remove_snap_point, true, true, false},
    {std::nullopt, "clip.quantize_to_grid", "Snap Clip to Grid", kClip, kClips, &has_selection, &quantize_to_grid, true, true, false},
    {std::nullopt, "clip.color", "Clip Color", {}, "{clips?, color: [r,g,b] | null}", &has_selection, &color, true, true, false},
    {std::nullopt, "clip.stretch_properties", "Stretch Properties", kClip, "{clips?, ratio?: 1.0}: on Stretch Audio tracks (polyphonic/rhythmic/monophonic/hq-render) the stretch is rendered pitch-preserving; elsewhere it is varispeed", &has_selection, &stretch_mode, true, true, false},
    {std::nullopt, "clip.remove_warp", "Remove Stretch", kClip, kClips, &has_selection, &remove_warp, true, true, false},
    {std::nullopt, "clip.time_compress", "Stretch Clip to Length", {}, "{clip, length: samples, side?: \"end\"|\"start\"}: renders the audio clip to `length` keeping its pitch (the end moves, or with side start the start moves and the end stays); always from the original audio, so stretching again loses nothing", &always, &time_compress, true, true, false},
    {std::nullopt, "clip.place_source", "Place Audio File", {}, "{source: id, track?: id|name (default: a new track), at?: position}", &always, &place_source, true, true, false},
    {std::nullopt, "clip.capture", "New Clip from Selection...", kClip, "{name?}", &has_range, &capture, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::clip

namespace davud_engine::cmd::audio_edit {

namespace rows_detail {

constexpr CommandSpec kRows[] = {
    {std::nullopt, "clip.edit_audio", "Edit Audio", {}, "{clip, op: cut | silence | gain | fade_in | fade_out | paste | effect, start?, end? (default: the whole clip), db? (gain: up or down from 0 dB), bend? (fades: -1 hollow .. 1 full), at? (paste), slot? (effect: the insert of the clip's track to print), tail?: bool (effect: let it ring on past the end)}", &always, &edit_audio, true, true, false},
    {std::nullopt, "clip.copy_audio", "Copy Audio", {}, "{clip, start?, end?}: the audio of that part of the clip, for clip.edit_audio paste", &always, &copy_audio, true, false, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::audio_edit

namespace davud_engine::cmd::clip_more {

namespace rows_detail {

constexpr std::string_view kClip[] = {"Clip"};
constexpr std::string_view kClipChain[] = {"Clip", "Clip Chain"};

constexpr CommandSpec kRows[] = {
    {std::nullopt, "clip.regroup", "Regroup", kClip, "{clips?}: puts the clips back into one clip group (reusing their most common group)", &has_selection, &regroup, true, true, false},
    {std::nullopt, "clip.unloop", "Remove Loop...", kClip, "{clips?, mode?: remove|flatten}: remove = keep only the original clip; flatten = keep the copies as ordinary clips", &has_selection, &unloop, true, true, false},
    {std::nullopt, "clip.effects_set", "Set Clip Chain", {}, "{clips?, params: {name: number}}: stores clip-effect settings on the clips", &has_selection, &effects_set, true, true, false},
    {std::nullopt, "clip.effects_bypass", "Bypass", kClipChain, "{clips?, value?: bool} (toggles when omitted)", &has_selection, &effects_bypass, true, true, false},
    {std::nullopt, "clip.effects_render", "Render", kClipChain, "{clips?}: renders clip level and fades into new audio and clears the clip effects", &has_selection, &effects_render, true, true, false},
    {std::nullopt, "clip.conform_to_tempo", "Match Project BPM", kClip, "{clips?, source_bpm?}: stretches audio clips so their length in bars follows the project tempo; the first conform records the clip's tempo", &has_selection, &conform, true, true, false},
    {std::nullopt, "clip.remove_pitch_shift", "Remove Pitch Shift", kClip, "{clips?}: re-renders vari-speed (stretched) clips with pitch preserved", &has_selection, &remove_pitch_shift, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::clip_more

namespace davud_engine::cmd::retime {

namespace rows_detail {

constexpr CommandSpec kRows[] = {
    {std::nullopt, "edit.retime", "Re-time", {}, "{value?: bool} (toggles when omitted): shows the Re-time tools and the time points of the clips", &always, &mode, true, false, false},
    {std::nullopt, "clip.retime_point", "Add Time Point", {}, "{clip, at: position, anchor?: false, by?: samples}: a time point (an anchor, with `anchor`) on the audio that plays at `at`; nothing moves, unless `by` takes the new point that far in the same step. Returns the point there already when one is", &always, &add_point, true, true, false},
    {std::nullopt, "clip.retime_anchor", "Anchor Time Points", {}, "{clip, points: [id], anchor?: bool (default: the opposite of the first of them)}: an anchor holds its place; a time point is moved", &always, &anchor, true, true, false},
    {std::nullopt, "clip.retime_move", "Move Time Points", {}, "{clip, points: [id], by: samples}: moves the time points together; the audio between them and the points beside them is stretched and squeezed, nothing beyond those moves, and the ends of the clip hold their place", &always, &move, true, true, false},
    {std::nullopt, "clip.retime_stretch", "Stretch Between Time Points", {}, "{clip, points: [id], end?: \"end\"|\"start\", by: samples}: stretches the part from the first to the last of the points: that end moves by `by`, the other holds, the points between keep their share of the way", &always, &stretch, true, true, false},
    {std::nullopt, "clip.retime_attacks", "Time Points at Attacks", {}, "{clips?, start?, end?}: a time point on every attack of the clips, within the selection (or the range given) where it lies on them; nothing moves", &has_selection, &attacks, true, true, false},
    {std::nullopt, "clip.retime_quantize", "Quantize Time Points", {}, "{clips?, points?: [id], strength?: 0..1 (1), start?, end?}: the time points go to the nearest line of the Grid, `strength` of the way; a clip with no time point there has one put on each of its attacks first. Anchors and the ends of the clips hold their place", &has_selection, &quantize, true, true, false},
    {std::nullopt, "clip.retime_polyphonic", "Polyphonic Re-time", {}, "{clips?, value?: bool (default: the opposite of the first clip's)}: the clips' audio rebuilt from its spectrum, each partial on its own (chords, pads, whole mixes), or from its waveform (a voice, a solo instrument, drums)", &has_selection, &polyphonic, true, true, false},
    {std::nullopt, "clip.retime_remove", "Remove Time Points", {}, "{clip, points: [id]}", &always, &remove, true, true, false},
    {std::nullopt, "clip.retime_clear", "Remove Re-time", {}, "{clips?}: the clips play their audio as it was, without time points", &has_selection, &clear, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::retime

namespace davud_engine::cmd::auto_rename {

namespace rows_detail {

constexpr CommandSpec kRows[] = {
    {std::nullopt, "clip.auto_rename", "Auto Rename...", {}, "{clips?: [id], name?, number?: 0..999999999, zeros?: 0..9, suffix?}: sets the names that editing gives the clips it separates from these clips (default: the Clip Library's selected clips): the piece after each cut is named `name`, then `zeros` zeros, then a number counting up from `number` (default 1), then `suffix`, in one number sequence for all of them. Without a name, the clips keep their names when they are separated", &has_clip_selection, &auto_rename, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::auto_rename

namespace davud_engine::cmd::remove_silence {

namespace rows_detail {

constexpr CommandSpec kRows[] = {
    {std::nullopt, "edit.remove_silence_preview", "Remove Silence Preview", {}, "{threshold_db?: -48, min_length_ms?: 50, pad_before_ms?: 5, pad_after_ms?: 20, tracks?, start?, end?} (the ranges edit.remove_silence finds with the same settings, padded, on each track: what Strip keeps and the Remove Silence window draws as rectangles; changes nothing)", &has_range, &preview, false, false, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::remove_silence

namespace davud_engine::cmd::clip_list {

namespace rows_detail {

constexpr CommandSpec kRows[] = {
    {std::nullopt, "clip.remove_unused", "Remove Unused", {}, "{delete_files?: false}: removes from the project every audio file used nowhere on the timeline (by no clip of any version of a track, re-timed or not, nor by a sampler); with `delete_files` the files kept in the project's folder are deleted from the computer and the project is saved (cannot be undone). Returns the names removed and the files deleted", &always, &remove_unused, true, false, false},
    {std::nullopt, "clip.clear", "Clear Clips", {}, "{clips?: [id], sources?: [id], with_clips?: bool}: removes clips and audio files from the project (files stay on disk); default: the Clip Library selection. A file still used on the timeline needs `with_clips: true`, which removes those clips too", &has_list_selection, &clear, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::clip_list

namespace davud_engine::cmd::render_fx {

namespace rows_detail {

constexpr CommandSpec kRows[] = {
    {std::nullopt, "render_fx.process", "Process Clips", {}, "{process: <built-in plugin id (engine.plugins)> | normalize | reverse | invert | gain | duplicate | time_stretch | pitch_shift | varispeed | speed_ramp | signal_generator, params?: {..}, clips?, tracks?, start?, end?}: signal_generator fills start..end (default: the selection) with a new clip on each audio track in `tracks` (default: the selected tracks); speed_ramp takes change (0 slow down, 1 speed up), selection (0 fit to, 1 extend) and fades (1 on, 0 off)", &has_selection, &process, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::render_fx
