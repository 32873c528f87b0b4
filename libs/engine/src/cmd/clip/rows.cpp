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

namespace {

// Constant tables describe the commands that work on clips, and one specs() function per namespace
// hands its table out. A row ties a command id to its label, menu path and parameter text, to the
// predicate that enables it, to the handler that does the work, and to the flags for journal and
// undo. The tables are fixed at compile time and hold no changing state. Handlers are named
// without a namespace, so the namespace around a table decides which function a row means.
constexpr std::string_view kClip[] = {"Clip"};
// A menu path goes from the outer menu inward, one string per level. The label of the row is
// separate from the path, even where both say Rating.
constexpr std::string_view kRating[] = {"Clip", "Rating"};
// The submenu tells short labels apart: Render and Bypass also exist in clip_more, under Clip
// Chain, with other ids and handlers.
constexpr std::string_view kClipLevel[] = {"Clip", "Clip Level"};

// Shared by rows that take nothing but an optional clip list; the question mark marks a parameter
// that may be left out. An edit here changes the text of each row that uses it, so a row that
// gains a parameter needs a text of its own.
constexpr std::string_view kClips = "{clips?}";

// Designated initializers must follow the order in which CommandSpec declares its fields, so
// shortcut, where present, comes before id. A field left out takes its default: clip.color, for
// one, names no menu path. Rows whose clips may be omitted ask for a selection, or for something
// narrower such as has_snap_point. Rows that do not lean on the selection use always:
// clip.time_compress must be given its clip, and clip.ungroup_all takes no parameters. Handler
// names need not resemble the ids: clip.level runs gain, and clip.stretch_properties runs
// stretch_mode.
constexpr CommandSpec kRows[] = {
    {.shortcut = "L", .id = "clip.edit_lock", .label = "Lock/Unlock Editing", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &edit_lock, .journaled = true, .undoable = true},
    {.id = "clip.time_lock", .label = "Lock/Unlock Position", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &time_lock, .journaled = true, .undoable = true},
    {.id = "clip.send_to_back", .label = "Send to Back", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &send_to_back, .journaled = true, .undoable = true},
    {.id = "clip.bring_to_front", .label = "Bring to Front", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &bring_to_front, .journaled = true, .undoable = true},
    {.id = "clip.rating", .label = "Rating", .menu = kRating, .params = "{clips?, rating: 0..5}",
     .enabled = &has_selection, .run = &rating, .journaled = true, .undoable = true},
    {.shortcut = "G", .id = "clip.group", .label = "Group", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &group, .journaled = true, .undoable = true},
    {.shortcut = "U", .id = "clip.ungroup", .label = "Ungroup", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &ungroup, .journaled = true, .undoable = true},
    {.id = "clip.ungroup_all", .label = "Ungroup All", .menu = kClip, .params = "{}",
     .enabled = &always, .run = &ungroup_all, .journaled = true, .undoable = true},
    {.id = "clip.loop", .label = "Loop Clip", .menu = kClip,
     .params = "{clips?, count?: n, length?: samples, fill?: bool}: count is the clip plus its loops; length is the whole looped clip, with the last loop cut short to fit; fill loops up to the next clip on the track, or else to the project end",
     .enabled = &has_selection, .run = &loop_clips, .journaled = true, .undoable = true},
    {.shortcut = "F2", .id = "clip.rename", .label = "Rename...", .menu = kClip, .params = "{clip?, name}",
     .enabled = &has_selection, .run = &rename, .journaled = true, .undoable = true},
    {.id = "clip.level", .label = "Clip Level", .params = "{clips?, db | delta_db}",
     .enabled = &has_selection, .run = &gain, .journaled = true, .undoable = true},
    {.id = "clip.level_nudge_up", .label = "Nudge Clip Level Up", .params = kClips,
     .enabled = &has_selection, .run = &nudge_up, .journaled = true, .undoable = true},
    {.id = "clip.level_nudge_down", .label = "Nudge Clip Level Down", .params = kClips,
     .enabled = &has_selection, .run = &nudge_down, .journaled = true, .undoable = true},
    {.id = "clip.level_render", .label = "Render", .menu = kClipLevel, .params = kClips,
     .enabled = &has_selection, .run = &level_render, .journaled = true, .undoable = true},
    {.id = "clip.level_bypass", .label = "Bypass", .menu = kClipLevel, .params = kClips,
     .enabled = &has_selection, .run = &level_bypass, .journaled = true, .undoable = true},
    {.id = "clip.identify_snap_point", .label = "Set Hit Point", .menu = kClip, .params = "{clip?, at?}",
     .enabled = &has_selection, .run = &identify_snap_point, .journaled = true, .undoable = true},
    {.id = "clip.remove_snap_point", .label = "Remove Hit Point", .menu = kClip, .params = kClips,
     .enabled = &has_snap_point, .run = &remove_snap_point, .journaled = true, .undoable = true},
    {.id = "clip.quantize_to_grid", .label = "Snap Clip to Grid", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &quantize_to_grid, .journaled = true, .undoable = true},
    {.id = "clip.color", .label = "Clip Color", .params = "{clips?, color: [r,g,b] | null}",
     .enabled = &has_selection, .run = &color, .journaled = true, .undoable = true},
    {.id = "clip.stretch_properties", .label = "Stretch Properties", .menu = kClip,
     .params = "{clips?, ratio?: 1.0}: on Stretch Audio tracks (polyphonic/rhythmic/monophonic/hq-render) the stretch is rendered pitch-preserving; elsewhere it is varispeed",
     .enabled = &has_selection, .run = &stretch_mode, .journaled = true, .undoable = true},
    {.id = "clip.remove_warp", .label = "Remove Stretch", .menu = kClip, .params = kClips,
     .enabled = &has_selection, .run = &remove_warp, .journaled = true, .undoable = true},
    {.id = "clip.time_compress", .label = "Stretch Clip to Length",
     .params = "{clip, length: samples, side?: \"end\"|\"start\"}: renders the audio clip to `length` keeping its pitch (the end moves, or with side start the start moves and the end stays); always from the original audio, so stretching again loses nothing",
     .enabled = &always, .run = &time_compress, .journaled = true, .undoable = true},
    {.id = "clip.place_source", .label = "Place Audio File",
     .params = "{source: id, track?: id|name (default: a new track), at?: position}",
     .enabled = &always, .run = &place_source, .journaled = true, .undoable = true},
    {.id = "clip.capture", .label = "New Clip from Selection...", .menu = kClip, .params = "{name?}",
     .enabled = &has_range, .run = &capture, .journaled = true, .undoable = true},
};

}  // namespace

