/*
 * Builds the floating windows of a track's processors: the header with its controls, the preset
 * row, and the parameter columns below. Once per frame processor_windows() walks the list of open
 * windows, finds each insert in one session snapshot, and draws the window around whatever content
 * its face supplies. Clicks become engine commands, preset actions or host callbacks, and refusals
 * of a key change or of opening an editor go to the status text. Windows are immediate-mode, so
 * the open and small lists in the shared state decide what exists, and closed entries are removed
 * after the loop.
 */
#include "davud/ui/panels/processor_window/window_frame.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/dsp/registry.h"
#include "davud/engine/cmd/mix/hosted.h"
#include "davud/kit/ui/ids.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/faces/window_content.h"
#include "davud/ui/outside_menu/anchor.h"
#include "davud/ui/outside_menu/outside_menu.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/param_columns.h"
#include "davud/ui/panels/processor_window/param_writes.h"
#include "davud/ui/panels/sampler_window.h"
#include "davud/ui/plugins/editor_opening.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/plugins/preset_bar.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::plugins {

namespace {

namespace preset_bar = davud_ui::app::preset_bar;

constexpr float kHeaderHeight = 40.0F;
// Indexed by the numeric value of Category, so the order must follow the enum. Too few entries
// would still compile and leave empty badges at the end.
constexpr std::array<std::string_view, davud_dsp::kCategoryCount> kBadges{
    "EQ", "Dynamics", "Pitch", "Reverb", "Delay", "Modulation", "Saturation", "Dither", "Instrument", "Utility"};

widgets::Rgba frame_ink() { return widgets::themed({0x18, 0x19, 0x1C, 255}, {0xE4, 0xE7, 0xEE, 255}); }
widgets::Rgba frame_dim_ink() { return widgets::themed({0x44, 0x46, 0x4C, 255}, {0x8A, 0x90, 0x9E, 255}); }
widgets::Rgba well() { return widgets::themed({0xD6, 0xD8, 0xDC, 255}, {0x28, 0x2B, 0x33, 255}); }
widgets::Rgba hover_well() { return widgets::themed({0xC8, 0xCB, 0xD0, 255}, {0x36, 0x3A, 0x45, 255}); }
widgets::Rgba theme_accent() { return widgets::themed({0x3E, 0x74, 0xB4, 255}, {0x78, 0x7E, 0xFF, 255}); }

ImVec2 frame_point(float x, float y) { return ImVec2(x, y); }

// Moves the three colour channels together and keeps alpha. The clamp stops a bright channel from
// wrapping round: 250 + 20.4 becomes 255, while 100 + 20.4 is cut to 120.
widgets::Rgba shifted(widgets::Rgba c, float by) {
  const auto channel = [by](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) + by, 0.0F, 255.0F));
  };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

// The cast to unsigned char is needed because toupper() is undefined for negative char values.
// Works byte by byte, which suits the plain ASCII badges.
std::string upper_badge(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Gives the width ImGui::Button will take, so that a row can be laid out from the right before the
// button exists. The last argument of CalcTextSize leaves out the part after "##", so pass the
// same label that the button gets.
float button_width(std::string_view label) {
  return ImGui::CalcTextSize(label.data(), label.data() + label.size(), true).x + ImGui::GetStyle().FramePadding.x * 2.0F;
}

// A toolkit button placed with its left edge at x, centred on cy; announced by its label.
bool placed_button(widgets::Kit& kit, float x, float cy, const std::string& label, bool enabled, bool selected = false) {
  const float h = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(frame_point(x, cy - h / 2.0F));
  ImGui::BeginDisabled(!enabled);
  // The push and the pop below test the same flag, so ImGui's style stack stays balanced.
  if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  const bool clicked = ImGui::Button(label.c_str());
  if (selected) ImGui::PopStyleColor();
  ImGui::EndDisabled();
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  // Cuts off the hidden id part before announcing. Without a "##", find() returns npos and
  // substr() keeps the whole label.
  const auto cut = label.find("##");
  widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, label.substr(0, cut), {lo.x, lo.y, hi.x, hi.y},
                    enabled ? "" : "disabled", selected);
  return clicked && enabled;
}

