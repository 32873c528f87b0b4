// The Automation window.

#include "davud/ui/panels/studio_windows/automation.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/automation/pass_rules.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/studio_windows/studio_widgets.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::studio_windows {

namespace {

using davud_model::automation::AutomationMode;

// kind goes to mode_row for display, while mode is what is compared and applied, so a new row has
// to set both.
struct ModeRow {
  std::uint8_t kind;
  std::string_view name;
  std::string_view description;
  AutomationMode mode;
};

// TouchLatch and Trim have no row here, so when the tracks share one of those modes no row is
// marked as selected.
constexpr std::array<ModeRow, 5> kModeRows = {{
    {0, "Off", "Controls stay where you leave them.", AutomationMode::Off},
    {1, "Read", "Plays back what was recorded.", AutomationMode::Read},
    {2, "Touch", "Records while you hold a control, then goes back.", AutomationMode::Touch},
    {3, "Latch", "Records from your first move until you stop.", AutomationMode::Latch},
    {5, "Write", "Records a control from your first click on it until you stop.", AutomationMode::Write},
}};

// Text drawn on the draw list takes no space in the layout, so the Dummy claims its size and gives
// a following SameLine an item to continue from.
void label_at(widgets::Family family, float size, widgets::Rgba colour, std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const auto [w, h] = widgets::text_size(family, size, text);
  widgets::draw_text(*ImGui::GetWindowDrawList(), family, size, at.x, at.y, widgets::Anchor::LeftTop, colour, text);
  ImGui::Dummy(ImVec2(w, h));
}

}  // namespace

// Picks the selected tracks, or every track when none is selected. Folders are left out in both
// cases, so selecting only a folder also falls back to all tracks. The result follows the
// session's track order, not the order of selection.
AutomationTargets automation_targets(const davud_model::session::Session& session) {
  using davud_model::track::TrackKind;
  AutomationTargets out;
  // These pointers lead into the session and serve only within this call; the result keeps copied
  // ids and text.
  std::vector<const davud_model::track::Track*> targets;
  const auto& selected = session.edit.selected_tracks;
  for (const auto& track : session.tracks) {
    if (track.kind == TrackKind::Folder) continue;
    if (std::find(selected.begin(), selected.end(), track.id) != selected.end()) targets.push_back(&track);
  }
  if (targets.empty()) {
    out.all_tracks = true;
    for (const auto& track : session.tracks) {
      if (track.kind != TrackKind::Folder) targets.push_back(&track);
    }
  }
  for (const auto* track : targets) out.ids.push_back(track->id);
  // front() must not be called on an empty list, which is what a session holding nothing but
  // folders leaves here.
  if (!targets.empty()) {
    const auto first = targets.front()->mixer.automation_mode;
    const bool same = std::all_of(targets.begin(), targets.end(),
                                  [&](const auto* t) { return t->mixer.automation_mode == first; });
    // Left unset when the modes differ, so the window marks no row.
    if (same) out.common = first;
  }
  if (targets.empty()) {
    // The fallback above set this even though it found nothing, so it is taken back.
    out.all_tracks = false;
    out.text = "No tracks yet";
  } else if (out.all_tracks) {
    out.text = "All tracks";
  } else if (targets.size() <= 2) {
    out.text = targets.front()->name;
    if (targets.size() == 2) out.text += ", " + targets[1]->name;
  } else {
    // Two names and the number left over: four tracks Kick, Snare, Bass and Keys read "Kick, Snare
    // +2".
    out.text = fmt::format("{}, {} +{}", targets[0]->name, targets[1]->name, targets.size() - 2);
  }
  return out;
}

// These words are the mode argument of the mix.automation_mode command, not text for the screen,
// so they are not translated.
std::string_view mode_word(davud_model::automation::AutomationMode mode) {
  using davud_model::automation::AutomationMode;
  switch (mode) {
    case AutomationMode::Off: return "off";
    case AutomationMode::Read: return "read";
    case AutomationMode::Touch: return "touch";
    case AutomationMode::Latch: return "latch";
    case AutomationMode::TouchLatch: return "touch/latch";
    case AutomationMode::Write: return "write";
    case AutomationMode::Trim: return "trim";
  }
  // Reached only by a value outside the enum's named cases.
  return "read";
}

// The key is passed to record_off_flag to name the option, while the label and description are for
// display. The table is static, so the returned reference stays valid.
const std::array<RecordingKind, 5>& recording_kinds() {
  static constexpr std::array<RecordingKind, 5> kinds = {{
      {"volume", "Volume", "Fader moves"},
      {"pan", "Pan", "Pan moves"},
      {"mute", "Mute", "Mute on and off"},
      {"sends", "Sends", "Send level, pan and mute"},
      {"plugins", "Plug-ins", "Knobs of effects and instruments"},
  }};
  return kinds;
}

