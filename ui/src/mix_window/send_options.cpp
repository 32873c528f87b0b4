// The send options menu: the send's number and destination, the LEVEL group
// (an absolute level bar with its readout, a dB scale and step buttons), the
// PAN AND ROUTING group and, for a bus served by an aux track, a button that
// renames that track.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/model/mixer_fader.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/foot.h"
#include "davud/ui/mix_window/routing.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/levels.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::mix_window::sends {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

// The colours are functions, not constants, so widgets::themed chooses between the two values at
// each draw instead of once at start-up.
widgets::Rgba caption() { return widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}); }
widgets::Rgba value_ink() { return widgets::themed({18, 108, 40, 255}, {232, 236, 248, 255}); }
widgets::Rgba group_line() { return widgets::themed({100, 103, 109, 255}, {9, 10, 12, 255}); }
widgets::Rgba group_fill() { return widgets::themed({224, 226, 228, 255}, {11, 12, 15, 255}); }

// One step button: its label is also its announced name, the width is in pixels, and the step is
// what stepped_level applies to the level on show.
struct StepButton {
  const char* label;
  float width;
  Step step;
};
// The order here is the order on the row. The widths must fit the group: 30 + 30 + 30 + 30 + 38 +
// 30 = 188, and five gaps of 4 make 208 of the 220 pixels in kGroupWidth.
constexpr std::array<StepButton, 6> kSteps{{
    {"-3", 30.0F, Step::Minus3},
    {"-1", 30.0F, Step::Minus1},
    {"+1", 30.0F, Step::Plus1},
    {"+3", 30.0F, Step::Plus3},
    {"0 dB", 38.0F, Step::Zero},
    {"Off", 30.0F, Step::Off},
}};
// Inner width of a group. The frame adds 8 pixels on each side, giving 236, the width that the
// menu's first spacer and the rename button also use.
constexpr float kGroupWidth = 220.0F;
// Tick levels in dB, in rising order. scale() treats the first and last entries as the ends when
// it places labels, so a new tick has to go in its sorted place.
constexpr std::array<float, 6> kTicks{-60.0F, -24.0F, -10.0F, 0.0F, 6.0F, 12.0F};

// The merge key for level writes of one send: track 7 with zero-based slot 2 gives "send:7:2". The
// Alt-drag on the slot builds the same text by hand, so a change of format has to be made in both
// places.
std::string send_key(davud_model::TrackId track, std::size_t slot) {
  return "send:" + std::to_string(track.value) + ":" + std::to_string(slot);
}

// Text drawn through the draw list does not move the layout cursor, so the Dummy reserves the
// measured size and the next item lands below the caption.
void bold_caption(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const auto [w, h] = widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Bold, 9.0F, at.x, at.y,
                                         widgets::Anchor::LeftTop, caption(), text);
  ImGui::Dummy(ImVec2(w, h));
}

// A framed group whose body runs between the two channel splits.
void group(const char* id, const std::function<void()>& body) {
  // The frame's size is known only after the body has been laid out, yet the frame must lie
  // beneath it. The body therefore goes to channel 1 and the frame to channel 0 afterwards. Dear
  // ImGui does not allow nested splits on one draw list, so a body must not call group() or split
  // this list itself.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  ImGui::BeginGroup();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + 8.0F, start.y + 8.0F));
  ImGui::BeginGroup();
  ImGui::PushID(id);
  // A spacer without height holds the inner group at kGroupWidth or wider, so the frame keeps its
  // width when the body's rows are shorter.
  ImGui::Dummy(ImVec2(kGroupWidth, 0.0F));
  body();
  ImGui::PopID();
  ImGui::EndGroup();
  // This reads the bounds of the inner group, which EndGroup has just made the last item. Any item
  // submitted before this line would replace them.
  const ImVec2 end = ImGui::GetItemRectMax();
  ImGui::Dummy(ImVec2(0.0F, 0.0F));
  ImGui::EndGroup();
  painter.ChannelsSetCurrent(0);
  const ImVec2 bottom(end.x + 8.0F, end.y + 8.0F);
  painter.AddRectFilled(start, bottom, widgets::packed(group_fill()), 6.0F);
  painter.AddRect(ImVec2(start.x + 0.5F, start.y + 0.5F), ImVec2(bottom.x - 0.5F, bottom.y - 0.5F),
                  widgets::packed(group_line()), 6.0F);
  painter.ChannelsMerge();
  // The cursor moves to 6 pixels below the frame, because the layout itself knows nothing of the
  // bottom padding. The empty Dummy then submits an item there, which Dear ImGui needs for a moved
  // cursor to count towards the window's size.
  ImGui::SetCursorScreenPos(ImVec2(start.x, bottom.y + 6.0F));
  ImGui::Dummy(ImVec2(0.0F, 0.0F));
}