// The lambdas hold host.core by reference, so the context must not outlive the host it came from.
// Callers build it for one header and drop it; apply_effect is copied into its lambda.
preset_bar::BarContext bar_context(const Host& host) {
  preset_bar::BarContext bar{host.core.engine, host.core.status, host.passes.presets};
  bar.host = host.passes.editors;
  bar.presets_root = host.presets_dir;
  bar.run = [&core = host.core](std::string_view id, const nlohmann::ordered_json& params) {
    return core.run(id, params);
  };
  bar.open_file = host.services.open_file;
  bar.save_file = host.services.save_file;
  bar.apply_offers = host.core.state.apply_offers;
  bar.can_apply = [&core = host.core](davud_model::TrackId track) { return can_apply(core, track); };
  bar.apply_effect = [apply = host.apply_effect](davud_model::TrackId track, std::size_t slot) { apply(track, slot); };
  return bar;
}

// The description of a processor: built in, then the hosts' registries, else a bare one.
davud_dsp::PluginInfo describe(const std::string& id) {
  if (const auto* built_in = davud_dsp::plugin_info(id)) return *built_in;
  const auto hosts = davud_engine::plugins::host_registries();
  if (hosts.clap) {
    if (auto found = hosts.clap->plugin_info(id)) return *found;
  }
  if (hosts.vst3) {
    if (auto found = hosts.vst3->plugin_info(id)) return *found;
  }
  // Reached when neither the built-in table nor a host registry knows the id. The id then doubles
  // as the name, so the window still has a title.
  davud_dsp::PluginInfo bare;
  bare.id = id;
  bare.name = id;
  return bare;
}

// The two special slot numbers are tested before the value is used as an index into the inserts.
// Null means that the track has no such insert, and processor_windows() closes the window on it.
// The pointer leads into the track, so it is valid no longer than the session that owns the track.
const davud_model::mixer::Insert* slot_insert(const davud_model::track::Track& track, std::uint64_t slot) {
  if (slot == kInstrumentSlot) return track.instrument ? &*track.instrument : nullptr;
  if (slot == kCurveEqSlot) return track.mixer.curve_eq ? &*track.mixer.curve_eq : nullptr;
  if (slot >= track.mixer.inserts.size() || !track.mixer.inserts[slot]) return nullptr;
  return &*track.mixer.inserts[slot];
}

}  // namespace

// A value beyond the table falls back to "Utility" instead of reading past its end.
std::string_view category_badge(davud_dsp::Category category) {
  const auto index = static_cast<std::size_t>(category);
  return index < kBadges.size() ? kBadges[index] : "Utility";
}

// Turns the preset bar's flags and numbered buttons into named fields for preset_bar_row(). The
// action numbers sent back by that row are not these button indices: Compare takes its label from
// buttons[1] but reports 3.
BarView bar_view(const davud_dsp::EditorBar& bar) {
  namespace preset_bar = davud_ui::app::preset_bar;
  BarView out;
  out.preset_label = bar.label;
  out.items = bar.items;
  out.can_step = bar.flags[preset_bar::kHasPresets];
  // Three states in one number: 2 when there is nothing to compare, which disables the button, 1
  // when the comparison is on, which shows it as selected, and 0 when it is off.
  out.compare = !bar.extra_flag ? 2 : (*bar.extra_flag ? 1 : 0);
  out.can_paste = bar.flags[preset_bar::kCanPaste];
  out.compare_label = bar.buttons[1];
  out.copy_label = bar.buttons[2];
  out.paste_label = bar.buttons[3];
  return out;
}

