// The MIDI Event List window.

#include "davud/ui/panels/windows/event_list.h"

#include <array>
#include <variant>
#include <vector>

#include <imgui.h>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::windows {

namespace {

using Json = nlohmann::ordered_json;

// Guards the std::get in notes_of, which would throw for a clip with other content.
bool is_midi(const davud_model::clip::Clip& clip) {
  return std::holds_alternative<davud_model::clip::MidiContent>(clip.content);
}

// Returns the notes by value. The table can therefore finish its rows after an edit or a delete in
// the middle of the loop has changed the session. A missing clip or one that isn't MIDI gives an
// empty list.
std::vector<davud_midi::sequence::Note> notes_of(const davud_model::session::Session& session,
                                                 davud_model::ClipId id) {
  const auto found = session.find_clip(id);
  if (!found || !found->clip || !is_midi(*found->clip)) return {};
  return std::get<davud_model::clip::MidiContent>(found->clip->content).sequence->notes;
}

}  // namespace

// The remainder by 12 picks the name and the quotient less 2 gives the octave: 60 is C3 (60 / 12 -
// 2 = 3), 61 is C#3, 0 is C-2 and 127 is G8.
std::string note_name(int pitch) {
  static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
  return std::string(kNames[static_cast<std::size_t>(((pitch % 12) + 12) % 12)]) + std::to_string(pitch / 12 - 2);
}

// Selected clips win over selected tracks, each in selection order. For tracks, the first MIDI
// clip of the active clipset is taken. nullopt means that neither route found one, and the window
// then shows only its hint.
std::optional<davud_model::ClipId> midi_target_clip(const davud_model::session::Session& session) {
  for (const auto id : session.edit.selected_clips) {
    const auto found = session.find_clip(id);
    if (found && found->clip && is_midi(*found->clip)) return id;
  }
  for (const auto track_id : session.edit.selected_tracks) {
    const auto* track = session.track(track_id);
    // Skips a track that no longer exists or whose active index points past its clipsets, so the
    // subscript below stays in range.
    if (!track || track->active_clipset >= track->clipsets.size()) continue;
    for (const auto& clip : track->clipsets[track->active_clipset].clips) {
      if (is_midi(clip)) return clip.id;
    }
  }
  return std::nullopt;
}

// The target is looked up again every frame, so the list follows the selection without keeping
// state. Rows are addressed by their position in the note list, and that position is the index
// both commands receive.
void event_list(AppCore& core, widgets::Kit& kit) {
  const auto target = midi_target_clip(core.engine.session());
  if (!target) {
    ImGui::TextUnformatted(std::string(i18n::tr("Select a MIDI clip.")).c_str());
    return;
  }
  const std::uint64_t clip = target->value;
  const auto notes = notes_of(core.engine.session(), *target);
  if (!ImGui::BeginChild("evl_scroll")) {
    // ImGui requires EndChild even when BeginChild returns false. A table is the opposite:
    // EndTable may only be called after BeginTable returned true.
    ImGui::EndChild();
    return;
  }
  if (ImGui::BeginTable("evl", 5, ImGuiTableFlags_RowBg)) {
    // The headings are ordinary cells. Five of them fill the first row exactly, so the first note
    // starts on the second; a new column needs a heading here, a cell in the loop and a higher
    // table count.
    for (const char* head : {"Start (ticks)", "Note", "Vel", "Length", ""}) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(head);
    }
    for (std::size_t row = 0; row < notes.size(); ++row) {
      const auto& note = notes[row];
      // The velocity field and the delete button have the same labels in every row; the row number
      // keeps their IDs apart.
      ImGui::PushID(static_cast<int>(row));
      ImGui::TableNextColumn();
      ImGui::PushFont(nullptr, 11.0F);
      ImGui::TextUnformatted(std::to_string(note.start).c_str());
      ImGui::PopFont();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(note_name(note.pitch).c_str());
      ImGui::TableNextColumn();
      // DragInt writes through an int pointer, so it edits a local copy. The note itself changes
      // only through the command below.
      int velocity = note.velocity;
      ImGui::SetNextItemWidth(-1);
      // At a speed of 0.5 two pixels of movement make one step. AlwaysClamp applies the range 1 to
      // 127 to typed values as well, which the limits alone would not do.
      const bool changed = ImGui::DragInt("##vel", &velocity, 0.5F, 1, 127, "%d", ImGuiSliderFlags_AlwaysClamp);
      const ImVec2 min = ImGui::GetItemRectMin();
      const ImVec2 max = ImGui::GetItemRectMax();
      widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Slider, "Note velocity",
                        {min.x, min.y, max.x, max.y}, std::to_string(velocity));
      // Each drag starts a step of its own; its frames fold into it.
      if (ImGui::IsItemActivated()) core.engine.end_merge();
      // The last argument is the merge key, built from clip and row: row 3 of clip 7 gives
      // "evl:7:3". It stays the same during a drag and differs between rows.
      if (changed) {
        (void)core.engine.execute_merged("midi.note_edit", Json{{"clip", clip}, {"index", row}, {"velocity", velocity}},
                                         "evl:" + std::to_string(clip) + ":" + std::to_string(row));
      }
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(std::to_string(note.length).c_str());
      ImGui::TableNextColumn();
      if (widgets::close_button(kit, "Delete note").clicked) {
        (void)core.run("midi.note_delete", Json{{"clip", clip}, {"indices", Json::array({row})}});
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}

}  // namespace davud_ui::panels::windows