// Carries out what was clicked during the frame. The three parts are independent, and a choice
// that is not set changes nothing.
void apply_automation_choice(AppCore& core, const AutomationTargets& targets, const AutomationChoice& choice) {
  using Json = nlohmann::ordered_json;
  // With no tracks to act on, no command is sent.
  if (choice.mode && !targets.ids.empty()) {
    Json ids = Json::array();
    for (const auto id : targets.ids) ids.push_back(id.value);
    (void)core.run("mix.automation_mode", Json{{"tracks", ids}, {"mode", mode_word(*choice.mode)}});
  }
  if (choice.recording) {
    // A recording choice is an option of the document, kept without an undo step.
    auto& flags = core.engine.session_mut().edit.flags;
    const std::string name = davud_ui::app::playback::record_off_flag(choice.recording->first);
    // The second value is the chip's state before the click, and the flag means "not recorded". A
    // chip that was on therefore inserts the flag, and one that was off erases it.
    if (choice.recording->second) {
      flags.insert(name);
    } else {
      flags.erase(name);
    }
  }
  if (choice.curve_command) (void)core.run(*choice.curve_command, Json::object());
}

// Draws the window from the targets read at the top and only notes clicks in choice. Everything is
// applied at the end, so no command changes the session halfway through the rows and chips.
void automation(AppCore& core, widgets::Kit& kit) {
  const AutomationTargets targets = automation_targets(core.engine.session());
  AutomationChoice choice;
  ImGui::Dummy(ImVec2(330.0F, 0.0F));

  caption("Applies to");
  // Only the fixed phrases are translated; track names are shown as they are.
  const bool fixed_text = targets.ids.empty() || targets.all_tracks;
  label_at(widgets::Family::Bold, 13.0F, palette::text(), fixed_text ? i18n::tr(targets.text) : targets.text);
  if (targets.all_tracks && !targets.ids.empty()) {
    ImGui::SameLine();
    label_at(widgets::Family::Proportional, 10.5F, palette::secondary_text(), i18n::tr("· select tracks to narrow it"));
  }

  ImGui::Dummy(ImVec2(0.0F, 6.0F));
  caption("Mode");
  // The rows fill a one-column table as wide as the content, 5 points apart.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0F, 2.5F));
  // EndTable may be called only when BeginTable returned true, whereas the style variable pushed
  // above is popped either way.
  if (ImGui::BeginTable("mode_rows", 1, ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_NoPadInnerX,
                        ImVec2(330.0F, 0.0F))) {
    // A window that fits its content would otherwise shrink the column to what it held last frame.
    ImGui::TableSetupColumn("mode", ImGuiTableColumnFlags_WidthFixed, 330.0F);
    for (const ModeRow& row : kModeRows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // An unset common mode equals no row's mode, so mixed tracks leave all rows unmarked.
      const bool selected = targets.common == row.mode;
      if (mode_row(kit, row.kind, row.name, row.description, selected).clicked) choice.mode = row.mode;
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();

  ImGui::Dummy(ImVec2(0.0F, 6.0F));
  caption("What gets recorded");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0F, 6.0F));
  const float right = ImGui::GetCursorScreenPos().x + 330.0F;
  bool first = true;
  for (const RecordingKind& kind : recording_kinds()) {
    // The flag records what is switched off, so a kind without its flag is on.
    const bool on = !core.engine.session().edit.flags.contains(davud_ui::app::playback::record_off_flag(kind.key));
    // The chip's width has to be known before it is drawn: the translated label plus 22 points.
    // The font and size here must match the chip's own, or the wrapping will be off.
    const float w = widgets::text_size(widgets::Family::Bold, 11.5F, i18n::tr(kind.label)).first + 22.0F;
    // Wrap onto a new line when the chip would pass the content's right edge.
    if (!first) {
      ImGui::SameLine();
      // SameLine moves the cursor to where the chip would go, and NewLine takes that back if it
      // does not fit. A chip 72 points wide starting 60 points before the right edge therefore
      // wraps.
      if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
    }
    first = false;
    if (chip(kit, kind.label, on, kind.description).clicked) choice.recording = std::pair{kind.key, on};
  }
  ImGui::PopStyleVar();

  ImGui::Dummy(ImVec2(0.0F, 6.0F));
  caption("Curves");
  if (soft_button(kit, "Hold Current Value", "Writes each control's present value across the selection.").clicked) {
    choice.curve_command = "automation.write_to_current";
  }
  ImGui::SameLine();
  if (soft_button(kit, "Simplify Curves", "Removes the points a curve does not need.").clicked) {
    choice.curve_command = "automation.thin_all";
  }

  // Comes after the last read of the session in this frame; targets holds its own copies of the
  // ids, so the commands cannot pull them away.
  apply_automation_choice(core, targets, choice);
}

}  // namespace davud_ui::panels::studio_windows