// The sign of direction selects the name, the id and the way the arrow points. When disabled it
// still takes its space, but it senses no clicks and uses the faded colours.
widgets::Response step_key(widgets::Kit& kit, float direction, bool enabled) {
  const std::string_view name = direction < 0.0F ? "Previous Preset" : "Next Preset";
  const auto id = davud_kit::ui::derive(widgets::region_id(), "step_key", direction < 0.0F ? 0 : 1);
  const auto response = widgets::allocate(kit, 24.0F, 22.0F, id, enabled ? widgets::Sense::clicks() : widgets::Sense::none());
  const auto& r = response.rect;
  widgets::announce(kit, id, davud_kit::ui::Role::Button, name, r, enabled ? "" : "disabled");
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(frame_point(r.left, r.top), frame_point(r.right, r.bottom),
                        widgets::packed(enabled && response.hovered ? hover_well() : well()), 5.0F);
  const float cx = r.center_x();
  const float cy = r.center_y();
  // Mirrors one triangle for both directions: the tip lies 4 px from the centre on the side of d,
  // and the base 3 px on the other side.
  const float d = direction < 0.0F ? -1.0F : 1.0F;
  const auto colour = enabled ? frame_ink() : widgets::themed({41, 42, 46, 153}, {83, 86, 95, 153});
  painter.AddTriangleFilled(frame_point(cx + 4.0F * d, cy), frame_point(cx - 3.0F * d, cy - 4.5F), frame_point(cx - 3.0F * d, cy + 4.5F),
                            widgets::packed(colour));
  widgets::tooltip(response, i18n::tr(name));
  return response;
}

// Lays the row out from right to left: x is the left edge of the last item placed, and each new
// item first subtracts its own width. Nothing is carried out here. The click, menu pick or key
// choice is returned, and faceplate_header() acts on it. If two actions came in one frame, the
// later assignment would win.
RowOutcome preset_bar_row(widgets::Kit& kit, const widgets::Rect& area, const BarView& bar,
                          const std::optional<KeyChoices>& keys) {
  RowOutcome out;
  const float cy = area.center_y();
  float x = area.right - 2.0F;
  const auto step_at = [&](float direction, davud_dsp::BarAction action) {
    x -= 24.0F;
    ImGui::SetCursorScreenPos(frame_point(x, cy - 11.0F));
    if (step_key(kit, direction, bar.can_step).clicked) out.action = action;
    x -= 6.0F;
  };
  step_at(-1.0F, {davud_dsp::BarAction::Kind::Button, 1});

  // ImGui does not show the text after "##", but it counts towards the id, so a preset named like
  // another button does not clash with it.
  const std::string preset = bar.preset_label + "##preset";
  x -= button_width(preset);
  const bool open = placed_button(kit, x, cy, preset, true);
  const auto anchor = outside_menu::last_item(open);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::tr("Presets")).c_str());
  // The preset list opens as an outside menu below the button, past the panel's edges.
  std::vector<outside_menu::Item> items;
  items.reserve(bar.items.size());
  for (const auto& item : bar.items) {
    const auto* entry = std::get_if<davud_dsp::BarEntry>(&item);
    // Items that are not entries become empty menu items instead of being skipped. That keeps
    // positions in step with bar.items, so the picked index can be passed on unchanged.
    items.push_back(entry ? outside_menu::Item{entry->label, entry->enabled, entry->checked} : outside_menu::Item{});
  }
  const auto chosen = outside_menu::menu(kit, anchor, std::move(items), 200.0F);
  if (chosen.picked) out.action = davud_dsp::BarAction{davud_dsp::BarAction::Kind::MenuEntry, *chosen.index};
  x -= 6.0F;
  step_at(+1.0F, {davud_dsp::BarAction::Kind::Button, 2});
  x -= 6.0F;

  // The number identifies the button to bar_action(), following 1 and 2 of the step keys. The
  // width must be subtracted before the button is placed, because x is its left edge.
  const auto labelled = [&](const std::string& label, bool enabled, bool selected, std::size_t number) {
    x -= button_width(label);
    if (placed_button(kit, x, cy, label, enabled, selected)) out.action = {davud_dsp::BarAction::Kind::Button, number};
    x -= 6.0F;
  };
  labelled(bar.compare_label + "##compare", bar.compare != 2, bar.compare == 1, 3);
  labelled(bar.copy_label + "##copy", true, false, 4);
  labelled(bar.paste_label + "##paste", bar.can_paste, false, 5);

  if (keys) {
    x -= 2.0F;
    const std::string label = std::string(i18n::tr("Key Input: %T"));
    // Builds the text with the current key name in place of "%T" just to measure it, since the
    // cursor must be set before key_input() draws. A translation without the placeholder is
    // measured as it stands.
    std::string shown = label;
    if (const auto t = shown.find("%T"); t != std::string::npos) shown.replace(t, 2, keys->name);
    x -= button_width(shown);
    ImGui::SetCursorScreenPos(frame_point(x, cy - ImGui::GetFrameHeight() / 2.0F));
    out.key = key_input(kit, *keys, theme_accent(), frame_dim_ink());
  }
  return out;
}

