// The Loudness window: reads the five published figures of the output's
// loudness meter each frame and draws them against the chosen target.

#include "davud/ui/assistant/loudness_ui.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/kit/combo/combo_box.h"
#include "davud/ui/app_core.h"
#include "davud/ui/form/form.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::loudness_ui {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::Rgba;

// Light and dark variants are passed to themed on each call, so these colours are functions, while
// the status colours below are constants shared by both themes.
Rgba text() { return widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}); }
Rgba dim() { return widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}); }
Rgba caption() { return widgets::themed({56, 58, 64, 255}, {128, 134, 150, 255}); }
constexpr Rgba kGreen{68, 216, 152, 255};
constexpr Rgba kAmber{240, 168, 60, 255};
constexpr Rgba kRed{240, 84, 72, 255};
constexpr Rgba kTrack{0, 0, 0, 90};

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// Text whose right end sits at x, vertically centred on y.
void right_text(ImDrawList& painter, Family family, float size, float x, float y, Rgba colour, std::string_view s) {
  // The drawing call anchors on the left, so the width is measured first with the same family and
  // size. With x at 300 and a text 42 wide, drawing starts at 258.
  const float w = widgets::text_size(family, size, s).first;
  widgets::draw_text(painter, family, size, x - w, y, Anchor::LeftCenter, colour, s);
}

// A row the available width wide and `height` high, taken at the cursor.
widgets::Rect take_row(widgets::Kit& kit, float height, std::string_view salt) {
  // Width is whatever the window leaves at the cursor. Sense::none means the row only reserves
  // space and takes no clicks; the salt gives it its id and has to differ between rows.
  const float width = ImGui::GetContentRegionAvail().x;
  const widgets::Response r =
      widgets::allocate(kit, width, height, widgets::region_id(salt), widgets::Sense::none());
  return r.rect;
}

// One meter row: letter on the left, track in the middle, figure on the right. The untranslated
// label is both the row's id salt and, with a suffix, the id of its announcement, so two bars need
// different labels.
void bar(widgets::Kit& kit, std::string_view letter, std::string_view label, float value,
         std::optional<float> target) {
  const widgets::Rect row = take_row(kit, 22.0F, label);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float cy = row.center_y();
  const float x0 = row.left;
  const float x1 = row.right;
  widgets::draw_text(painter, Family::Bold, 11.0F, x0, cy, Anchor::LeftCenter, dim(), letter);
  const float left = x0 + 18.0F;
  // The track leaves 18 points for the letter and 48 for the figure; a row 296 wide gets a track
  // of 230. The max stops the right end from falling left of the start when the row is very
  // narrow.
  const float right = std::max(left, x1 - 48.0F);
  painter.AddRectFilled(at(left, cy - 4.0F), at(right, cy + 4.0F), widgets::packed(kTrack), 4.0F);
  // At or below -42 the fill would have no width, so nothing is drawn over the track. Non-finite
  // values stop here too.
  if (std::isfinite(value) && value > -42.0F) {
    // Amber begins just past 1 LU above the target, the same limit as in against: for a target of
    // -14, a value of -13.0 stays green and -12.9 turns amber. Without a target the bar is green
    // throughout.
    const bool over = target && value > *target + 1.0F;
    painter.AddRectFilled(at(left, cy - 4.0F), at(left + (right - left) * bar_fill(value), cy + 4.0F),
                          widgets::packed(over ? kAmber : kGreen), 4.0F);
  }
  if (target) {
    // The target goes through bar_fill like the value, so mark and fill share one scale. A target
    // of -14 sits at 28/42, two thirds along the track. It is drawn after the fill and therefore
    // stays visible on top of it.
    const float x = left + (right - left) * bar_fill(*target);
    painter.AddLine(at(x, cy - 7.0F), at(x, cy + 7.0F), widgets::packed(text()), 1.5F);
  }
  const std::string shown = figure(value);
  right_text(painter, Family::Monospace, 11.5F, x1, cy, text(), shown);
  widgets::announce(kit, widgets::region_id(std::string(label) + ":a11y"), davud_kit::ui::Role::Label,
                    fmt::format("{}: {} LUFS", i18n::tr(label), shown), row);
}

