/*
 * Draws the switch buttons, the group box and the automation mode box of one mixer strip, and
 * turns clicks into commands sent by name. Widgets in the strip sit at absolute positions counted
 * from the `top` passed in, and toggle_rows and group_selector return the y below what they used,
 * so a caller can chain them. Two constant tables supply the texts and most colours: one drives
 * the loop over the buttons, the other the mode box and its popup. Button states come from the
 * track on every call, except mute, whose light follows the touch pass.
 */
#include "davud/ui/mix_window/toggles.h"

#include "davud/ui/mix_window/console_menus.h"

#include <array>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/popups.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::mix_window {

namespace {

using davud_model::automation::AutomationMode;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;
namespace ui = davud_kit::ui;

// `word` is more than a display text: it is listed in the popup and also sent as the "mode"
// parameter, so changing it changes the command. The other two texts are only shown: for
// TouchLatch a narrow box reads "t/l", while the command still gets "touch/latch".
struct ModeRow {
  AutomationMode mode;
  std::string_view full;
  std::string_view short_form;
  std::string_view word;
  widgets::Rgba light;
  widgets::Rgba dark;
};
constexpr widgets::Rgba kRedLight{190, 50, 45, 255};
constexpr widgets::Rgba kRedDark{236, 82, 72, 255};
constexpr std::array<ModeRow, 7> kModes{{
    {AutomationMode::Off, "auto off", "off", "off", {68, 70, 76, 255}, {138, 144, 158, 255}},
    {AutomationMode::Read, "auto read", "read", "read", {52, 142, 68, 255}, {96, 214, 140, 255}},
    {AutomationMode::Touch, "auto touch", "touch", "touch", kRedLight, kRedDark},
    {AutomationMode::Latch, "auto latch", "latch", "latch", kRedLight, kRedDark},
    {AutomationMode::TouchLatch, "touch/latch", "t/l", "touch/latch", kRedLight, kRedDark},
    {AutomationMode::Write, "auto write", "write", "write", kRedLight, kRedDark},
    {AutomationMode::Trim, "auto trim", "trim", "trim", kRedLight, kRedDark},
}};

// A mode missing from the table falls back to the second entry, Read, so callers need no check.
// The fallback depends on the order of kModes.
const ModeRow& row_of(AutomationMode mode) {
  for (const auto& row : kModes) {
    if (row.mode == mode) return row;
  }
  return kModes[1];
}

bool kind_records(TrackKind kind) {
  return kind == TrackKind::Audio || kind == TrackKind::Midi || kind == TrackKind::Instrument ||
         kind == TrackKind::Video;
}

struct Toggle {
  std::string_view label;
  std::string_view command;
  std::string_view tip;
  widgets::Rgba light;
  widgets::Rgba dark;
};
// The position in this table carries meaning. Entries 0 and 1 form the upper row, 2 and 3 the
// lower one, index 3 gets the special mute handling, and `lit` in toggle_rows lists its states in
// the same order.
constexpr std::array<Toggle, 4> kToggles{{
    {"I", "mix.input_monitor", "Input monitoring for ", {45, 126, 64, 255}, {64, 206, 140, 255}},
    {"R", "mix.record_arm", "Record enable for ", {190, 42, 38, 255}, {240, 64, 64, 255}},
    {"S", "mix.solo", "Solo for ", {178, 145, 20, 255}, {250, 206, 64, 255}},
    {"M", "mix.mute", "Mute for ", {194, 106, 22, 255}, {255, 150, 60, 255}},
}};

}  // namespace

// Gives the untranslated text; automation_mode_box translates the same fields itself. The view
// points at a literal in kModes and stays valid after the call.
std::string_view mode_text(davud_model::automation::AutomationMode mode, bool short_text) {
  const auto& row = row_of(mode);
  return short_text ? row.short_form : row.full;
}

std::string_view mode_word(davud_model::automation::AutomationMode mode) { return row_of(mode).word; }

