// Count-in, meter, tempo and click: the box, its menus and its readouts.

#include "davud/ui/toolbar/time_box.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/popups.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::toolbar {

namespace {

using davud_time::tempo::MeterEvent;
using davud_time::tempo::TempoEvent;

constexpr std::array<std::uint64_t, 5> countoff_choices{1, 2, 3, 4, 8};
// The order is the menu's order, and meter_menu uses a row's index to find its pair here.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 12> meter_choices{{
    {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {3, 8}, {5, 8}, {6, 8}, {7, 8}, {9, 8}, {12, 8},
}};

// The event in force at tick: the last at or before it, the first when it precedes them all.
template <class Event>
const Event* in_force(const std::vector<Event>& events, std::int64_t tick) {
  // The pointer returned goes into the vector, so it is good only until the events change.
  if (events.empty()) return nullptr;
  const Event* found = &events.front();
  for (const Event& e : events) {
    // The loop goes on to the end and keeps the last match, so it counts on events sorted by tick:
    // with events at 0, 100 and 200, tick 150 gives the one at 100.
    if (e.tick <= tick) found = &e;
  }
  return found;
}

// Draws a switch face with its label; true on a click.
bool switch_face(davud_kit::ui::Context& kit, const Rect& r, std::string_view id, bool on, std::string_view text,
                 float size, float radius) {
  const widgets::Id wid = widgets::region_id(id);
  const widgets::Response response = widgets::sense(kit, r, wid, widgets::Sense::clicks());
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  widgets::bevel_face(painter, r, radius, on ? paint(Paint::Accent) : paint(Paint::ToggleOffFace), response.held);
  // A longer word of another language ("Предварительный отсчёт") is drawn
  // smaller, and what still does not fit stays on the face, not over the
  // bars beside it.
  const std::string_view shown = i18n::tr(text);
  const float fitted = widgets::fitted_size(widgets::Family::Bold, size, shown, r.width() - 6.0F, 7.0F);
  painter.PushClipRect(ImVec2(r.left + 1.0F, r.top), ImVec2(r.right - 1.0F, r.bottom), true);
  widgets::draw_text(painter, widgets::Family::Bold, fitted, r.center_x(), r.center_y(), widgets::Anchor::Center,
                     on ? widgets::white : paint(Paint::ToggleOffText), shown);
  painter.PopClipRect();
  // The name announced is the English text, while the face shows the translation.
  widgets::announce(kit, wid, davud_kit::ui::Role::CheckBox, text, r, {}, false, on);
  return response.clicked;
}

// Measures the text first and starts it that much further left, so its end lies at right and its
// middle at cy.
void right_text(ImDrawList& painter, widgets::Family family, float size, float right, float cy, widgets::Rgba c,
                std::string_view text) {
  const auto [w, h] = widgets::text_size(family, size, text);
  widgets::draw_text(painter, family, size, right - w, cy - h / 2.0F, widgets::Anchor::LeftTop, c, text);
}

