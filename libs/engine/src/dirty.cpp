/*
 * Decides whether two sessions hold the same document content. same_document runs three
 * comparisons and stops at the first difference: the session's own fields, the edit state, then
 * the tracks pair by pair. The field lists are written out by hand, so a field left out of them
 * has no influence on the result. Tracks use their own equality instead, after differing runtime
 * states have been evened out.
 */
#include "davud/engine/dirty.h"

#include <tuple>

#include "davud/model/session.h"
#include "runtime_states.h"

namespace davud_engine::dirty {

namespace {

using davud_model::session::EditState;
using davud_model::session::Session;
using davud_model::track::Track;

// The session and its edit state are compared field by field, so that view
// state never counts; tests check that every stored key is covered.
bool same_session_fields(const Session& a, const Session& b) {
  // std::tie holds references, so nothing is copied. Both lists must name the same fields in the
  // same order, because they are compared by position: two swapped fields of one type would still
  // compile. The tracks and the edit state are absent here because same_document compares them
  // separately.
  return std::tie(a.format_version, a.name, a.sample_rate, a.bit_depth, a.frame_rate, a.timecode_start, a.tempo,
                  a.key_signatures, a.sources, a.videos, a.busses, a.outputs, a.markers, a.groups, a.auto_names,
                  a.next_id, a.comments, a.midi_originals, a.band, a.mix_snapshots, a.info, a.pool,
                  a.project_folder) ==
         std::tie(b.format_version, b.name, b.sample_rate, b.bit_depth, b.frame_rate, b.timecode_start, b.tempo,
                  b.key_signatures, b.sources, b.videos, b.busses, b.outputs, b.markers, b.groups, b.auto_names,
                  b.next_id, b.comments, b.midi_originals, b.band, b.mix_snapshots, b.info, b.pool,
                  b.project_folder);
}

bool same_edit_state(const EditState& a, const EditState& b) {
  // The zoom, the edit selection and the selected tracks are not listed, so scrolling or selecting
  // leaves the document the same. zoom_toggle is listed, so switching quick zoom on counts as a
  // difference, as do the selected sources.
  return std::tie(a.tool, a.edit_mode, a.selected_sources, a.grid, a.nudge, a.grid_follow_main, a.nudge_follow_main,
                  a.grid_clips_markers, a.grid_lines, a.main_counter, a.sub_counter, a.zoom_toggle, a.rulers,
                  a.link_play_selection, a.link_track_selection, a.cursor_follows_playback, a.loop_playback,
                  a.pre_post_roll, a.pre_roll, a.post_roll, a.tab_to_attack, a.automation_follows_edit,
                  a.markers_follow_edit, a.layered_editing, a.mirrored_midi, a.click, a.countoff, a.countoff_bars,
                  a.midi_merge, a.record_mode, a.loop_record, a.punch_recording, a.scrolling, a.solo_mode,
                  a.pre_fader_metering, a.delay_compensation, a.keyboard_focus, a.flags, a.values) ==
         std::tie(b.tool, b.edit_mode, b.selected_sources, b.grid, b.nudge, b.grid_follow_main, b.nudge_follow_main,
                  b.grid_clips_markers, b.grid_lines, b.main_counter, b.sub_counter, b.zoom_toggle, b.rulers,
                  b.link_play_selection, b.link_track_selection, b.cursor_follows_playback, b.loop_playback,
                  b.pre_post_roll, b.pre_roll, b.post_roll, b.tab_to_attack, b.automation_follows_edit,
                  b.markers_follow_edit, b.layered_editing, b.mirrored_midi, b.click, b.countoff, b.countoff_bars,
                  b.midi_merge, b.record_mode, b.loop_record, b.punch_recording, b.scrolling, b.solo_mode,
                  b.pre_fader_metering, b.delay_compensation, b.keyboard_focus, b.flags, b.values);
}

// Tracks compare by value in every field, except the two runtime states
// (record arm, input monitoring), which are not document content: when they
// differ, one side is compared as a copy that takes the other's states.
bool same_track(const Track& a, const Track& b) {
  const auto states = runtime_detail::states_of(a);
  // Equal states are the cheap path: no copy of the track is needed.
  if (states == runtime_detail::states_of(b)) return a == b;
  // A copy, because b is const and must keep its own states. Two tracks that differ in record arm
  // alone come out equal; if their heights differ too, they do not.
  Track aligned = b;
  runtime_detail::set_states(aligned, states);
  return a == aligned;
}

}  // namespace

bool same_document(const davud_model::session::Session& a, const davud_model::session::Session& b) {
  if (!same_session_fields(a, b)) return false;
  if (!same_edit_state(a.edit, b.edit)) return false;
  // Must come before the loop, which indexes both lists with the same i.
  if (a.tracks.size() != b.tracks.size()) return false;
  for (std::size_t i = 0; i < a.tracks.size(); ++i) {
    // Tracks are paired by position, so swapping two different tracks makes the documents differ.
    if (!same_track(a.tracks[i], b.tracks[i])) return false;
  }
  return true;
}

}  // namespace davud_engine::dirty