// Draws the header from both ends inwards. Close and Apply move limit to the left, power, title
// and badge push on from the left, and the row with the editor button and presets gets what
// remains between them. Returns true when Close was clicked; the caller does the closing.
bool faceplate_header(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                      std::string_view subtitle, widgets::Rgba accent) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float L = origin.x;
  const float R = origin.x + ImGui::GetContentRegionAvail().x;
  const float top = origin.y;
  const float bottom = top + kHeaderHeight;
  const float cy = top + kHeaderHeight / 2.0F;
  // Read once, before any click is handled, so the whole header shows one state even in the frame
  // that toggles it.
  const bool bypassed = slot.insert != nullptr && slot.insert->bypass;

  // Close.
  const widgets::Rect close_rect{R - 24.0F, cy - 12.0F, R, cy + 12.0F};
  // Track and slot are part of this id and the others in the header, which keeps the same control
  // in two windows apart.
  const auto close_id = davud_kit::ui::derive(widgets::region_id(), "plugin_close", slot.track.value, slot.slot);
  const auto close = widgets::sense(kit, close_rect, close_id, widgets::Sense::clicks());
  widgets::announce(kit, close_id, davud_kit::ui::Role::Button, "Close", close_rect);
  const float ccx = R - 12.0F;
  if (close.hovered) painter.AddCircleFilled(frame_point(ccx, cy), 11.0F, widgets::packed(widgets::Rgba{20, 20, 20, 20}));
  const auto cross = widgets::packed(close.hovered ? frame_ink() : frame_dim_ink());
  painter.AddLine(frame_point(ccx - 4.0F, cy - 4.0F), frame_point(ccx + 4.0F, cy + 4.0F), cross, 1.4F);
  painter.AddLine(frame_point(ccx - 4.0F, cy + 4.0F), frame_point(ccx + 4.0F, cy - 4.0F), cross, 1.4F);
  float limit = close_rect.left - 6.0F;

  // Apply, while the slot awaits it.
  const WindowKey pair{slot.track.value, slot.slot};
  const auto& offers = host.core.state.apply_offers;
  // Instruments are never offered Apply. For other slots the button shows while the track and slot
  // pair is in apply_offers, and limit moves left to make room for it.
  if (!slot.instrument && std::find(offers.begin(), offers.end(), pair) != offers.end()) {
    const std::string label = std::string(i18n::tr("Apply"));
    const float w = widgets::text_size(widgets::Family::Bold, 12.0F, label).first + 26.0F;
    const widgets::Rect box{limit - w, cy - 13.0F, limit, cy + 13.0F};
    const bool enabled = can_apply(host.core, slot.track);
    const auto id = davud_kit::ui::derive(widgets::region_id(), "plugin_apply", slot.track.value, slot.slot);
    const auto r = widgets::sense(kit, box, id, enabled ? widgets::Sense::clicks() : widgets::Sense::none());
    widgets::announce(kit, id, davud_kit::ui::Role::Button, "Apply", box, enabled ? "" : "disabled");
    auto fill = enabled ? accent : well();
    if (enabled && r.hovered) fill = shifted(fill, 20.4F);
    // Applied after the hover shift, so pressing a hovered button nets a darker fill: a channel of
    // 100 goes to 120 and then to 81, as each step drops the fraction.
    if (enabled && r.held) fill = shifted(fill, -38.25F);
    painter.AddRectFilled(frame_point(box.left, box.top), frame_point(box.right, box.bottom), widgets::packed(fill), 7.0F);
    // The disabled text scales its colour channels by 0.7 and sets alpha to 179, about 0.7 of 255,
    // so colour and alpha fade together.
    const auto text_colour = enabled ? widgets::white : widgets::Rgba{static_cast<std::uint8_t>(std::lround(frame_dim_ink().r * 0.7F)),
                                                                      static_cast<std::uint8_t>(std::lround(frame_dim_ink().g * 0.7F)),
                                                                      static_cast<std::uint8_t>(std::lround(frame_dim_ink().b * 0.7F)), 179};
    widgets::draw_text(painter, widgets::Family::Bold, 12.0F, box.center_x(), cy, widgets::Anchor::Center, text_colour, label);
    widgets::tooltip(r, enabled ? i18n::tr("Apply: prints this effect into the selected audio and takes it off the track")
                                : i18n::tr("No audio selected"));
    // Tests the mouse position directly, so the hint does not depend on what sense() reports for a
    // box that takes no clicks.
    if (!enabled && ImGui::IsMouseHoveringRect(frame_point(box.left, box.top), frame_point(box.right, box.bottom))) {
      ImGui::SetTooltip("%s", std::string(i18n::tr("No audio selected")).c_str());
    }
    if (enabled && r.clicked) host.apply_effect(slot.track, slot.slot);
    limit = box.left - 8.0F;
  }

  // Power.
  float title_x = L + 2.0F;
  // An instrument has no bypass button, and its title moves left into the free space.
  if (!slot.instrument) {
    const widgets::Rect area{L + 2.0F, cy - 13.0F, L + 28.0F, cy + 13.0F};
    const auto id = davud_kit::ui::derive(widgets::region_id(), "power", slot.track.value, slot.slot);
    const auto r = widgets::sense(kit, area, id, widgets::Sense::clicks());
    widgets::announce(kit, id, davud_kit::ui::Role::CheckBox, "Bypass", area, {}, false, bypassed);
    painter.AddCircleFilled(frame_point(L + 15.0F, cy), 13.0F,
                            widgets::packed(!bypassed ? accent : (r.hovered ? hover_well() : well())));
    power_glyph(painter, L + 15.0F, cy, 1.0F, !bypassed ? widgets::white : frame_dim_ink());
    widgets::tooltip(r, !bypassed ? i18n::tr("On: click to bypass") : i18n::tr("Bypassed: click to turn on"));
    if (r.clicked) (void)host.core.run("mix.insert_bypass", {{"track", slot.track.value}, {"slot", slot.slot}});
    title_x = L + 38.0F;
  }

  // Title, subtitle and badge.
  const auto [title_w, title_h] = widgets::draw_text(painter, widgets::Family::Bold, 15.0F, title_x, cy - 7.0F,
                                                     widgets::Anchor::LeftCenter, bypassed ? frame_dim_ink() : frame_ink(), info.name);
  (void)title_h;
  widgets::draw_text(painter, widgets::Family::Proportional, 10.5F, title_x, cy + 10.0F, widgets::Anchor::LeftCenter,
                     frame_dim_ink(), subtitle);
  const std::string badge = upper_badge(category_badge(info.category));
  const float badge_left = title_x + title_w + 10.0F;
  const float badge_w = widgets::text_size(widgets::Family::Bold, 8.5F, badge).first + 12.0F;
  painter.AddRectFilled(frame_point(badge_left, cy - 15.0F), frame_point(badge_left + badge_w, cy + 1.0F),
                        widgets::packed(widgets::times(accent, 0.16F)), 8.0F);
  widgets::draw_text(painter, widgets::Family::Bold, 8.5F, badge_left + 6.0F, cy - 7.0F, widgets::Anchor::LeftCenter,
                     accent, badge);
  const auto title_id = davud_kit::ui::derive(widgets::region_id(), "plugin_title", slot.track.value, slot.slot);
  widgets::announce(kit, title_id, davud_kit::ui::Role::Label, info.name, {title_x, top, title_x + title_w, cy},
                    badge);

  // The row: the hosted editor's button, then the preset bar.
  const widgets::Rect row{badge_left + badge_w + 8.0F, top + 8.0F, limit - 8.0F, bottom - 8.0F};
  float row_right = row.right;
  if (slot.insert != nullptr && hosted(slot.insert->plugin)) {
    auto* editors = host.passes.editors;
    // Editor and preset calls take automation_slot(), while the widget ids, Apply and the mix
    // commands take slot.slot. Keep the two apart.
    const bool has = editors != nullptr && editors->has_editor(slot.track, slot.automation_slot());
    const bool open = has && editors->editor_open(slot.track, slot.automation_slot());
    const std::string label = open ? "Close Plugin Editor" : "Open Plugin Editor";
    row_right -= button_width(label);
    // placed_button() returns false when disabled, so a click implies that has is true and that
    // editors is not null in the branch that opens the editor.
    if (placed_button(kit, row_right, row.center_y(), label, has)) {
      if (open) {
        if (host.core.player) host.core.player->close_editor(slot.track, slot.automation_slot());
      } else if (auto opened = editors->open_editor(slot.track, slot.automation_slot()); !opened) {
        host.core.status = davud_ui::app::editor_opening::refused_text(info.name, opened.error());
      }
    }
    // ImGui reports a disabled item as not hovered unless this flag is set, and the hint is meant
    // for exactly that state.
    if (!has && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("%s", std::string(i18n::tr("This plugin has no editor of its own, or it is not loaded")).c_str());
    }
    row_right -= 4.0F;
  }
  // A named local declared before presets, so it is destroyed after it and any reference to it
  // stays valid.
  auto context = bar_context(host);
  preset_bar::PresetBar presets(context);
  const std::size_t bar_slot = static_cast<std::size_t>(slot.automation_slot());
  if (const auto bar = presets.editor_bar(slot.track, bar_slot)) {
    const auto keys =
        slot.instrument ? std::nullopt : key_choices_for(host.core.engine.session(), slot.track, slot.slot);
    // The row grows leftwards from row_right and can run past row.left in a narrow window. The
    // clip keeps it from painting over the badge and title.
    ImGui::PushClipRect(frame_point(row.left, row.top), frame_point(row.right, row.bottom), true);
    const auto outcome = preset_bar_row(kit, {row.left, row.top, row_right, row.bottom}, bar_view(*bar), keys);
    ImGui::PopClipRect();
    // Carried out after the row is finished, so its controls were all drawn from the same bar
    // contents.
    if (outcome.action) presets.bar_action(slot.track, bar_slot, *outcome.action);
    // Two levels of choice: an empty outcome.key means the user changed nothing, while a present
    // one without an inner key means no key input and is sent as JSON null.
    if (outcome.key) {
      const nlohmann::ordered_json key =
          outcome.key->key ? nlohmann::ordered_json(outcome.key->key->value) : nlohmann::ordered_json(nullptr);
      if (auto done = host.core.run("mix.insert_key", {{"track", slot.track.value}, {"slot", slot.slot}, {"key", key}});
          !done) {
        host.core.status = done.error();
      }
    }
  }
  // The header was painted at absolute positions and moved the cursor about. Going back to the
  // origin and reserving the full height makes the content that follows start right below it.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(R - L, kHeaderHeight));
  return close.clicked;
}