// Draws one row per entry and runs the same command with the parameters of the row clicked. The
// rows themselves do not close the popup; close decides that.
void draw_time_entries(AppCore& core, std::string_view command, const std::vector<MenuEntry>& entries, bool close) {
  int index = 0;
  for (const MenuEntry& entry : entries) {
    // Numbered ids keep rows with equal labels apart, separators included.
    ImGui::PushID(index++);
    if (entry.kind == MenuEntry::Kind::Separator) {
      ImGui::Separator();
    } else if (ImGui::Selectable(entry.label.c_str(), entry.selected, ImGuiSelectableFlags_NoAutoClosePopups)) {
      (void)core.run(command, entry.params);
      if (close) ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
}

void click_menu(AppCore& core, bool click_on) {
  // Read once before any command runs, so both radio buttons are drawn from the same value in this
  // frame.
  const bool quarters = core.engine.session().edit.flag("click.quarters");
  if (ImGui::Selectable(std::string(i18n::tr("Click")).c_str(), click_on)) {
    (void)core.run("options.click", nlohmann::ordered_json::object());
  }
  ImGui::Separator();
  // The two buttons show the two states of one flag. Each sends a fixed value instead of toggling,
  // so choosing the marked one again asks for the state already there. Radio buttons do not close
  // a popup by themselves, unlike the plain row above, hence the explicit close.
  if (ImGui::RadioButton(std::string(i18n::tr("Accent on beat 1")).c_str(), !quarters)) {
    (void)core.run("setup.click_countoff", {{"quarters", false}});
    ImGui::CloseCurrentPopup();
  }
  if (ImGui::RadioButton(std::string(i18n::tr("1/4, no accent")).c_str(), quarters)) {
    (void)core.run("setup.click_countoff", {{"quarters", true}});
    ImGui::CloseCurrentPopup();
  }
  ImGui::Separator();
  if (ImGui::Button(std::string(i18n::tr("Click and Count-In...")).c_str())) {
    // The full form belongs to the dialog layer; without one the command
    // runs with no parameters, which changes nothing and reads the settings.
    (void)core.run("setup.click_countoff", nlohmann::ordered_json::object());
    ImGui::CloseCurrentPopup();
  }
}

// Offers the constant click and the list of meters. Picking either leaves the popup open, so the
// marks can be seen to change in the next frame. shown is the meter as text, such as "4/4", to be
// matched with the row labels.
void meter_menu(AppCore& core, std::string_view shown) {
  const bool constant = core.engine.session().edit.flag("click.quarters");
  if (ImGui::Selectable(std::string(i18n::tr("Constant")).c_str(), constant,
                        ImGuiSelectableFlags_NoAutoClosePopups)) {
    (void)core.run("setup.click_countoff", {{"quarters", true}});
  }
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", std::string(i18n::tr("Every quarter note with the same sound: no beat accented.")).c_str());
  }
  ImGui::Separator();
  const auto entries = meter_menu_entries(shown, constant);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(entries[i].label.c_str(), entries[i].selected, ImGuiSelectableFlags_NoAutoClosePopups)) {
      // Rows and meter_choices run in step. An extra row in meter_menu_entries, a separator for
      // instance, would make each later row pick the wrong meter.
      const auto [n, d] = meter_choices[i];
      // meter_pick returns its full list by value before the first command runs, so the loop does
      // not depend on the session that the commands replace.
      for (const Run& run : meter_pick(core.engine.session(), current_position(core), constant, n, d)) {
        (void)core.run(run.id, run.params);
      }
    }
    ImGui::PopID();
  }
}

}  // namespace

// Turns a sample position into ticks and looks up tempo and meter there. When a list has no
// events, the matching fields keep the defaults of TimeAt.
TimeAt time_at(const davud_model::session::Session& session, std::int64_t position) {
  TimeAt time;
  time.tick = session.tempo.samples_to_ticks(position, session.sample_rate.hz);
  if (const TempoEvent* tempo = in_force(session.tempo.tempos, time.tick)) time.bpm = tempo->bpm;
  if (const MeterEvent* meter = in_force(session.tempo.meters, time.tick)) {
    time.numerator = meter->numerator;
    time.denominator = meter->denominator;
  }
  return time;
}

std::string meter_text(const TimeAt& time) { return fmt::format("{}/{}", time.numerator, time.denominator); }

// Four decimals, the same as in the field's own format, so the width measured from this text fits
// what the field draws: 120 gives "120.0000".
std::string tempo_text(double bpm) { return fmt::format("{:.4f}", bpm); }

// One bar has a phrase of its own; other numbers replace the %N of the translated phrase, so a
// language can put the number where it belongs. A translation lacking %N is returned as it stands.
std::string countoff_text(std::uint64_t bars) {
  if (bars == 1) return std::string(i18n::tr("1 bar"));
  std::string text(i18n::tr("%N bars"));
  if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, std::to_string(bars));
  return text;
}

std::vector<MenuEntry> countoff_menu_entries(std::uint64_t current) {
  std::vector<MenuEntry> entries;
  for (std::uint64_t n : countoff_choices) {
    // A length that is not among the choices, such as 5, leaves all rows unmarked.
    entries.push_back({.label = countoff_text(n), .selected = n == current, .params = {{"countoff_bars", n}}});
  }
  return entries;
}

// Rows are marked by comparing text, so a meter outside the list, such as 11/8, marks none, and
// neither does a constant click. The entries carry no parameters because meter_menu asks
// meter_pick what to run.
std::vector<MenuEntry> meter_menu_entries(std::string_view shown, bool constant_click) {
  std::vector<MenuEntry> entries;
  for (const auto& [n, d] : meter_choices) {
    const std::string label = fmt::format("{}/{}", n, d);
    entries.push_back({.label = label, .selected = !constant_click && label == shown});
  }
  return entries;
}

