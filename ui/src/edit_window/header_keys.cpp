/*
 * Draws the record, monitor, solo and mute keys of a track header and its view, input and
 * automation selectors, and turns clicks into commands. header_keys and header_selectors walk a
 * layout of optional rectangles, and a control without one is neither drawn nor clickable. The
 * keys share one table whose index also selects the state, the look and the click handling. Mute
 * differs from the others: its state may come from automation, and a click on it is also passed to
 * the touch pass. Selectors are drawn by header_selector, with a popup under the same id or the
 * mix window's routing popup.
 */
#include "davud/ui/edit_window/header_keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/popups.h"
#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/header_columns.h"
#include "davud/ui/edit_window/view_menu.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/routing.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::header {

namespace {

using davud_model::automation::AutomationMode;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// The order is fixed: one_key, key_look and key_shown rely on 0 being record, 1 monitoring, 2 solo
// and 3 mute. The two colours are the lit face in the light and the dark theme.
constexpr std::array<HeaderKey, 4> kKeys{{
    {"Record enable", "R", "mix.record_arm", {190, 42, 38, 255}, {240, 64, 64, 255}},
    {"Input monitoring", "I", "mix.input_monitor", {45, 126, 64, 255}, {64, 206, 140, 255}},
    {"Solo", "S", "mix.solo", {178, 145, 20, 255}, {250, 206, 64, 255}},
    {"Mute", "M", "mix.mute", {194, 106, 22, 255}, {255, 150, 60, 255}},
}};

// The word is both the text in the menu and the value sent with the mode command, so rewording it
// changes what the command receives.
struct ModeRow {
  AutomationMode mode;
  std::string_view word;
  widgets::Rgba light;
  widgets::Rgba dark;
};
constexpr widgets::Rgba kModeOffLight{68, 70, 76, 255};
constexpr widgets::Rgba kModeOffDark{138, 144, 158, 255};
constexpr widgets::Rgba kTouchLight{180, 122, 24, 255};
constexpr widgets::Rgba kTouchDark{244, 182, 60, 255};
// Rows appear in the menu in this order. Read must stay second, because mode_row falls back to
// that position.
constexpr std::array<ModeRow, 7> kModes{{
    {AutomationMode::Off, "off", kModeOffLight, kModeOffDark},
    {AutomationMode::Read, "read", {52, 142, 68, 255}, {96, 214, 140, 255}},
    {AutomationMode::Touch, "touch", kTouchLight, kTouchDark},
    {AutomationMode::Latch, "latch", {118, 80, 170, 255}, {170, 130, 240, 255}},
    {AutomationMode::TouchLatch, "touch/latch", kTouchLight, kTouchDark},
    {AutomationMode::Write, "write", {190, 50, 45, 255}, {236, 82, 72, 255}},
    {AutomationMode::Trim, "trim", kModeOffLight, kModeOffDark},
}};

// A mode without a row gets the read row, so callers always receive a valid reference into the
// static table.
const ModeRow& mode_row(AutomationMode mode) {
  for (const auto& row : kModes) {
    if (row.mode == mode) return row;
  }
  return kModes[1];
}

// Clamping comes before the cast because converting a float outside 0 to 255 to a byte is
// undefined in C++. 116.55 becomes 117.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5F), 0.0F, 255.0F)); }

// a·x + b·y per channel, rounded half up; alpha 255.
widgets::Rgba blend(widgets::Rgba x, float a, widgets::Rgba y, float b) {
  return widgets::opaque(channel(a * x.r + b * y.r), channel(a * x.g + b * y.g), channel(a * x.b + b * y.b));
}

ImVec2 key_point(float x, float y) { return ImVec2(x, y); }

// Draws one key and handles its click. The touch pass is asked for the mute value whichever key is
// drawn, but only key 3 uses it.
void one_key(const Host& host, widgets::Kit& kit, const Track& track, std::size_t i, const Rect& r) {
  const HeaderKey& key = kKeys[i];
  const auto& session = host.core().engine.session();
  const float stored_mute = track.mixer.mute ? 1.0F : 0.0F;
  // The value to show for mute, which can differ from the stored one. From 0.5 up it counts as
  // muted.
  const float shown_mute =
      host.passes().touch.shown(host.core().engine, track, "mute", davud_model::automation::AutoParam::mute(), stored_mute);
  const bool on = i == 0   ? track.mixer.record_arm
                  : i == 1 ? track.mixer.input_monitor
                  : i == 2 ? track.mixer.solo
                           : shown_mute >= 0.5F;
  // Only the mute key can look implied, and only when it isn't on itself.
  const bool implied = i == 3 && !on && mute_implied(session, track);
  const auto id = davud_kit::ui::derive(widgets::region_id(), key.label, track.id.value);
  const auto response = widgets::sense(kit, as_kit(r), id, davud_kit::ui::Sense::clicks());
  const KeyLook look = key_look(i, on, implied, response.hovered);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(key_point(r.left, r.top), key_point(r.right, r.bottom), widgets::packed(look.face), 4.0F);
  widgets::draw_text(painter, widgets::Family::Bold, 10.5F, (r.left + r.right) / 2.0F, (r.top + r.bottom) / 2.0F,
                     widgets::Anchor::Center, look.letter, key.letter);
  widgets::tooltip(response, key.label);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, std::string(key.label) + " for " + track.name, as_kit(r), {}, on);
  if (!response.clicked) return;
  // Only the track is sent, with no wanted state, so the new state is up to the command.
  const Json params{{"track", track.id.value}};
  if (i != 3) {
    (void)host.core().run(key.command, params);
    return;
  }
  // While mute automation is read during playback, a click only touches it.
  const bool reading = shown_mute != stored_mute && host.core().engine.transport().playing;
  // Example: stored mute is 0 but the shown value is 1 during playback. The click then leaves the
  // stored mute alone and passes 0, the opposite of what is shown, to the touch pass. When
  // stopped, or when both values agree, the command runs as well.
  if (!reading) (void)host.core().run(key.command, params);
  host.passes().touch.touch_automation(host.core().engine, track.id, "mute", shown_mute >= 0.5F ? 0.0F : 1.0F);
}