// Draws the header and then the content that suits the slot. It sets open to false on Close and
// otherwise leaves it alone, so the caller must start it as true. The content is still drawn in
// the frame of the click.
void plugin_window_body(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot,
                        const davud_dsp::PluginInfo& info, std::string_view subtitle, bool& open) {
  if (faceplate_header(host, kit, slot, info, subtitle, theme_accent())) open = false;
  ImGui::Dummy(ImVec2(0.0F, 6.0F));
  const bool own_editor = slot.insert != nullptr && hosted(slot.insert->plugin);
  // A hosted instrument is edited in its own window, so this one shows a hint in place of the
  // parameter columns. A hosted effect still gets its columns below.
  if (slot.instrument && own_editor) {
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(frame_dim_ink()));
    ImGui::TextUnformatted(std::string(i18n::tr("Load and edit sounds in the plugin's own editor.")).c_str());
    ImGui::PopStyleColor();
    return;
  }
  if (slot.instrument && slot.insert != nullptr && slot.insert->plugin == "sampler") {
    sampler_window::sample_strip(host.core, host.services.open_file, kit, slot.track, *slot.insert);
    ImGui::Dummy(ImVec2(0.0F, 8.0F));
  }
  const auto columns = param_columns(info.params);
  // The columns stand side by side and can be wider than the window, hence the horizontal
  // scrollbar. EndChild() stays outside the if because ImGui requires it even when BeginChild()
  // returns false.
  if (ImGui::BeginChild("##param_columns", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar)) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) ImGui::SameLine(0.0F, 6.0F);
      param_column(host, kit, slot, columns[i].title, columns[i].params);
    }
  }
  ImGui::EndChild();
}