// Draws `shown` and turns presses and drags into level commands. The bar stores no value of its
// own: what it writes comes back through `shown` when the menu is next drawn.
void level_bar(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t slot, float shown) {
  AppCore& core = host.core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Track and slot are part of the id, so the bars of two sends do not share press or drag state.
  const auto id = ui::derive(widgets::region_id(), "send-level-bar", track.value, slot);
  const auto bar = widgets::allocate(kit, 156.0F, 16.0F, id, ui::Sense::clicks_and_drags());
  widgets::announce(kit, id, ui::Role::Slider, "Send level bar", bar.rect, level_text(shown));
  const auto& r = bar.rect;
  // The fader position is used as a fraction of the width: 0.5 on the 156 pixel bar puts the edge
  // 78 pixels from the left. Levels under -60 dB, and levels that are not finite, are drawn at the
  // -60 dB position.
  const float x = r.left + r.width() * davud_model::mixer::fader_db_to_pos(std::isfinite(shown) ? std::max(shown, -60.0F)
                                                                                                : -60.0F);
  painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), IM_COL32(0, 0, 0, 120), 3.0F);
  painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(x, r.bottom), widgets::packed(send_purple()), 3.0F);
  painter.AddLine(ImVec2(x, r.top - 1.0F), ImVec2(x, r.bottom + 1.0F), IM_COL32(255, 255, 255, 255), 2.0F);
  painter.AddRect(ImVec2(r.left + 0.5F, r.top + 0.5F), ImVec2(r.right - 0.5F, r.bottom - 0.5F),
                  widgets::packed(group_line()), 3.0F);
  // A double click sets 0 dB and leaves at once. Without the return, the same press would go on to
  // the code below and write the level under the pointer over the 0 dB.
  if (bar.double_clicked) {
    (void)core.run("mix.send_level", Json{{"track", track.value}, {"slot", slot}, {"db", 0.0}});
    return;
  }
  // Every press starts a gesture of its own.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && bar.hovered) core.engine.end_merge();
  // Holding the button over the bar counts as well as dragging, so the level jumps to the pointer
  // on the press, before the pointer has moved far enough to be a drag.
  const bool live = bar.dragged || bar.clicked || (bar.held && bar.hovered);
  if (live && ImGui::IsMousePosValid()) {
    // The hand holds the send's level, as on the slot and in the send
    // window: while the song plays it is written as the send's automation
    // where the track's mode writes, and the bar shows the hand's value.
    host.passes().hands.send_drag = std::pair{track, static_cast<std::uint8_t>(slot)};
    // The pointer's place as a fraction of the bar: 39 pixels in gives 39 / 156 = 0.25. It is not
    // clamped here, so a drag beyond an end hands bar_level a value below 0 or above 1.
    const float level = bar_level((ImGui::GetIO().MousePos.x - r.left) / r.width());
    (void)core.engine.execute_merged("mix.send_level", Json{{"track", track.value}, {"slot", slot}, {"db", level}},
                                     send_key(track, slot));
  }
}