// Works out the commands for a chosen meter without running them. With a constant click on, the
// first one turns the accent back on, and the meter event follows.
std::vector<Run> meter_pick(const davud_model::session::Session& session, std::int64_t position, bool constant_click,
                            std::uint32_t numerator, std::uint32_t denominator) {
  std::vector<Run> runs;
  if (constant_click) runs.push_back({"setup.click_countoff", {{"quarters", false}}});
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t tick = session.tempo.samples_to_ticks(position, rate);
  std::int64_t region = 0;
  for (const auto& meter : session.tempo.meters) {
    // Aims the change at the start of the stretch the position lies in, not at the position
    // itself: with meters at ticks 0 and 3840, tick 5000 gives 3840. Before the first event it
    // stays 0. As in in_force, the list must be sorted.
    if (meter.tick <= tick) region = meter.tick;
  }
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  params["numerator"] = numerator;
  params["denominator"] = denominator;
  // The command takes its place in samples, so the tick is converted back.
  params["at"] = session.tempo.tick_to_samples(region, rate);
  runs.push_back({"event.meter", std::move(params)});
  return runs;
}

// Keeps the place where a run of merged changes began: with 1000 held and the merge still open, a
// position of 5000 returns 1000; once the merge is closed, 5000 is stored and returned. held has a
// value on return in either case.
std::int64_t gesture_at(std::optional<std::int64_t>& held, bool merge_open, std::int64_t at_now) {
  if (!held || !merge_open) held = at_now;
  return *held;
}

nlohmann::ordered_json tempo_params(double bpm, std::int64_t at) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  // JSON has no number for NaN or infinity, so such a tempo is sent as an explicit null.
  params["bpm"] = std::isfinite(bpm) ? nlohmann::ordered_json(bpm) : nlohmann::ordered_json(nullptr);
  params["at"] = at;
  return params;
}

// Adds the travel since the last call to the tempo. Screen y grows downwards, so dy is subtracted
// and moving up raises: 120 with dx 10 and dy -5 gives 121.5, or 120.15 in fine steps. The limits
// are those of the typed field.
double bpm_dragged(double bpm, float dx, float dy, bool fine) {
  const double per_point = fine ? 0.01 : 0.1;
  return std::clamp(bpm + per_point * (static_cast<double>(dx) - static_cast<double>(dy)), 5.0, 1000.0);
}

// The text ends at right and the area reaches 4 px beyond it on both sides, 16 px high in all.
Rect readout_rect(float right, float centre_y, float text_width) {
  return {right - text_width - 4.0F, centre_y - 8.0F, right + 4.0F, centre_y + 8.0F};
}

// A clickable value, right-aligned. The response it returns carries the id and rectangle from
// which time_box places the popup.
davud_kit::ui::Response readout(davud_kit::ui::Context& kit, float right, float centre_y, std::string_view text,
                                std::string_view id_salt, std::string_view label, std::string_view hover) {
  const auto [w, h] = widgets::text_size(widgets::Family::Monospace, 11.0F, text);
  const Rect r = readout_rect(right, centre_y, w);
  const widgets::Id id = widgets::region_id(id_salt);
  const widgets::Response response = widgets::sense(kit, r, id, widgets::Sense::clicks());
  if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, std::string(label) + ": " + std::string(text), r);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The highlight stays while the popup is open. This works because time_box derives the popup's
  // id from the same id and the same word "popup"; change one and the other has to follow.
  if (response.hovered || davud_kit::imgui::popup_open(davud_kit::ui::derive(id, "popup"))) {
    painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                          widgets::packed(widgets::Rgba{14, 14, 14, 14}), 3.0F);
    painter.AddRect(ImVec2(r.left + 0.5F, r.top + 0.5F), ImVec2(r.right - 0.5F, r.bottom - 0.5F),
                    widgets::packed(paint(Paint::HoverOutline)), 3.0F, 1.0F);
  }
  widgets::draw_text(painter, widgets::Family::Monospace, 11.0F, right - w, centre_y - h / 2.0F,
                     widgets::Anchor::LeftTop, paint(Paint::DisplayText), text);
  widgets::tooltip(response, i18n::tr(hover));
  return response;
}