// kRows has internal linkage, so other source files reach the table through this function. The
// array lives as long as the program, so a view of it does not dangle. The sibling namespaces each
// have a specs() too, and the caller picks a table by qualifying the name.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::clip

namespace davud_engine::cmd::audio_edit {

namespace {

// Both rows use always because their text requires a clip instead of falling back to the
// selection. clip.edit_audio packs several operations into op, and some parameters count for one
// kind of operation only: db for gain, bend for the fades, at for paste, slot and tail for effect.
// clip.copy_audio leaves undoable at its default: its text describes audio taken for a later
// paste, not an edit of the clip.
constexpr CommandSpec kRows[] = {
    {.id = "clip.edit_audio", .label = "Edit Audio",
     .params = "{clip, op: cut | silence | gain | fade_in | fade_out | paste | effect, start?, end? (default: the whole clip), db? (gain: up or down from 0 dB), bend? (fades: -1 hollow .. 1 full), at? (paste), slot? (effect: the insert of the clip's track to print), tail?: bool (effect: let it ring on past the end)}",
     .enabled = &always, .run = &edit_audio, .journaled = true, .undoable = true},
    {.id = "clip.copy_audio", .label = "Copy Audio",
     .params = "{clip, start?, end?}: the audio of that part of the clip, for clip.edit_audio paste",
     .enabled = &always, .run = &copy_audio, .journaled = true},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::audio_edit

namespace davud_engine::cmd::clip_more {

namespace {

// Repeated because the kClip of the clip namespace is not found by its plain name from here. Keep
// the two texts identical, or rows meant for one menu carry different paths.
constexpr std::string_view kClip[] = {"Clip"};
// For the rows that bypass and render clip effects. clip.effects_set, which stores the settings,
// has no menu path.
constexpr std::string_view kClipChain[] = {"Clip", "Clip Chain"};

// The parameter text tells callers what a handler takes but enforces nothing. Checks and defaults
// are in the handler, so a change on one side has to be made on the other: conform, for example,
// refuses a numeric source_bpm outside 5..1000. conform and remove_pitch_shift also repeat their
// ids as literals in error reports and render calls, so renaming an id here means renaming it
// there. A call to clip.effects_bypass that must end in a known state has to pass value, because
// without it the result depends on the state before.
constexpr CommandSpec kRows[] = {
    {.id = "clip.regroup", .label = "Regroup", .menu = kClip,
     .params = "{clips?}: puts the clips back into one clip group (reusing their most common group)",
     .enabled = &has_selection, .run = &regroup, .journaled = true, .undoable = true},
    {.id = "clip.unloop", .label = "Remove Loop...", .menu = kClip,
     .params = "{clips?, mode?: remove|flatten}: remove = keep only the original clip; flatten = keep the copies as ordinary clips",
     .enabled = &has_selection, .run = &unloop, .journaled = true, .undoable = true},
    {.id = "clip.effects_set", .label = "Set Clip Chain",
     .params = "{clips?, params: {name: number}}: stores clip-effect settings on the clips",
     .enabled = &has_selection, .run = &effects_set, .journaled = true, .undoable = true},
    {.id = "clip.effects_bypass", .label = "Bypass", .menu = kClipChain,
     .params = "{clips?, value?: bool} (toggles when omitted)",
     .enabled = &has_selection, .run = &effects_bypass, .journaled = true, .undoable = true},
    {.id = "clip.effects_render", .label = "Render", .menu = kClipChain,
     .params = "{clips?}: renders clip level and fades into new audio and clears the clip effects",
     .enabled = &has_selection, .run = &effects_render, .journaled = true, .undoable = true},
    {.id = "clip.conform_to_tempo", .label = "Match Project BPM", .menu = kClip,
     .params = "{clips?, source_bpm?}: stretches audio clips so their length in bars follows the project tempo; the first conform records the clip's tempo",
     .enabled = &has_selection, .run = &conform, .journaled = true, .undoable = true},
    {.id = "clip.remove_pitch_shift", .label = "Remove Pitch Shift", .menu = kClip,
     .params = "{clips?}: re-renders vari-speed (stretched) clips with pitch preserved",
     .enabled = &has_selection, .run = &remove_pitch_shift, .journaled = true, .undoable = true},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::clip_more

namespace davud_engine::cmd::retime {

namespace {

constexpr CommandSpec kRows[] = {
    {.id = "edit.retime", .label = "Re-time",
     .params = "{value?: bool} (toggles when omitted): shows the Re-time tools and the time points of the clips",
     .enabled = &always, .run = &mode, .journaled = true},
    {.id = "clip.retime_point", .label = "Add Time Point",
     .params = "{clip, at: position, anchor?: false, by?: samples}: a time point (an anchor, with `anchor`) on the audio that plays at `at`; nothing moves, unless `by` takes the new point that far in the same step. Returns the point there already when one is",
     .enabled = &always, .run = &add_point, .journaled = true, .undoable = true},
    {.id = "clip.retime_anchor", .label = "Anchor Time Points",
     .params = "{clip, points: [id], anchor?: bool (default: the opposite of the first of them)}: an anchor holds its place; a time point is moved",
     .enabled = &always, .run = &anchor, .journaled = true, .undoable = true},
    {.id = "clip.retime_move", .label = "Move Time Points",
     .params = "{clip, points: [id], by: samples}: moves the time points together; the audio between them and the points beside them is stretched and squeezed, nothing beyond those moves, and the ends of the clip hold their place",
     .enabled = &always, .run = &move, .journaled = true, .undoable = true},
    {.id = "clip.retime_stretch", .label = "Stretch Between Time Points",
     .params = "{clip, points: [id], end?: \"end\"|\"start\", by: samples}: stretches the part from the first to the last of the points: that end moves by `by`, the other holds, the points between keep their share of the way",
     .enabled = &always, .run = &stretch, .journaled = true, .undoable = true},
    {.id = "clip.retime_attacks", .label = "Time Points at Attacks",
     .params = "{clips?, start?, end?}: a time point on every attack of the clips, within the selection (or the range given) where it lies on them; nothing moves",
     .enabled = &has_selection, .run = &attacks, .journaled = true, .undoable = true},
    {.id = "clip.retime_quantize", .label = "Quantize Time Points",
     .params = "{clips?, points?: [id], strength?: 0..1 (1), start?, end?}: the time points go to the nearest line of the Grid, `strength` of the way; a clip with no time point there has one put on each of its attacks first. Anchors and the ends of the clips hold their place",
     .enabled = &has_selection, .run = &quantize, .journaled = true, .undoable = true},
    {.id = "clip.retime_polyphonic", .label = "Polyphonic Re-time",
     .params = "{clips?, value?: bool (default: the opposite of the first clip's)}: the clips' audio rebuilt from its spectrum, each partial on its own (chords, pads, whole mixes), or from its waveform (a voice, a solo instrument, drums)",
     .enabled = &has_selection, .run = &polyphonic, .journaled = true, .undoable = true},
    {.id = "clip.retime_remove", .label = "Remove Time Points", .params = "{clip, points: [id]}",
     .enabled = &always, .run = &remove, .journaled = true, .undoable = true},
    {.id = "clip.retime_clear", .label = "Remove Re-time",
     .params = "{clips?}: the clips play their audio as it was, without time points",
     .enabled = &has_selection, .run = &clear, .journaled = true, .undoable = true},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::retime

namespace davud_engine::cmd::auto_rename {

namespace {

// By its text, zeros is a number of zeros to insert and not a width to pad to: name Kick, zeros 2,
// number 9 and suffix -L give Kick009-L and then Kick0010-L. The command sets names for later
// separations, so running it does not itself rename the clips given. Its predicate is
// has_clip_selection because the default target is the selection in the Clip Library.
constexpr CommandSpec kRows[] = {
    {.id = "clip.auto_rename", .label = "Auto Rename...",
     .params = "{clips?: [id], name?, number?: 0..999999999, zeros?: 0..9, suffix?}: sets the names that editing gives the clips it separates from these clips (default: the Clip Library's selected clips): the piece after each cut is named `name`, then `zeros` zeros, then a number counting up from `number` (default 1), then `suffix`, in one number sequence for all of them. Without a name, the clips keep their names when they are separated",
     .enabled = &has_clip_selection, .run = &auto_rename, .journaled = true, .undoable = true},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::auto_rename

namespace davud_engine::cmd::remove_silence {

namespace {

// Neither journaled nor undoable is set, which suits a command that only reports ranges; both
// flags would be needed if it began to change the session. Its text promises the ranges that
// edit.remove_silence finds with the same settings, so the defaults of the two commands have to
// change together, or the rectangles drawn no longer match what Strip keeps.
constexpr CommandSpec kRows[] = {
    {.id = "edit.remove_silence_preview", .label = "Remove Silence Preview",
     .params = "{threshold_db?: -48, min_length_ms?: 50, pad_before_ms?: 5, pad_after_ms?: 20, tracks?, start?, end?} (the ranges edit.remove_silence finds with the same settings, padded, on each track: what Strip keeps and the Remove Silence window draws as rectangles; changes nothing)",
     .enabled = &has_range, .run = &preview},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::remove_silence

namespace davud_engine::cmd::clip_list {

namespace {

// The flags belong to the row and not to a single call. clip.remove_unused can delete files and
// save the project, which undo cannot take back, so the row is not undoable even when called
// without delete_files. clip.clear leaves files on disk and is undoable. It uses
// has_list_selection because it falls back to the Clip Library selection, and with_clips makes the
// caller agree before clips leave the timeline.
constexpr CommandSpec kRows[] = {
    {.id = "clip.remove_unused", .label = "Remove Unused",
     .params = "{delete_files?: false}: removes from the project every audio file used nowhere on the timeline (by no clip of any version of a track, re-timed or not, nor by a sampler); with `delete_files` the files kept in the project's folder are deleted from the computer and the project is saved (cannot be undone). Returns the names removed and the files deleted",
     .enabled = &always, .run = &remove_unused, .journaled = true},
    {.id = "clip.clear", .label = "Clear Clips",
     .params = "{clips?: [id], sources?: [id], with_clips?: bool}: removes clips and audio files from the project (files stay on disk); default: the Clip Library selection. A file still used on the timeline needs `with_clips: true`, which removes those clips too",
     .enabled = &has_list_selection, .run = &clear, .journaled = true, .undoable = true},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::clip_list

namespace davud_engine::cmd::render_fx {

namespace {

// One row serves many processes: process picks a built-in plugin or one of the listed operations,
// and params carries the settings of that choice. A new operation therefore extends this text and
// the handler, not the table. The speed_ramp switches are numbers: change 1 with selection 0
// speeds up and fits the result to the selection.
constexpr CommandSpec kRows[] = {
    {.id = "render_fx.process", .label = "Process Clips",
     .params = "{process: <built-in plugin id (engine.plugins)> | normalize | reverse | invert | gain | duplicate | time_stretch | pitch_shift | varispeed | speed_ramp | signal_generator, params?: {..}, clips?, tracks?, start?, end?}: signal_generator fills start..end (default: the selection) with a new clip on each audio track in `tracks` (default: the selected tracks); speed_ramp takes change (0 slow down, 1 speed up), selection (0 fit to, 1 extend) and fades (1 on, 0 off)",
     .enabled = &has_selection, .run = &process, .journaled = true, .undoable = true},
};

}  // namespace

CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::render_fx
