#pragma once
// Enabled predicates that belong to single command families. Each only reads
// the engine and answers success or the reason the command cannot run now.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd {

namespace file {
// `session.revert`: the project has a file; else "the project has not been saved".
Availability has_document_path(const Engine& engine);
}  // namespace file

namespace edit {
// A previous edit selection is remembered; else "no previous selection to restore".
Availability has_last_selection(const Engine& engine);
}  // namespace edit

namespace edit_more {
// Clip level on the clipboard; else "no clip level has been copied".
Availability has_clip_level_clipboard(const Engine& engine);
// Clip effect settings on the clipboard; else "no clip effects have been copied".
Availability has_clip_effects_clipboard(const Engine& engine);
// Markers on the clipboard; else "no markers on the clipboard".
Availability has_marker_clipboard(const Engine& engine);
// An automation lane with points on the clipboard; else "no automation has been copied".
Availability has_automation_clipboard(const Engine& engine);
}  // namespace edit_more

namespace track {
// A selected track is a stereo audio track; else "select a stereo audio track first".
Availability can_split_mono(const Engine& engine);
// A selected MIDI track holds notes in its active version; else "select a MIDI track with notes first".
Availability can_convert_to_audio(const Engine& engine);
}  // namespace track

namespace clip {
// One of the clips the parameters would default to has a hit point; else
// "no selected clip has a snap point".
Availability has_snap_point(const Engine& engine);
}  // namespace clip

namespace snapshots {
// The session holds a console snapshot; else "no Console snapshot has been saved yet".
Availability has_snapshots(const Engine& engine);
}  // namespace snapshots

namespace clip_list {
// Clips or sources are selected; else "select clips or files in the Clip Library".
Availability has_list_selection(const Engine& engine);
}  // namespace clip_list

namespace auto_rename {
// A clip is selected; else "select a clip in the Clip Library".
Availability has_clip_selection(const Engine& engine);
}  // namespace auto_rename

}  // namespace davud_engine::cmd
