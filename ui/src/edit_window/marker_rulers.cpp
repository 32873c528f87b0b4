/*
 * Draws one marker ruler row per call and turns pointer input on it into commands. marker_row
 * paints the row's markers, appends a hit rectangle for each one it draws, then lays an invisible
 * button over the row and resolves presses against those rectangles through marker_under,
 * marker_click and marker_click_command. A drag or a rename in progress lives in the id memory
 * between frames. For a rename, marker_row only stores the request; marker_rename_popup opens the
 * popup, edits the text and sends the result. Marker data is read from the session and changed
 * through core.run.
 */
#include "davud/ui/edit_window/marker_rulers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::rulers {

namespace {

using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;

constexpr widgets::Rgba kAmber = widgets::opaque(232, 200, 64);

// The rename field's state: which marker and the text being typed.
struct Renaming {
  std::uint64_t id = 0;
  // Zero-filled, so a copy of at most 255 bytes always leaves a terminator for InputText.
  std::array<char, 256> text{};
  // Makes OpenPopup run once per rename. Opening it every frame would bring back a popup the user
  // had just dismissed.
  bool opened = false;
};

// The key is the same for every ruler row, so there is one drag slot; MarkerDrag::ruler tells
// which row owns it.
davud_kit::ui::Id drag_key() { return davud_kit::ui::derive(0, "marker_drag"); }
davud_kit::ui::Id rename_key() { return davud_kit::ui::derive(0, "rename_marker"); }

bool contains(const layout::Rect& r, scroll::Point p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Falls back to amber when the id no longer resolves, for example when the marker goes away while
// it is being dragged.
widgets::Rgba colour_of(const davud_model::session::Session& session, std::uint64_t id) {
  const MarkerEntry* marker = session.marker(id);
  return marker != nullptr ? marker_colour(*marker, theme::is_vivid()) : kAmber;
}

void run_ignored(AppCore& core, const std::string& id, const nlohmann::ordered_json& params) {
  (void)core.run(id, params);
}

}  // namespace

// "chords" shares number 2 with "markers2". An unknown id gives nullopt, which makes marker_row
// return before it draws anything.
std::optional<std::uint8_t> marker_ruler_number(std::string_view id) noexcept {
  if (id == "markers") return 1;
  if (id == "markers2" || id == "chords") return 2;
  if (id == "markers3") return 3;
  if (id == "markers4") return 4;
  if (id == "markers5") return 5;
  return std::nullopt;
}

// Row 1 also takes markers whose ruler is 0, so 0 and 1 land in the same row. Other rows need an
// exact match.
bool shows_marker(std::uint8_t row_ruler, std::uint8_t marker_ruler) noexcept {
  if (row_ruler == 1) return marker_ruler <= 1;
  return marker_ruler == row_ruler;
}

// The vivid adjustment applies to a marker's own colour; the amber fallback is returned unchanged.
widgets::Rgba marker_colour(const davud_model::markers::MarkerEntry& marker, bool vivid) {
  if (!marker.color) return kAmber;
  theme::TrackColour c{(*marker.color)[0], (*marker.color)[1], (*marker.color)[2]};
  if (vivid) c = theme::vivid(c);
  return widgets::opaque(c.r, c.g, c.b);
}

const davud_model::markers::MarkerEntry* marker_under(const davud_model::session::Session& session,
                                                      const MarkerHits& hits, const layout::Rect& row,
                                                      const layout::Rect& timeline, scroll::Point point) {
  // marker_row appends in drawing order, so walking backwards finds the marker painted last, which
  // is the one on top where flags or names overlap.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    const layout::Rect& r = it->rect;
    // marker_row appends without clearing, so the list can hold rectangles of other rows, and of
    // markers scrolled out of the timeline. This overlap test drops them.
    const bool on_row = r.top <= row.bottom && r.bottom >= row.top && r.left <= timeline.right && r.right >= timeline.left;
    if (!on_row || !contains(r, point)) continue;
    // The search ends at the first rectangle hit, even if its id no longer resolves and the result
    // is null.
    return session.marker(it->id);
  }
  return nullptr;
}