void time_box(AppCore& core, davud_kit::ui::Context& kit, const Rect& b) {
  // Commands run below replace the session, so what the box shows is read first.
  const TimeAt time = time_at(core.engine.session(), current_position(core));
  // Goes from samples to ticks and back, so a tempo change is placed on a whole tick rather than
  // on any sample between two.
  const std::int64_t at_now =
      core.engine.session().tempo.tick_to_samples(time.tick, core.engine.session().sample_rate.hz);
  const bool countoff = core.engine.session().edit.countoff;
  const std::uint64_t countoff_bars = core.engine.session().edit.countoff_bars;
  const bool click_on = core.engine.session().edit.click;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  display_look(painter, b);

  // Count-in switch and length.
  if (switch_face(kit, {b.left + 6, b.top + 6, b.left + 70, b.top + 21}, "countoff", countoff, "Count-In", 10.0F,
                  5.0F)) {
    (void)core.run("options.countoff", nlohmann::ordered_json::object());
  }
  const widgets::Response bars =
      readout(kit, b.right - 8, b.top + 13.5F, countoff_text(countoff_bars), "countoff_bars", "Count-in length",
              "Click to choose how many bars are counted in");
  if (popup_below(davud_kit::ui::derive(bars.id, "popup"), bars.rect, bars.clicked)) {
    // The popup stays open after a choice, and the mark moves in the next frame, when the count is
    // read again.
    draw_time_entries(core, "setup.click_countoff", countoff_menu_entries(countoff_bars), false);
    ImGui::EndPopup();
  }

  // Meter.
  right_text(painter, widgets::Family::Proportional, 11.0F, b.left + 70, b.top + 32, paint(Paint::DimLabel),
             i18n::tr("Meter"));
  const std::string meter = meter_text(time);
  const widgets::Response meter_response =
      readout(kit, b.right - 8, b.top + 32, meter, "meter", "Meter", "Click to change the meter");
  if (popup_below(davud_kit::ui::derive(meter_response.id, "popup"), meter_response.rect, meter_response.clicked)) {
    meter_menu(core, meter);
    ImGui::EndPopup();
  }

  // Tempo.
  right_text(painter, widgets::Family::Proportional, 11.0F, b.left + 70, b.top + 48, paint(Paint::DimLabel),
             i18n::tr("BPM"));
  icons::draw(painter, {{b.left + 82 - 6.5F, b.top + 48 - 6.5F}, {b.left + 82 + 6.5F, b.top + 48 + 6.5F}}, "note",
              widgets::packed(paint(Paint::DisplayText)));
  const float w = widgets::text_size(widgets::Family::Monospace, 11.0F, tempo_text(time.bpm)).first;
  // Worked out like readout_rect with its right end at b.right - 8, so the tempo lines up with the
  // two readouts above it and widens with its digits.
  const Rect field{b.right - 12 - w, b.top + 40, b.right - 4, b.top + 56};
  ImGui::SetCursorScreenPos(ImVec2(field.left, field.top));
  ImGui::PushFont(widgets::font_of(widgets::Family::Monospace), 11.0F);
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(paint(Paint::DisplayText)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_Border, widgets::packed(paint(Paint::HoverOutline)));
  // Centres the 11 px text in the 16 px field: 2.5 px above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0F, (field.height() - 11.0F) / 2.0F));
  ImGui::SetNextItemWidth(field.width());
  ImGuiIO& io = ImGui::GetIO();
  // This setting is global to ImGui, so the old value is kept and put back right after the field,
  // and other drag fields are not affected.
  const bool click_to_type = io.ConfigDragClickToInputText;
  io.ConfigDragClickToInputText = true;
  double bpm = time.bpm;
  const double lowest = 5.0;
  const double highest = 1000.0;
  // Shift already makes the toolkit's drag ten times faster; the field wants finer steps instead.
  const float speed = io.KeyShift ? 0.001F : 0.1F;
  bool changed = ImGui::DragScalar("##BPM", ImGuiDataType_Double, &bpm, speed, &lowest, &highest, "%.4f",
                                   ImGuiSliderFlags_AlwaysClamp);
  io.ConfigDragClickToInputText = click_to_type;
  // Must come directly after the field, since it asks for the last item. The keys for the drag and
  // its starting place are both derived from this id.
  const ImGuiID field_id = ImGui::GetItemID();
  // A mouse drag is measured here rather than by the toolkit, which drops the travel before its
  // threshold and reads only the horizontal axis: every point counts from the press, right or up raises.
  const widgets::Id drag_id = davud_kit::ui::derive(field_id, "drag");
  if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left) && !davud_kit::imgui::typed_in(field_id)) {
    // The first frame of a drag finds nothing stored and starts from the press position and the
    // tempo shown, so travel made before this frame counts as well.
    BpmDrag drag = kit.memory().get<BpmDrag>(drag_id).value_or(
        BpmDrag{time.bpm, io.MouseClickedPos[ImGuiMouseButton_Left].x, io.MouseClickedPos[ImGuiMouseButton_Left].y});
    // Only the travel since the previous frame is added, to the value stored with the drag.
    // Pressing or releasing Shift midway therefore changes the step from there on and does not
    // rescale what was already dragged.
    drag.value = bpm_dragged(drag.value, io.MousePos.x - drag.x, io.MousePos.y - drag.y, io.KeyShift);
    drag.x = io.MousePos.x;
    drag.y = io.MousePos.y;
    kit.memory().insert(drag_id, drag);
    // Below the toolkit's threshold a release still opens the field for typing: nothing is sent yet.
    if (davud_kit::imgui::dragged_past(ImGuiMouseButton_Left, io.MouseDragThreshold * 0.5F)) {
      bpm = drag.value;
      // Replaces the toolkit's own answer. A mouse held still at the tempo already in force sends
      // no command.
      changed = bpm != time.bpm;
    } else {
      bpm = time.bpm;
      changed = false;
    }
  } else {
    // Forgotten as soon as the drag ends or typing begins, so the next press starts from the tempo
    // then in force.
    kit.memory().remove<BpmDrag>(drag_id);
  }
  // Both are asked before the tooltip and the later items, because they refer to the last item
  // drawn.
  const bool hovered = ImGui::IsItemHovered();
  const bool deactivated = ImGui::IsItemDeactivated();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(5);
  ImGui::PopFont();
  if (hovered) {
    painter.AddRect(ImVec2(field.left, field.top), ImVec2(field.right, field.bottom),
                    widgets::packed(paint(Paint::HoverOutline)), 0.0F, 1.0F);
    ImGui::SetTooltip("%s",
                      std::string(i18n::tr("Drag to change the BPM (Shift: fine steps), or click to type it")).c_str());
  }
  widgets::announce(kit, field_id, davud_kit::ui::Role::Slider, "BPM", field, tempo_text(bpm));
  const widgets::Id at_id = davud_kit::ui::derive(field_id, "at");
  if (changed) {
    // One drag is one tempo change: its place is where the position was when the drag began.
    std::optional<std::int64_t> held = kit.memory().get<std::int64_t>(at_id);
    // If another command has closed the merge since the last change, the place held is out of date
    // and gesture_at takes the current one.
    const bool merge_open = core.engine.merge_key() == std::optional<std::string>("toolbar_tempo");
    const std::int64_t at = gesture_at(held, merge_open, at_now);
    kit.memory().insert(at_id, at);
    (void)core.engine.execute_merged("event.tempo", tempo_params(bpm, at), "toolbar_tempo");
  }
  // Comes after the change is sent: a typed value can arrive in the same frame in which the field
  // is left, and it still belongs to this merge. Ending the merge makes the next drag a change of
  // its own, with a new starting place. The key is checked so that a merge opened by something
  // else is left alone.
  if (deactivated) {
    kit.memory().remove<std::int64_t>(at_id);
    if (core.engine.merge_key() == std::optional<std::string>("toolbar_tempo")) core.engine.end_merge();
  }

  // Click switch.
  const Rect click{b.left + 6, b.top + 40, b.left + 24, b.top + 58};
  icons::draw(painter, {{click.left, click.top}, {click.right, click.bottom}}, "click",
              widgets::packed(click_on ? paint(Paint::DisplayText) : paint(Paint::Label)));
  const widgets::Id click_id = widgets::region_id("click");
  const widgets::Response click_response = widgets::sense(kit, click, click_id, widgets::Sense::clicks());
  widgets::tooltip(click_response, i18n::tr("Click \u00B7 right-click for options"));
  widgets::announce(kit, click_id, davud_kit::ui::Role::CheckBox, "Click", click, {}, false, click_on);
  // A plain click toggles the click and the secondary one opens its menu. Both the icon and the
  // menu use the state read at the top, so the new one shows in the next frame.
  if (click_response.clicked) (void)core.run("options.click", nlohmann::ordered_json::object());
  if (popup_below(davud_kit::ui::derive(click_id, "popup"), click, click_response.secondary_clicked)) {
    click_menu(core, click_on);
    ImGui::EndPopup();
  }
}

}  // namespace davud_ui::toolbar