float toggle_rows(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top) {
  const auto& track = *strip.track;
  if (track.kind == TrackKind::Master) return top;
  // Two equal columns with a gap of 6: an inner width of 86 gives buttons 40 wide at offsets 0 and
  // 46.
  const float w = (strip.inner_width - 6.0F) / 2.0F;
  const bool playing = host.core.engine.transport().playing;
  // Read once before the loop, so the light, the click test and the touched value all use the same
  // reading even after a command has run.
  const float shown_mute = host.passes().touch.shown(
      host.core.engine, track, "mute", davud_model::automation::AutoParam::mute(), track.mixer.mute ? 1.0F : 0.0F);
  const bool lit[4] = {track.mixer.input_monitor, track.mixer.record_arm, track.mixer.solo, shown_mute >= 0.5F};
  ImGui::PushID("toggles");
  ImGui::PushID(static_cast<int>(strip.id.value));
  for (std::size_t i = 0; i < kToggles.size(); ++i) {
    const bool first_row = i < 2;
    if (first_row && !kind_records(track.kind)) continue;
    const auto& toggle = kToggles[i];
    const float x = strip.inner_left + (i % 2 == 0 ? 0.0F : w + 6.0F);
    const float y = first_row ? top : top + 22.0F;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::PushID(static_cast<int>(i));
    const auto response = widgets::text_toggle(kit, w, 18.0F, toggle.label, lit[i], widgets::themed(toggle.light, toggle.dark),
                                               std::string(toggle.tip) + track.name);
    ImGui::PopID();
    // Tints the mute button while the touch pass reports a hand writing it. The draw list paints
    // in call order, so this has to come after text_toggle.
    if (i == 3 && host.passes().touch.hand_writes(host.core.engine, strip.id, "mute")) {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      painter.AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + 18.0F), IM_COL32(54, 10, 9, 58), 4.0F);
      painter.AddRect(ImVec2(x + 0.5F, y + 0.5F), ImVec2(x + w - 0.5F, y + 17.5F), IM_COL32(89, 17, 15, 96), 4.0F);
    }
    if (!response.clicked) continue;
    const Json params{{"track", strip.id.value}};
    if (i != 3) {
      (void)host.core.run(toggle.command, params);
      continue;
    }
    // While the mute automation is read, a click only touches it.
    if (lit[3] == track.mixer.mute || !playing) (void)host.core.run(toggle.command, params);
    // Touches the opposite of the shown value whether or not the command ran. Example while
    // playing: stored mute is off but 1.0 is shown, so the command is skipped and 0.0 is touched.
    // With both off, the command runs and 1.0 is touched.
    host.passes().touch.touch_automation(host.core.engine, strip.id, "mute", shown_mute < 0.5F ? 1.0F : 0.0F);
  }
  ImGui::PopID();
  ImGui::PopID();
  // 22 down to the lower row, 18 for its buttons and 8 of space below.
  return top + 48.0F;
}

// `suffix` extends the label but not the ids, so two boxes for one track under the same id stack
// would collide.
void automation_mode_box(AppCore& core, widgets::Kit& kit, const davud_model::track::Track& track, bool short_text,
                         const widgets::Rect& box, std::string_view suffix) {
  const auto& row = row_of(track.mixer.automation_mode);
  const std::string label = "Automation mode for " + track.name + std::string(suffix);
  ImGui::SetCursorScreenPos(ImVec2(box.left, box.top));
  ImGui::PushID("automation-mode");
  ImGui::PushID(static_cast<int>(track.id.value));
  const auto response = widgets::selector_box_named(kit, box.width(), box.height(),
                                                    i18n::tr(short_text ? row.short_form : row.full),
                                                    widgets::themed(row.light, row.dark), {label, row.word, ""});
  // The id is hashed with the pushed track id, which gives each track its own popup. Opening and
  // beginning must both use this value.
  const ImGuiID popup = ImGui::GetID("modes");
  if (response.clicked) davud_kit::imgui::open_popup(popup);
  ImGui::SetNextWindowPos(ImVec2(box.left, box.bottom), ImGuiCond_Appearing);
  if (davud_kit::imgui::begin_popup(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    for (const auto& mode : kModes) {
      const std::string word(mode.word);
      const bool picked = ImGui::Selectable(word.c_str(), mode.mode == track.mixer.automation_mode);
      // The item id and rectangle are those of the last submitted item, so this must directly
      // follow the Selectable.
      widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, word,
                        {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                         ImGui::GetItemRectMax().y});
      if (picked) {
        (void)core.run("mix.automation_mode", Json{{"track", track.id.value}, {"mode", word}});
      }
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  ImGui::PopID();
}

float group_selector(AppCore& core, widgets::Kit& kit, const StripCtx& strip, float top) {
  const auto& track = *strip.track;
  const float x = strip.inner_left;
  const float w = strip.inner_width;
  if (track.kind == davud_model::track::TrackKind::Master) {
    automation_mode_box(core, kit, track, strip.narrow, {x + 2.0F, top, x + w - 2.0F, top + 16.0F}, "");
    return top + 22.0F;
  }
  // The first group in session order that lists the track supplies the name, even if later groups
  // list it too. Without one, the translated placeholder stays.
  std::string name(i18n::tr(strip.narrow ? "nogrp" : "no group"));
  for (const auto& group : core.engine.session().groups) {
    if (std::find(group.members.begin(), group.members.end(), strip.id) != group.members.end()) {
      name = group.name;
      break;
    }
  }
  ImGui::SetCursorScreenPos(ImVec2(x + 2.0F, top));
  ImGui::PushID("group");
  ImGui::PushID(static_cast<int>(strip.id.value));
  const std::string label = "Group for " + track.name;
  const auto box = widgets::selector_box_named(kit, w - 4.0F, 16.0F, name,
                                               widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}),
                                               {label, name, "Group"});
  const ImGuiID popup = ImGui::GetID("group-menu");
  if (box.clicked) davud_kit::imgui::open_popup(popup);
  ImGui::SetNextWindowPos(ImVec2(box.rect.left, box.rect.bottom), ImGuiCond_Appearing);
  if (davud_kit::imgui::begin_popup(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    group_menu(core, kit, strip.id);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  ImGui::PopID();
  automation_mode_box(core, kit, track, strip.narrow, {x + 2.0F, top + 19.0F, x + w - 2.0F, top + 35.0F}, "");
  return top + 41.0F;
}

}  // namespace davud_ui::mix_window