// The box is 16 pixels high like the level bar, so the two line up when they share a row.
void readout_box(float w, std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at, ImVec2(at.x + w, at.y + 16.0F), IM_COL32(0, 0, 0, 160), 2.0F);
  widgets::draw_text(painter, widgets::Family::Bold, 10.5F, at.x + w / 2.0F, at.y + 8.0F, widgets::Anchor::Center,
                     value_ink(), text);
  ImGui::Dummy(ImVec2(w, 16.0F));
}

// Draws the ticks, their labels and a marker at `shown`. It takes no input.
void scale(float shown) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = kGroupWidth;
  const float top = at.y;
  painter.AddLine(ImVec2(at.x, top + 4.0F), ImVec2(at.x + w, top + 4.0F), widgets::packed(group_line()));
  for (std::size_t i = 0; i < kTicks.size(); ++i) {
    // Ticks use the same curve as the bar but spread it over the group's 220 pixels, not the bar's
    // 156. A position of 0.5 is 110 pixels in here and 78 on the bar.
    const float x = at.x + w * davud_model::mixer::fader_db_to_pos(kTicks[i]);
    painter.AddLine(ImVec2(x, top + 1.0F), ImVec2(x, top + 7.0F), widgets::packed(caption()));
    // Eight bytes hold the longest labels, "-60", "-24", "-10" and "+12", with their terminator.
    // snprintf would cut a longer one short.
    char label[8];
    std::snprintf(label, sizeof label, kTicks[i] > 0.0F ? "+%.0f" : "%.0f", static_cast<double>(kTicks[i]));
    // The first label starts at its tick, the last ends at it, the others centre on theirs.
    const float w_label = widgets::text_size(widgets::Family::Proportional, 8.0F, label).first;
    const float left = i == 0 ? x : (i + 1 == kTicks.size() ? x - w_label : x - w_label / 2.0F);
    widgets::draw_text(painter, widgets::Family::Proportional, 8.0F, left, top + 9.0F, widgets::Anchor::LeftTop,
                       caption(), label);
  }
  // A level that is not finite has no place on the curve, so -144 dB stands in for it. Finite
  // levels go in unclamped, unlike on the bar.
  const float marker = at.x + w * davud_model::mixer::fader_db_to_pos(std::isfinite(shown) ? shown : -144.0F);
  painter.AddLine(ImVec2(marker, top), ImVec2(marker, top + 7.0F), widgets::packed(value_ink()), 2.0F);
  // Reserves the height of the line, the ticks and the labels, which start 9 pixels down.
  ImGui::Dummy(ImVec2(w, 25.0F));
}

}  // namespace