// Runs once per frame. Closing is deferred: keys are collected in closed and erased at the end, so
// neither shared list is edited by the loop itself.
void processor_windows(const Host& host, widgets::Kit& kit) {
  // Held until the function returns, because the track and insert pointers below lead into this
  // session. Commands issued while drawing do not pull it away from under them.
  const davud_engine::Snapshot snapshot = host.core.engine.snapshot();
  const auto& session = *snapshot;
  std::vector<WindowKey> closed;
  // Iterates over a copy, so window content may change plugin_windows during the loop without
  // invalidating the iteration.
  for (const auto& pair : std::vector<WindowKey>(host.core.state.plugin_windows)) {
    const auto& small_list = host.core.state.small_windows;
    const bool small = std::find(small_list.begin(), small_list.end(), pair) != small_list.end();
    const auto* track = session.track(davud_model::TrackId{pair.first});
    const auto* insert = track != nullptr ? slot_insert(*track, pair.second) : nullptr;
    // The track was removed or its slot emptied since the window was opened, so its key is dropped
    // and nothing is drawn.
    if (insert == nullptr) {
      closed.push_back(pair);
      continue;
    }
    const auto info = describe(insert->plugin);
    const PluginSlotRef slot{insert, track->id, pair.second, pair.second == kInstrumentSlot};
    // Hosted plugins go through open_hosted_editor() first. Its answer covers separate matters:
    // whether this window stays on the list, and whether it is drawn in this frame.
    if (hosted(insert->plugin)) {
      const auto opening = davud_ui::app::editor_opening::open_hosted_editor(
          kit.memory(), host.passes.editors, track->id, slot.automation_slot(), info.name, ImGui::GetTime());
      if (opening.warning) host.core.status = *opening.warning;
      if (opening.repaint) host.core.repaint_wanted = true;
      if (!opening.keep) closed.push_back(pair);
      if (!opening.draw) continue;
    }
    const auto* face = faces::window_face(slot, small);
    const auto [w, h] = faces::window_size(info, face, small, slot.instrument && insert->plugin == "sampler");
    const float offset = cascade_offset(pair.second);
    // FirstUseEver applies the size and position just once per window; afterwards ImGui keeps what
    // the user chose. The cascade offset shifts the start position according to the slot.
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(120.0F + offset, 90.0F + offset), ImGuiCond_FirstUseEver);
    bool open = true;
    // ImGui takes the id from the part starting at "###", so renaming the track changes the
    // visible title but keeps the window's position and size.
    const std::string title = full_title(track->name, pair.second, info.name) + "###" + window_key(pair.first, pair.second);
    // A small window is exactly its face: no padding around it.
    if (small) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
    const bool shown = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse);
    // Begin() has taken the padding by now. Popping it at once keeps child windows and popups
    // inside from inheriting the zero padding.
    if (small) ImGui::PopStyleVar();
    if (shown) {
      widgets::announce(kit, ImGui::GetID("##window"), davud_kit::ui::Role::Window,
                        full_title(track->name, pair.second, info.name),
                        {ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                         ImGui::GetWindowPos().y + ImGui::GetWindowHeight()});
      // The whole window of a sampler takes drops for its track, not just a part of the content.
      if (slot.instrument && insert->plugin == "sampler") {
        const ImVec2 pos = ImGui::GetWindowPos();
        (void)host.drop_target({pos.x, pos.y, pos.x + ImGui::GetWindowWidth(), pos.y + ImGui::GetWindowHeight()},
                               track->id);
      }
      // Scopes the content's ids to this window. The "###" rule holds for PushID() as well, so a
      // rename does not reset widget state.
      ImGui::PushID(title.c_str());
      faces::window_content(host, kit, slot, info, face, small, short_title(track->name, pair.second), open);
      ImGui::PopID();
    }
    // Must be called even when Begin() returned false, so it stands outside the if.
    ImGui::End();
    if (!open) closed.push_back(pair);
  }
  // A key can be listed twice, once from the hosted check and once from the close button; the
  // second erase then finds nothing. Removing it from small_windows too means that the small form
  // is not remembered after closing.
  for (const auto& pair : closed) {
    std::erase(host.core.state.plugin_windows, pair);
    std::erase(host.core.state.small_windows, pair);
  }
}

}  // namespace davud_ui::panels::plugins
