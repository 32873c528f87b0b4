// The Metadata window: facts of the project, read from the
// session every frame, and the project notes.

#include "davud/ui/panels/windows/metadata.h"

#include <array>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/app_core.h"

namespace davud_ui::panels::windows {

namespace {

// Indexed by the numeric value of the frame rate, so the order must follow that enumeration. An
// entry added there needs its label at the same position here.
constexpr std::array<std::string_view, 15> kRateLabels = {
    "23.976", "24", "25", "29.97", "29.97 Drop", "30", "47.952", "48",
    "50",     "59.94", "59.94 Drop", "60", "100", "119.88", "120"};

// Expects the cursor in a label cell and leaves it in the next one, so calls can follow each other
// directly. That is why the table needs one TableNextColumn before the first fact.
void fact(std::string_view label, const std::string& value) {
  ImGui::TextUnformatted(std::string(i18n::tr(label)).c_str());
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(value.c_str());
  ImGui::TableNextColumn();
}

}  // namespace

// A value beyond the table gives an empty label instead of reading outside the array.
std::string_view frame_rate_label(davud_time::timecode::FrameRate rate) {
  const auto index = static_cast<std::size_t>(rate);
  return index < kRateLabels.size() ? kRateLabels[index] : std::string_view();
}

// Counts only the active clipset of each track. A track with clipsets of 4 and 6 clips, the second
// one active, adds 6; one whose active index is out of range adds nothing.
std::size_t active_clip_count(const davud_model::session::Session& session) {
  std::size_t count = 0;
  for (const auto& track : session.tracks) {
    if (track.active_clipset < track.clipsets.size()) count += track.clipsets[track.active_clipset].clips.size();
  }
  return count;
}

// Folds continuous typing into one undo step. The first change pushes the earlier session and
// stores the undo list's length in run; later changes only replace the text while that step is
// still on top. With 5 steps in the list, the first key makes it 6 and sets run to 6, and the next
// keys add nothing, so one undo removes them all.
void write_notes(davud_engine::Engine& engine, std::string text, std::size_t& run) {
  if (engine.session().comments == text) return;
  // The length alone isn't enough. After an undo and a different new step the list is 6 long
  // again, which the label catches. After a later step has been undone, the length and label match
  // once more, and the non-empty redo list shows that the run is over.
  const bool open = run != 0 && engine.undo_list().size() == run && !engine.undo_list().empty() &&
                    engine.undo_list().back().label == kNotesStep && engine.redo_list().empty();
  // Must be taken before the text changes, because this is the session an undo returns to.
  davud_engine::Snapshot before = engine.snapshot();
  engine.session_mut().comments = std::move(text);
  if (open) return;
  // A gesture of another control must not fold its next change into this step.
  engine.end_merge();
  engine.push_undo(std::string(kNotesStep), std::move(before));
  run = engine.undo_list().size();
}

void metadata(AppCore& core, widgets::Kit& /*kit*/) {
  // Held for the frame: a command below may replace the engine's copy.
  const davud_engine::Snapshot held = core.engine.snapshot();
  const auto& session = *held;
  ImGui::TextUnformatted(session.name.c_str());
  if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_RowBg)) {
    ImGui::TableNextColumn();
    fact("Sample rate", std::to_string(session.sample_rate.hz) + " Hz");
    fact("Bit depth", std::string(davud_model::session::name(session.bit_depth)));
    fact("Timecode rate", std::string(frame_rate_label(session.frame_rate)));
    fact("Tracks", std::to_string(session.tracks.size()));
    fact("Clips", std::to_string(active_clip_count(session)));
    fact("Audio files", std::to_string(session.sources.size()));
    fact("Markers", std::to_string(session.markers.size()));
    fact("Length", session.format_position(session.content_end(), davud_time::format::TimeFormat::MinSecs));
    ImGui::EndTable();
  }
  ImGui::Separator();
  ImGui::TextUnformatted(std::string(i18n::tr("Project notes")).c_str());
  // The field edits its string in place, so it works on a copy and the session changes only
  // through write_notes.
  std::string notes = session.comments;
  const ImGuiID run_key = ImGui::GetID("notes_run");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const bool changed = ImGui::InputTextMultiline("##project_notes", &notes, ImVec2(-1, -1));
  // The run length lives in ImGui's window storage, since nothing else here outlasts the frame. 0
  // means that no run is open.
  auto run = static_cast<std::size_t>(storage->GetInt(run_key, 0));
  // Writing comes before the deactivation test, so a change reported in the frame in which the
  // field loses focus still joins the run being closed.
  if (changed) write_notes(core.engine, std::move(notes), run);
  // Leaving the field ends the run: the next typing is a step of its own.
  if (ImGui::IsItemDeactivated()) run = 0;
  storage->SetInt(run_key, static_cast<int>(run));
}

}  // namespace davud_ui::panels::windows