// The key and its popup share one id, which holds the track, so each track has its own menu.
void view_selector(AppCore& core, widgets::Kit& kit, const Track& track, const Rect& r) {
  const auto id = davud_kit::ui::derive(widgets::region_id(), "view", track.id.value);
  const auto response =
      header_selector(kit, r, id, tracks::view_label_of(track, track.view), widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238)),
                      true, "Track view for " + track.name);
  if (response.clicked) davud_kit::imgui::open_popup(id);
  // Places the menu at the key's lower left corner, only when it appears. ImGui applies this to
  // the next window, so it must come before begin_popup.
  ImGui::SetNextWindowPos(key_point(r.left, r.bottom), ImGuiCond_Appearing);
  if (!davud_kit::imgui::begin_popup(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                   ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  tracks::view_menu(core, track);
  ImGui::EndPopup();
}

void input_selector(const Host& host, widgets::Kit& kit, const Track& track, const Rect& r) {
  const auto id = davud_kit::ui::derive(widgets::region_id(), "in", track.id.value);
  // An inactive track's input name is grey; otherwise it has the green of the lit monitoring key.
  const widgets::Rgba ink = track.inactive ? widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158))
                                           : widgets::themed(widgets::opaque(45, 126, 64), widgets::opaque(64, 206, 140));
  const auto response = header_selector(kit, r, id, mix_window::routing::input_name(host.core().engine.session(), track),
                                        ink, false, "Input for " + track.name);
  widgets::tooltip(response, i18n::tr("Input: where this track records from"));
  mix_window::routing::route_popup(host.mix, kit, response, track.id, true);
}

