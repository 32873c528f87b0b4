/*
 * Answers whether a command can run right now, by testing engine state without changing it. Each
 * predicate works out one condition and hands it to refuse_unless, which turns it into success or
 * a refusal carrying a reason worded for the user. The conditions look at the saved path, the
 * previous selection, the clipboard, the session's selections and its mix snapshots. Tests on
 * selected tracks share any_selected_track.
 */
#include "davud/engine/cmd/family_predicates.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/to_audio.h"
#include "davud/model/session.h"

namespace davud_engine::cmd {

namespace {

// The default-constructed result means available; the error side holds the reason.
Availability refuse_unless(bool ok, const char* reason) {
  if (!ok) return std::unexpected(reason);
  return {};
}

// One passing track is enough. Selected ids that no longer resolve to a track are skipped, and an
// empty selection gives false.
template <class Test>
bool any_selected_track(const Engine& engine, Test test) {
  const auto& session = engine.session();
  for (const auto id : session.edit.selected_tracks) {
    if (const auto* track = session.track(id); track != nullptr && test(*track)) return true;
  }
  return false;
}

}  // namespace

Availability file::has_document_path(const Engine& engine) {
  return refuse_unless(engine.path().has_value(), "the project has not been saved");
}

Availability edit::has_last_selection(const Engine& engine) {
  return refuse_unless(engine.previous_selection().has_value(), "no previous selection to restore");
}

Availability edit_more::has_clip_level_clipboard(const Engine& engine) {
  return refuse_unless(!engine.clipboard().points.empty(), "no clip level has been copied");
}

Availability edit_more::has_clip_effects_clipboard(const Engine& engine) {
  return refuse_unless(!engine.clipboard().named_values.empty(), "no clip effects have been copied");
}

Availability edit_more::has_marker_clipboard(const Engine& engine) {
  return refuse_unless(!engine.clipboard().markers.empty(), "no markers on the clipboard");
}

Availability edit_more::has_automation_clipboard(const Engine& engine) {
  const auto& lanes = engine.clipboard().lanes;
  // The clipboard holds lists of lanes, and lanes may be present without points. Only a lane with
  // at least one point counts as copied automation.
  const bool any = std::any_of(lanes.begin(), lanes.end(), [](const auto& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& lane) { return !lane.points.empty(); });
  });
  return refuse_unless(any, "no automation has been copied");
}

Availability track::can_split_mono(const Engine& engine) {
  const bool any = any_selected_track(
      engine, [](const davud_model::track::Track& t) { return t.splits_into_mono(); });
  return refuse_unless(any, "select a stereo audio track first");
}

Availability track::can_convert_to_audio(const Engine& engine) {
  const bool any = any_selected_track(
      engine, [](const davud_model::track::Track& t) { return io::to_audio::converts_to_audio(t); });
  return refuse_unless(any, "select a MIDI track with notes first");
}

Availability clip::has_snap_point(const Engine& engine) {
  const auto& session = engine.session();
  // The empty object names no clips, so the ids are those clip_ids_param gives a command called
  // without any.
  const auto ids = clip_ids_param(engine, nlohmann::ordered_json::object());
  const bool any = std::any_of(ids.begin(), ids.end(), [&](davud_model::ClipId id) {
    const auto found = session.find_clip(id);
    // The snap point must lie strictly inside the clip: with length 1000, values 1 to 999 count,
    // while 0 and 1000 do not.
    return found && found->clip->snap_point > 0 && found->clip->snap_point < found->clip->length;
  });
  return refuse_unless(any, "no selected clip has a snap point");
}

Availability snapshots::has_snapshots(const Engine& engine) {
  return refuse_unless(!engine.session().mix_snapshots.empty(), "no Console snapshot has been saved yet");
}

Availability clip_list::has_list_selection(const Engine& engine) {
  const auto& edit = engine.session().edit;
  // Either kind of selection will do, whereas auto_rename::has_clip_selection accepts clips alone.
  return refuse_unless(!edit.selected_clips.empty() || !edit.selected_sources.empty(),
                       "select clips or files in the Clip Library");
}

Availability auto_rename::has_clip_selection(const Engine& engine) {
  return refuse_unless(!engine.session().edit.selected_clips.empty(), "select a clip in the Clip Library");
}

}  // namespace davud_engine::cmd