// A caption with a value and its unit below it. The caption is translated here, while value and
// unit are drawn as given. The unit starts 5 points after the drawn width of the value, so it
// moves along as the figure grows.
void small(ImDrawList& painter, float x, float y, std::string_view caption_text, std::string_view value,
           std::string_view unit, Rgba colour) {
  widgets::draw_text(painter, Family::Bold, 9.5F, x, y + 8.0F, Anchor::LeftCenter, caption(), i18n::tr(caption_text));
  const auto [w, h] = widgets::draw_text(painter, Family::Monospace, 16.0F, x, y + 28.0F, Anchor::LeftCenter, colour,
                                         value);
  (void)h;
  widgets::draw_text(painter, Family::Proportional, 10.0F, x + w + 5.0F, y + 30.0F, Anchor::LeftCenter, dim(), unit);
}

void integrated_block(widgets::Kit& kit, const Reading& now, std::optional<float> target) {
  const widgets::Rect block = take_row(kit, 66.0F, "loudness_integrated");
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const std::string big = figure(now.integrated);
  widgets::draw_text(painter, Family::Bold, 9.5F, block.left, block.top + 12.0F, Anchor::LeftCenter, caption(),
                     i18n::tr("INTEGRATED"));
  const float w = widgets::draw_text(painter, Family::Monospace, 34.0F, block.left, block.top + 43.0F,
                                     Anchor::LeftCenter, text(), big)
                      .first;
  widgets::draw_text(painter, Family::Proportional, 11.0F, block.left + w + 7.0F, block.top + 51.0F,
                     Anchor::LeftCenter, dim(), "LUFS");
  // Uses the same -99 limit as figure, so no difference appears beside a "--.-" placeholder. NaN
  // fails the comparison and is left out as well.
  if (now.integrated > -99.0F && target) {
    const auto [difference, colour] = against(now.integrated, *target);
    right_text(painter, Family::Monospace, 15.0F, block.right, block.top + 43.0F, colour, difference);
    right_text(painter, Family::Bold, 9.5F, block.right, block.top + 12.0F, caption(), i18n::tr("AGAINST TARGET"));
  }
  widgets::announce(kit, widgets::region_id("loudness_integrated:a11y"), davud_kit::ui::Role::Label,
                    fmt::format("Integrated loudness: {} LUFS", big), block);
}

void range_and_peak(widgets::Kit& kit, const Reading& now) {
  const widgets::Rect row = take_row(kit, 44.0F, "loudness_range_peak");
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Range does not go through figure: a negative value is shown as 0.0, not as dashes.
  const std::string range = fmt::format("{:.1f}", std::max(now.range, 0.0F));
  const std::string peak = figure(now.true_peak);
  small(painter, row.left, row.top, "RANGE", range, "LU", text());
  // Red starts strictly above -1 dBTP, so -1.0 keeps the normal colour and -0.9 is red.
  small(painter, row.left + row.width() / 2.0F, row.top, "TRUE PEAK", peak, "dBTP",
        now.true_peak > -1.0F ? kRed : text());
  widgets::announce(kit, widgets::region_id("loudness_range_peak:a11y"), davud_kit::ui::Role::Label,
                    fmt::format("Loudness range {} LU, true peak {} dBTP", range, peak), row);
}

void target_card(AppCore& core, widgets::Kit& kit) {
  const widgets::Rect row = take_row(kit, 36.0F, "loudness_target_row");
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The text may run up to 8 points before the 186-point combo box that is placed at the row's
  // right end.
  form::row_text(painter, row, "Target", "", row.right - 186.0F - 8.0F, widgets::region_enabled());
  // target_row answers 0 both for no target and for a value missing from the list. marked_none
  // tells these apart: an unlisted value shows the first label on the closed box but leaves every
  // row in the open list unmarked.
  const std::size_t current = target_row(core.state.loudness_target);
  const bool marked_none = !core.state.loudness_target;
  form::place(kit, widgets::Rect{row.right - 186.0F, row.top + 7.0F, row.right, row.bottom - 7.0F}, [&] {
    davud_kit::combo::ComboBox::with(davud_kit::ui::derive(0, "loudness_target"))
        .value_text(std::string(i18n::tr(targets()[current].label)))
        .min_width(186.0F)
        .show_ui(kit, [&] {
          for (std::size_t i = 0; i < targets().size(); ++i) {
            const TargetRow& option = targets()[i];
            const bool marked = i == 0 ? marked_none : (current == i);
            if (ImGui::Selectable(std::string(i18n::tr(option.label)).c_str(), marked)) {
              // Picking the first row stores nullopt, which clears the target.
              core.state.loudness_target = option.target;
            }
          }
        });
  });
  form::rule(kit);
  form::switch_row(kit, core.state.loudness_keeps, "Keep Across Passes", "Play does not start the meter over");
}