void mode_selector(AppCore& core, widgets::Kit& kit, const Track& track, const Rect& r) {
  // A copy, so the marked row stays the same through the whole loop even if a click runs the
  // command partway.
  const auto mode = track.mixer.automation_mode;
  const auto id = davud_kit::ui::derive(widgets::region_id(), "auto_mode", track.id.value);
  const auto response = header_selector(kit, r, id, i18n::tr(automation_word(mode)), automation_colour(mode), true,
                                        "Automation mode for " + track.name);
  if (response.clicked) davud_kit::imgui::open_popup(id);
  ImGui::SetNextWindowPos(key_point(r.left, r.bottom), ImGuiCond_Appearing);
  if (!davud_kit::imgui::begin_popup(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                   ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  for (const auto& row : kModes) {
    // Selectable needs a null-terminated string, which a string_view doesn't promise. Menu rows
    // show this word untranslated, while the selector above translates it.
    const std::string word(row.word);
    if (ImGui::Selectable(word.c_str(), row.mode == mode)) {
      (void)core.run("mix.automation_mode", Json{{"track", track.id.value}, {"mode", word}});
    }
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, word,
                      {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                       ImGui::GetItemRectMax().y});
  }
  ImGui::EndPopup();
}

}  // namespace

// An index above 3 throws std::out_of_range.
const HeaderKey& header_key(std::size_t index) { return kKeys.at(index); }

// Solo and mute exist on every kind but Master, which has no keys at all. Record and monitoring
// are kept to audio, MIDI and instrument tracks. An index above 3 is simply not shown.
bool key_shown(davud_model::track::TrackKind kind, std::size_t index) noexcept {
  using davud_model::track::TrackKind;
  if (kind == TrackKind::Master || index > 3) return false;
  if (index >= 2) return true;
  return kind == TrackKind::Audio || kind == TrackKind::Midi || kind == TrackKind::Instrument;
}

// True when this track isn't soloed but some track is. The early return means that any solo found
// belongs to another track.
bool mute_implied(const davud_model::session::Session& session, const davud_model::track::Track& track) noexcept {
  if (track.mixer.solo) return false;
  return std::any_of(session.tracks.begin(), session.tracks.end(), [](const auto& t) { return t.mixer.solo; });
}

// On wins over implied, and hover is blended in last, over whichever face was chosen. In the dark
// theme a plain key's face of 42, 45, 54 becomes 59, 62, 70 under the mouse.
KeyLook key_look(std::size_t index, bool on, bool implied, bool hovered) {
  const HeaderKey& key = kKeys.at(index);
  const widgets::Rgba lit = widgets::themed(key.lit_light, key.lit_dark);
  const widgets::Rgba off_face = widgets::themed(widgets::opaque(195, 196, 198), widgets::opaque(42, 45, 54));
  const widgets::Rgba off_letter = widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238));
  KeyLook look;
  if (on) {
    look.face = lit;
    look.letter = index == 0 ? widgets::white
                             : widgets::themed(widgets::opaque(16, 17, 20), widgets::opaque(12, 13, 18));
  } else if (implied) {
    // About a third of the way to the lit colour, so it stays distinct from a real mute. In the
    // dark theme the mute face comes out as 117, 82, 56.
    look.face = blend(off_face, 0.65F, lit, 0.35F);
    look.letter = blend(off_letter, 0.7F, lit, 0.3F);
  } else {
    look.face = off_face;
    look.letter = off_letter;
  }
  // Hovered: 8 % toward white.
  if (hovered) look.face = blend(look.face, 0.92F, widgets::white, 0.08F);
  return look;
}

std::string_view automation_word(davud_model::automation::AutomationMode mode) noexcept {
  return mode_row(mode).word;
}

widgets::Rgba automation_colour(davud_model::automation::AutomationMode mode) {
  const auto& row = mode_row(mode);
  return widgets::themed(row.light, row.dark);
}

// Positions in layout.keys are the same as in the key table, so the index is passed straight on.
void header_keys(const Host& host, const davud_model::track::Track& track, const HeaderLayout& layout) {
  widgets::Kit& kit = docking::kit_context(host.core());
  for (std::size_t i = 0; i < layout.keys.size(); ++i) {
    if (layout.keys[i]) one_key(host, kit, track, i, *layout.keys[i]);
  }
}

// Each selector is independent of the others, and a missing rectangle leaves out its popup too.
void header_selectors(const Host& host, const davud_model::track::Track& track, const HeaderLayout& layout) {
  widgets::Kit& kit = docking::kit_context(host.core());
  if (layout.view) view_selector(host.core(), kit, track, *layout.view);
  if (layout.input) input_selector(host, kit, track, *layout.input);
  if (layout.automation) mode_selector(host.core(), kit, track, *layout.automation);
}

}  // namespace davud_ui::edit_window::header