std::int64_t marker_drag_target(const davud_model::session::Session& session, float timeline_left, float pointer_x,
                                float grab_dx) {
  using davud_model::session::EditMode;
  // Subtracting grab_dx keeps the marker at the same offset under the pointer: grabbed 4 px right
  // of its start, with the pointer now at x 304, it is placed for x 300. The clamp comes before
  // the snap, so the snap never receives a negative position.
  std::int64_t p = std::max<std::int64_t>(position_at(session.edit.zoom, timeline_left, pointer_x - grab_dx), 0);
  const auto mode = session.edit.edit_mode;
  if (mode == EditMode::Grid || mode == EditMode::GridRelative || session.edit.flags.contains("edit.snap_to_grid")) {
    p = session.snap_to_grid_excluding(p, {});
  }
  return p;
}

// A double-click ignores Alt on a marker but does nothing with Alt on the empty ruler. The first
// click of a pair has already acted as a single click: with Alt it deletes the marker, and if the
// second press then finds empty ruler, None keeps it from adding a new one.
MarkerClick marker_click(bool double_click, bool alt, bool on_marker) noexcept {
  if (double_click) {
    if (on_marker) return MarkerClick::Rename;
    return alt ? MarkerClick::None : MarkerClick::Add;
  }
  if (on_marker) return alt ? MarkerClick::Delete : MarkerClick::Recall;
  return MarkerClick::PlaceCursor;
}

// Recall and Delete need a marker and give no command for null; Add and PlaceCursor do not look at
// it. These commands address a marker by number, while drag and rename address it by id.
std::optional<MarkerCommand> marker_click_command(MarkerClick click, const davud_model::markers::MarkerEntry* marker,
                                                  std::int64_t pointer_position, std::uint8_t ruler) {
  switch (click) {
    case MarkerClick::Add:
      return MarkerCommand{"markers.add", {{"at", std::max<std::int64_t>(pointer_position, 0)}, {"ruler", ruler}}};
    case MarkerClick::Recall:
      if (marker == nullptr) return std::nullopt;
      return MarkerCommand{"markers.recall", {{"number", marker->number}}};
    case MarkerClick::Delete:
      if (marker == nullptr) return std::nullopt;
      return MarkerCommand{"markers.delete", {{"number", marker->number}}};
    // Start and end are the same clamped position, so the selection is empty and sits at the
    // pointer.
    case MarkerClick::PlaceCursor:
      return MarkerCommand{"edit.select", {{"start", std::max<std::int64_t>(pointer_position, 0)},
                                           {"end", std::max<std::int64_t>(pointer_position, 0)}}};
    // Rename needs text first, so it has no command here; marker_row handles it before calling
    // this function.
    case MarkerClick::None:
    case MarkerClick::Rename:
      break;
  }
  return std::nullopt;
}