// Fills a popup that the caller has already begun and will end. Commands run from inside the
// controls, and the level controls work from one `shown` value taken at the top.
void send_options_menu(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t slot,
                       const davud_model::mixer::SendSlot& send) {
  // Taken once, before any control can run a command, so the header and the rename button read the
  // same session within a frame.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  // The level to display can differ from the stored send.level_db, for instance while a hand is on
  // it. The bar, the readout, the scale and the steps all use this one, so they agree with each
  // other.
  const float shown =
      host.passes().touch.shown_send_level(host.core.engine, host.passes().hands, track, slot, send.level_db);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0F, 6.0F));
  ImGui::Dummy(ImVec2(236.0F, 0.0F));

  // Header.
  {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Slots count from 0 in the code and from 1 on screen: slot 0 is "SEND 1".
    const std::string number = "SEND " + std::to_string(slot + 1);
    const auto [w, h] = widgets::draw_text(painter, widgets::Family::Bold, 9.0F, at.x, at.y + 2.0F,
                                           widgets::Anchor::LeftTop, caption(), number);
    const std::string name = routing::route_name(*held, send.target);
    const auto [nw, nh] = widgets::draw_text(painter, widgets::Family::Bold, 12.0F, at.x + w + 4.0F, at.y,
                                             widgets::Anchor::LeftTop, value_ink(), name);
    // The number and the name are two pieces of drawn text but are announced as one label, with a
    // rectangle that spans both.
    widgets::announce(kit, ui::derive(widgets::region_id(), "send-options-header"), ui::Role::Label, number + " " + name,
                      {at.x, at.y, at.x + w + 4.0F + nw, at.y + std::max(h, nh)});
    ImGui::Dummy(ImVec2(w + 4.0F + nw, std::max(h, nh)));
  }

  bold_caption("LEVEL");
  group("level", [&] {
    level_bar(host, kit, track, slot, shown);
    ImGui::SameLine(0.0F, 4.0F);
    readout_box(56.0F, level_text(shown));
    scale(shown);
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
      if (i > 0) ImGui::SameLine(0.0F, 4.0F);
      ImGui::PushID(static_cast<int>(i));
      // The toggle's state is passed as false because these are actions with nothing to keep lit.
      // It is then announced as a button under its own label.
      const auto step = widgets::text_toggle(kit, kSteps[i].width, 18.0F, kSteps[i].label, false,
                                             widgets::themed({62, 116, 180, 255}, {120, 126, 255, 255}),
                                             "Send level step");
      ImGui::PopID();
      widgets::announce(kit, step.id, ui::Role::Button, kSteps[i].label, step.rect);
      // The step starts from the level on show, not the stored one, so a click changes what the
      // user sees. Each click is a command of its own and is not merged as a drag is.
      if (step.clicked) {
        (void)host.core.run("mix.send_level",
                            Json{{"track", track.value}, {"slot", slot}, {"db", stepped_level(shown, kSteps[i].step)}});
      }
    }
  });

  bold_caption("PAN AND ROUTING");
  group("pan", [&] {
    // The pan control comes first because it returns the value that the readout beside it prints.
    const float pan = send_pan(host, kit, track, slot, send, 30.0F);
    ImGui::SameLine(0.0F, 8.0F);
    readout_box(44.0F, widgets::pan_text(pan));
    ImGui::SameLine(0.0F, 8.0F);
    // A spacer that moves the pre and mute buttons to the right: 220 - 90 - 64 = 66 pixels. The 90
    // equals what precedes it, 30 + 8 + 44 + 8. The lower bound of 0 keeps the width from going
    // negative if the group is made narrower.
    ImGui::Dummy(ImVec2(std::max(kGroupWidth - 90.0F - 64.0F, 0.0F), 1.0F));
    ImGui::SameLine(0.0F, 8.0F);
    pre_and_mute(host, kit, track, slot, send);
  });

  // The button exists only when rename_target finds a track for the destination; for other sends
  // the menu ends with the pan group.
  if (const auto aux = rename_target(*held, send.target)) {
    const auto* aux_track = held->track(*aux);
    const auto id = ui::derive(widgets::region_id(), "send-rename-bus", track.value, slot);
    const auto button = widgets::allocate(kit, 236.0F, 24.0F, id, ui::Sense::clicks());
    // The announced name and the drawn text are separate translation keys with different spelling,
    // so a new wording has to be given to both.
    widgets::announce(kit, id, ui::Role::Button, i18n::tr("Rename bus\xE2\x80\xA6"), button.rect);
    const auto& r = button.rect;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto face = button.hovered ? widgets::themed({200, 203, 208, 255}, {54, 58, 69, 255})
                                     : widgets::themed({214, 216, 220, 255}, {40, 43, 51, 255});
    widgets::bevel_face(painter, r, 5.0F, face, button.held);
    widgets::draw_text(painter, widgets::Family::Bold, 11.0F, r.center_x(), r.center_y(), widgets::Anchor::Center,
                       widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}), i18n::tr("Rename Bus..."));
    // The track lookup can come back null, and its name is read only after this check. The options
    // menu closes once the rename has been opened with the current name.
    if (button.clicked && aux_track != nullptr) {
      open_rename(kit, *aux, aux_track->name);
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::PopStyleVar();
}

}  // namespace davud_ui::mix_window::sends