void contents(AppCore& core, widgets::Kit& kit) {
  // An item without height that keeps the content at least 296 points wide.
  ImGui::Dummy(ImVec2(296.0F, 0.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, 8.0F));
  // Figures and target are taken once, so all blocks in a frame agree. A target picked in the card
  // further down reaches the bars on the next frame.
  const Reading now = reading(core);
  const std::optional<float> target = core.state.loudness_target;
  form::card(kit, [&] {
    // Rows in a card already include their own padding in their heights, so vertical spacing is
    // zero here. The push and its pop stay inside the same lambda to keep the style stack
    // balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, 0.0F));
    integrated_block(kit, now, target);
    form::rule(kit);
    ImGui::Dummy(ImVec2(0.0F, 5.0F));
    bar(kit, "M", "Momentary loudness", now.momentary, target);
    bar(kit, "S", "Short-term loudness", now.short_term, target);
    ImGui::Dummy(ImVec2(0.0F, 5.0F));
    form::rule(kit);
    range_and_peak(kit, now);
    ImGui::PopStyleVar();
  });
  form::card(kit, [&] {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, 0.0F));
    target_card(core, kit);
    ImGui::PopStyleVar();
  });
  // The button is drawn without a player too, but a click then does nothing.
  if (form::action(kit, "Start Over", "Integrated, range and true peak begin again", false).clicked && core.player) {
    core.player->loudness_start_over();
  }
  ImGui::PopStyleVar();
}

}  // namespace

// The first row must stay the only one without a value: target_row dereferences all later rows
// unchecked, and the combo box treats index 0 as "none". The static array lives on after the first
// call, so the returned reference stays valid.
const std::array<TargetRow, 7>& targets() {
  static const std::array<TargetRow, 7> rows = {{
      {"No Target", std::nullopt},
      {"Streaming   -14 LUFS", -14.0F},
      {"Podcast   -16 LUFS", -16.0F},
      {"CD / Loud   -9 LUFS", -9.0F},
      {"Club   -8 LUFS", -8.0F},
      {"Broadcast   -23 LUFS", -23.0F},
      {"Film   -27 LUFS", -27.0F},
  }};
  return rows;
}

std::size_t target_row(std::optional<float> target) {
  if (!target) return 0;
  for (std::size_t i = 1; i < targets().size(); ++i) {
    // Exact float comparison works for picked targets because they are copies of these very
    // values: -16.0 gives row 2, whereas -15.0 matches nothing and ends at 0.
    if (*targets()[i].target == *target) return i;
  }
  return 0;
}

// Figures are passed on by position, so the order of the player's array has to match the order of
// Reading's members. Without a player a default Reading comes back.
Reading reading(const AppCore& core) {
  if (!core.player) return {};
  const std::array<float, 5> figures = core.player->loudness();
  return {figures[0], figures[1], figures[2], figures[3], figures[4]};
}

std::string figure(float value) {
  // NaN, infinities and anything down at -99 or lower count as "no reading".
  if (!std::isfinite(value) || value <= -99.0F) return "--.-";
  return fmt::format("{:.1f}", value);
}

// Within 1 LU either way is green, louder is amber, quieter stays dim. For a target of -14, a
// value of -12.5 gives "+1.5 LU" in amber and -16 gives "-2.0 LU" dimmed.
std::pair<std::string, widgets::Rgba> against(float value, float target) {
  const float d = value - target;
  widgets::Rgba colour = dim();
  if (std::fabs(d) <= 1.0F) {
    colour = kGreen;
  } else if (d > 1.0F) {
    colour = kAmber;
  }
  return {fmt::format("{:+.1f} LU", d), colour};
}

float bar_fill(float value) {
  // Checked before the clamp because NaN would pass through it. Otherwise -42 to 0 maps linearly
  // to 0 to 1, so -21 fills half.
  if (!std::isfinite(value)) return 0.0F;
  return std::clamp((value + 42.0F) / 42.0F, 0.0F, 1.0F);
}

void window(AppCore& core, widgets::Kit& kit) {
  // Sent on every call and ahead of the visibility check, so the setting also holds while the
  // window is hidden.
  if (core.player) core.player->set_loudness_restarts_on_play(!core.state.loudness_keeps);
  if (!core.state.show_loudness) return;
  // The frame writes its close state into this local, which outlives the show call; only
  // afterwards is it carried over to the saved flag.
  bool open = true;
  widgets::Window frame =
      widgets::window_with_id(kit, "Loudness", davud_kit::ui::derive(0, "Loudness"));
  frame.open = &open;
  std::move(frame).show(kit, [&] { contents(core, kit); });
  if (!open) core.state.show_loudness = false;
}

}  // namespace davud_ui::loudness_ui