// Drawing has to come first: the pointer part below tests against the rectangles that the drawing
// part has just added to hits.
void marker_row(AppCore& core, ImDrawList& painter, const layout::Rect& row, const layout::Rect& timeline,
                std::string_view id, MarkerHits& hits) {
  const auto number = marker_ruler_number(id);
  if (!number) return;
  const auto& session = core.engine.session();
  const auto& zoom = session.edit.zoom;
  const bool light = theme::is_light();

  // ---- drawing ----
  const widgets::Rgba background = id == "chords" ? widgets::opaque(40, 56, 60)
                                                  : (light ? widgets::opaque(186, 189, 194) : widgets::opaque(24, 26, 31));
  painter.PushClipRect(ImVec2(timeline.left, row.top), ImVec2(timeline.right, row.bottom), true);
  painter.AddRectFilled(ImVec2(timeline.left, row.top), ImVec2(timeline.right, row.bottom), widgets::packed(background));
  const widgets::Rgba name_colour = light ? widgets::opaque(24, 25, 28) : widgets::opaque(240, 242, 250);
  for (const MarkerEntry& marker : session.markers) {
    if (!shows_marker(*number, marker.ruler)) continue;
    const widgets::Rgba c = marker_colour(marker, theme::is_vivid());
    const float x = x_of(zoom, timeline.left, marker.start);
    if (marker.kind == MarkerKind::Selection) {
      const float x_end = x_of(zoom, timeline.left, marker.end);
      // The range band uses half of each channel at alpha 128, so amber 232, 200, 64 becomes 116,
      // 100, 32 and the flag stands out against it.
      painter.AddRectFilled(ImVec2(x, row.top + 3.0F), ImVec2(x_end, row.bottom - 3.0F),
                            widgets::packed(widgets::Rgba{static_cast<std::uint8_t>(c.r / 2),
                                                          static_cast<std::uint8_t>(c.g / 2),
                                                          static_cast<std::uint8_t>(c.b / 2), 128}),
                            2.0F);
    }
    // The fourth point is the tip and lies at x, the marker's exact position. The points run
    // clockwise round the outline, the order ImGui expects for a filled convex shape.
    const std::array<ImVec2, 5> flag{ImVec2(x - 5.0F, row.top + 2.0F), ImVec2(x + 5.0F, row.top + 2.0F),
                                     ImVec2(x + 5.0F, row.bottom - 6.0F), ImVec2(x, row.bottom - 2.0F),
                                     ImVec2(x - 5.0F, row.bottom - 6.0F)};
    painter.AddConvexPolyFilled(flag.data(), static_cast<int>(flag.size()), widgets::packed(c));
    const auto [w, h] = widgets::draw_text(painter, widgets::Family::Bold, 11.0F, x + 8.0F,
                                           (row.top + row.bottom) / 2.0F, widgets::Anchor::LeftCenter, name_colour,
                                           marker.name);
    (void)h;
    // The hit area covers the flag and the name. With a name 40 px wide it runs from x - 6 to x +
    // 51. The band of a range marker beyond its name does not count as a hit.
    hits.push_back({layout::Rect{x - 6.0F, row.top, x + 8.0F + w + 3.0F, row.bottom}, marker.id});
  }
  painter.PopClipRect();

  // ---- the pointer ----
  ImGui::SetCursorScreenPos(ImVec2(timeline.left, row.top));
  ImGui::PushID("marker_ruler");
  ImGui::PushID(static_cast<int>(*number));
  // ImGui does not accept a zero-sized InvisibleButton, hence the minimum of 1 px each way. The
  // item queries that follow refer to the last item, so they must stay directly after it.
  const bool released = ImGui::InvisibleButton("row", ImVec2(std::max(timeline.width(), 1.0F), std::max(row.height(), 1.0F)));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  const bool deactivated = ImGui::IsItemDeactivated();
  ImGui::PopID();
  ImGui::PopID();
  const ImGuiIO& io = ImGui::GetIO();
  davud_kit::ui::Memory& memory = id_memory(core);
  // ImGui stores the drag distance squared, so the threshold is squared too: 6 px becomes 36. The
  // stored value is the maximum since the press, so a pointer that travels and comes back still
  // counts as dragged.
  const float drag_threshold = io.MouseDragThreshold * io.MouseDragThreshold;
  const bool dragged_far = io.MouseDragMaxDistanceSqr[0] > drag_threshold;

  // A drag: starts on a marker, shows its guide while it runs, moves the
  // marker when it ends.
  auto drag = memory.get<MarkerDrag>(drag_key());
  // The marker is looked up at the press position, because the pointer has already moved past the
  // threshold by now. Once this row owns a drag, the last test keeps it from being started again.
  if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !(drag && drag->ruler == *number)) {
    const ImVec2 press = io.MouseClickedPos[0];
    if (const MarkerEntry* grabbed = marker_under(session, hits, row, timeline, {press.x, press.y})) {
      drag = MarkerDrag{grabbed->id, press.x - x_of(zoom, timeline.left, grabbed->start), *number};
      memory.insert(drag_key(), *drag);
    }
  }
  if (drag && drag->ruler == *number && ImGui::IsMousePosValid(&io.MousePos)) {
    const std::int64_t p = marker_drag_target(session, timeline.left, io.MousePos.x, drag->grab_dx);
    if (active) {
      const float x = x_of(zoom, timeline.left, p);
      const widgets::Rgba c = colour_of(session, drag->id);
      // The foreground list draws over the other windows, which lets the guide run from the ruler
      // down to the bottom of the work area.
      ImDrawList* guide = ImGui::GetForegroundDrawList();
      const ImGuiViewport* viewport = ImGui::GetWindowViewport();
      guide->PushClipRect(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                                    viewport->WorkPos.y + viewport->WorkSize.y), true);
      guide->AddLine(ImVec2(x, row.top), ImVec2(x, row.bottom), widgets::packed(c), 1.5F);
      guide->AddLine(ImVec2(x, row.bottom), ImVec2(x, viewport->WorkPos.y + viewport->WorkSize.y),
                     widgets::packed(widgets::times(c, 0.6F)), 1.0F);
      guide->PopClipRect();
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    } else if (deactivated) {
      // On release the button is no longer active but reports deactivated for one frame, so a drag
      // sends a single edit at its final position and none while it runs.
      run_ignored(core, "markers.edit", {{"id", drag->id}, {"at", p}});
    }
  }
  // Must follow the edit above. It also drops a drag that ended while the pointer position was
  // invalid, in which case no edit was sent.
  if (!active && drag && drag->ruler == *number) memory.remove<MarkerDrag>(drag_key());

  // Clicks: the double-click is taken at its second press, a single click at
  // its release when the pointer did not travel.
  const bool double_click = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  // The click count keeps the second release of a double-click from acting again. On empty ruler
  // the first release places the cursor, the second press adds a marker, and the second release
  // has a count of 2 and does nothing.
  const bool single_click = released && !dragged_far && io.MouseClickedLastCount[0] == 1;
  if (!(double_click || single_click) || !ImGui::IsMousePosValid(&io.MousePos)) return;
  const scroll::Point at{io.MousePos.x, io.MousePos.y};
  const MarkerEntry* under = marker_under(session, hits, row, timeline, at);
  const MarkerClick click = marker_click(double_click, io.KeyAlt, under != nullptr);
  const std::int64_t position = position_at(zoom, timeline.left, at.x);
  if (click == MarkerClick::Rename && under != nullptr) {
    Renaming renaming;
    renaming.id = under->id;
    // A 300-byte name is cut to 255 bytes; the last byte of the buffer stays zero.
    const std::size_t n = std::min(under->name.size(), renaming.text.size() - 1);
    std::memcpy(renaming.text.data(), under->name.data(), n);
    memory.insert(rename_key(), renaming);
    return;
  }
  if (auto command = marker_click_command(click, under, position, *number)) {
    run_ignored(core, command->id, command->params);
  }
  // Tests the click kind and not the marker pointer, since the command may just have removed that
  // marker.
  if (click == MarkerClick::Recall || click == MarkerClick::Delete) set_ruler_cursor(core, true);
}

// Has to be called every frame while a rename is pending, as ImGui popups are submitted anew each
// frame. OpenPopup and BeginPopup must see the same id stack, so both are called here.
void marker_rename_popup(AppCore& core) {
  davud_kit::ui::Memory& memory = id_memory(core);
  auto renaming = memory.get<Renaming>(rename_key());
  if (!renaming) return;
  constexpr const char* kTitle = "Rename Marker";
  if (!renaming->opened) {
    ImGui::OpenPopup(kTitle);
    renaming->opened = true;
  }
  // Stays false when BeginPopup reports the popup closed, for example after a click outside it.
  // The rename is then dropped without a command.
  bool keep = false;
  if (ImGui::BeginPopup(kTitle)) {
    keep = true;
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText("##name", renaming->text.data(), renaming->text.size(),
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    if (entered || ImGui::Button(std::string(i18n::tr("OK")).c_str())) {
      run_ignored(core, "markers.edit", {{"id", renaming->id}, {"name", std::string(renaming->text.data())}});
      ImGui::CloseCurrentPopup();
      keep = false;
    }
    ImGui::EndPopup();
  }
  if (keep) {
    // Carries the typed text and the opened flag over to the next frame.
    memory.insert(rename_key(), *renaming);
  } else {
    memory.remove<Renaming>(rename_key());
  }
}

}  // namespace davud_ui::edit_window::rulers
