/*
 * Lays out and runs the edit window each frame: toolbar, minimap, docked workspace, dock tabs and
 * status line, and inside the workspace the rulers, track rows and scroll bars. Drawing and input
 * happen in the same pass, so order matters: gestures first, then scrolling, rulers and rows, with
 * the overlay and the scroll bars on top. The edit layout held by the host carries the timeline
 * and row rectangles between these steps. Commands may replace the session along the way, which is
 * why snapshots are taken and the session is read again before the rows.
 */
#include "davud/ui/edit_window/frame.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <imgui.h>

#include "davud/kit/imgui/windows.h"
#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/app/input.h"
#include "davud/ui/docking/content.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/edit_window/lane_drops.h"
#include "davud/ui/edit_window/lane_interaction.h"
#include "davud/ui/edit_window/lane_paint.h"
#include "davud/ui/edit_window/marker_rulers.h"
#include "davud/ui/edit_window/minimap_panel.h"
#include "davud/ui/edit_window/overlay.h"
#include "davud/ui/edit_window/quick_mix.h"
#include "davud/ui/edit_window/ruler_corner.h"
#include "davud/ui/edit_window/ruler_rows.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/state/edit_scroll.h"
#include "davud/ui/state/ui_requests.h"
#include "davud/ui/edit_window/status_line.h"
#include "davud/ui/edit_window/tempo_editor.h"
#include "davud/ui/edit_window/tempo_graph.h"
#include "davud/ui/edit_window/track_header.h"
#include "davud/ui/edit_window/version_lanes.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/synthetic_input.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/waveform/draw.h"
#include "davud/ui/widgets/levels.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window {

namespace {

using layout::Rect;

ImVec2 v(float x, float y) { return ImVec2(x, y); }

widgets::Rgba themed(widgets::Rgba light, widgets::Rgba dark) { return theme::is_light() ? light : dark; }

// One fixed strip of the edit window: a child region of that height, filled.
template <class Body>
void strip(const char* id, float height, widgets::Rgba fill, Body&& body) {
  // The child reads its background and padding when it begins, so both are pushed before
  // BeginChild.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(widgets::packed(fill)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::BeginChild(id, ImVec2(0.0F, height), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    body();
  }
  // ImGui needs EndChild even when BeginChild returned false, so it stands outside the condition.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

Rect window_rect() {
  const ImVec2 p = ImGui::GetWindowPos();
  const ImVec2 s = ImGui::GetWindowSize();
  return {p.x, p.y, p.x + s.x, p.y + s.y};
}

// The lower dock tabs: the note editor's tab.
void dock_tabs(AppCore& core) {
  const Rect r = window_rect();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const std::string title(i18n::tr("NOTEGRID"));
  const auto [w, h] = widgets::text_size(widgets::Family::Bold, 10.5F, title);
  (void)h;
  // The tab is the title's width plus 8 points on either side, which is why the text below starts
  // at 18 from the window's edge while the tab starts at 10.
  const Rect tab{r.left + 10.0F, r.top + 2.0F, r.left + 10.0F + w + 16.0F, r.bottom - 2.0F};
  const bool active = core.state.show_midi_editor;
  if (active) {
    painter.AddRectFilled(v(tab.left, tab.top), v(tab.right, tab.bottom),
                          widgets::packed(themed(widgets::opaque(43, 88, 145), widgets::opaque(72, 76, 170))), 3.0F);
  }
  const widgets::Rgba ink = active ? widgets::white : themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158));
  widgets::draw_text(painter, widgets::Family::Bold, 10.5F, r.left + 18.0F, (tab.top + tab.bottom) / 2.0F,
                     widgets::Anchor::LeftCenter, ink, title);
  ImGui::SetCursorScreenPos(v(tab.left, tab.top));
  ImGui::PushID("dock");
  // The size is kept at one point or more because ImGui does not accept an invisible button of
  // zero size. The colours above were chosen before the click, so the toggled state shows in the
  // next frame.
  if (ImGui::InvisibleButton("NOTEGRID", ImVec2(std::max(tab.width(), 1.0F), std::max(tab.height(), 1.0F)))) {
    core.state.show_midi_editor = !core.state.show_midi_editor;
  }
  ImGui::PopID();
}

// The toolkit's wheel and pinch input of this frame.
scroll::WheelInput wheel_input(const Host& host, bool covered) {
  const ImGuiIO& io = ImGui::GetIO();
  constexpr float kLine = 40.0F;  // points per wheel notch
  scroll::WheelInput in;
  // The pointer stays unset when ImGui has no valid mouse position.
  if (ImGui::IsMousePosValid(&io.MousePos)) in.pointer = scroll::Point{io.MousePos.x, io.MousePos.y};
  const float dx = io.MouseWheelH * kLine;
  const float dy = io.MouseWheel * kLine;
  in.zoom = host.synthetic.zoom_delta();
  // With Ctrl or Super the vertical wheel zooms and nothing scrolls; the horizontal movement is
  // dropped. The exponential makes notches multiply, so one notch up and one notch down cancel
  // out. The factor is applied on top of the synthetic zoom rather than replacing it.
  if (io.KeyCtrl || io.KeySuper) {
    if (dy != 0.0F) in.zoom *= std::exp(dy / scroll::kZoomAsWheel);
  } else {
    in.dx = dx;
    in.dy = dy;
  }
  // Set from the raw movement, so a wheel that zooms counts as a gesture too.
  in.gesture = dx != 0.0F || dy != 0.0F;
  in.time = ImGui::GetTime();
  in.alt = io.KeyAlt;
  // Written only in a frame where the wheel moved, so Alt pressed between notches does not count
  // as held at the wheel.
  if (in.gesture) in.alt_at_wheel = io.KeyAlt;
  in.covered = covered;
  return in;
}

// A track's row until the track rows are built: its header with the name
// and the volume and pan readouts, and its lane with the clips' waveforms.
void track_row(const Host& host, ImDrawList& painter, const davud_model::track::Track& track, const Rect& row,
               const Rect& timeline) {
  // Paints the header and lane first and runs the lane's input after them, so edits made by that
  // input appear in a later frame.
  const auto& session = host.core().engine.session();
  const bool light = theme::is_light();
  header::row_header(host, painter, track, row, timeline, layout::edit_columns(session.edit));

  // The lane and its clips.
  // What the gesture under way and the picks show on the lane.
  lanes::LaneInput shown;
  // This points at the host's gesture slot rather than copying it, so the paint call sees the
  // gesture as it stands now.
  shown.gesture = &host.gestures.slot;
  shown.picked_fade = host.gestures.picked_fade;
  // The picked automation point is shared by the whole window; only the track that owns it passes
  // it on to its lane.
  if (const auto& point = host.gestures.picked_point; point && point->track == track.id) {
    shown.picked_point = std::pair{point->param, point->at};
  }
  lanes::paint_lane(host, painter, track, row, timeline, shown);
  input::lane_interaction(host, track, layout::lane_rect(track, row, timeline), timeline);
  tracks::clipset_lanes(host.core(), track, row, timeline);
  // Comes last so that the shade covers the header, the lane and the version lanes alike.
  header::inactive_shade(painter, track, row, timeline);
  (void)light;
}

// The scroll bars right of and below the lanes.
void scroll_bars(const Host& host, ImDrawList& painter, const Rect& area, const Rect& timeline) {
  const auto& session = host.core().engine.session();
  const ImU32 track_fill = widgets::packed(themed(widgets::opaque(204, 206, 210), widgets::opaque(20, 21, 25)));
  const ImU32 thumb_fill = widgets::packed(themed(widgets::opaque(140, 143, 150), widgets::opaque(70, 74, 86)));
  // The horizontal bar fills what is left between the timeline's bottom and the area's bottom, and
  // the vertical one below does the same on the right. The corner where they meet belongs to
  // neither.
  const Rect hbar{timeline.left, timeline.bottom, timeline.right, area.bottom};
  painter.AddRectFilled(v(hbar.left, hbar.top), v(hbar.right, hbar.bottom), track_fill);
  const auto h = scroll::horizontal_thumb(session, cached_content_end(host.core()), hbar, timeline);
  painter.AddRectFilled(v(h.thumb.left, h.thumb.top), v(h.thumb.right, h.thumb.bottom), thumb_fill, 3.0F);
  // An area of zero size would give the invisible button a size that ImGui rejects.
  if (hbar.has_area()) {
    ImGui::SetCursorScreenPos(v(hbar.left, hbar.top));
    ImGui::InvisibleButton("hscroll", ImVec2(hbar.width(), hbar.height()));
    // The whole bar is the grab area, not just the thumb. Dragging passes on the pointer's
    // movement in this frame, so pressing beside the thumb does not make the view jump.
    if (ImGui::IsItemActive()) {
      scroll::horizontal_drag(host.core().engine, host.edit_layout, h.range, ImGui::GetIO().MouseDelta.x, hbar.width());
    }
  }
  const Rect vbar{timeline.right, timeline.top, area.right, timeline.bottom};
  painter.AddRectFilled(v(vbar.left, vbar.top), v(vbar.right, vbar.bottom), track_fill);
  // There may be no thumb to draw, but the bar still gets its button below.
  if (const auto thumb = scroll::vertical_thumb(host.edit_layout, vbar)) {
    painter.AddRectFilled(v(thumb->left, thumb->top), v(thumb->right, thumb->bottom), thumb_fill, 3.0F);
  }
  if (vbar.has_area()) {
    ImGui::SetCursorScreenPos(v(vbar.left, vbar.top));
    ImGui::InvisibleButton("vscroll", ImVec2(vbar.width(), vbar.height()));
    if (ImGui::IsItemActive()) scroll::vertical_drag(host.edit_layout, ImGui::GetIO().MouseDelta.y, timeline.height());
  }
}

// The getter and the setter of the ruler cursor must use this same key, or they would address
// different entries in the memory.
davud_kit::ui::Id ruler_cursor_key() { return davud_kit::ui::derive(0, "ruler_cursor"); }

}  // namespace

davud_kit::ui::Memory& id_memory(AppCore& core) { return docking::kit_context(core).memory(); }

// Never above the timeline's top, even when the rows are scrolled away. With a timeline from 100,
// a last row ending at 400 gives 400 plus the row gap, and one ending at 40 gives 100.
float empty_space_top(const layout::EditLayout& layout) {
  float end = layout.timeline.top;
  if (!layout.rows.empty()) end = std::max(end, layout.rows.back().second.bottom + layout::kRowGap);
  return end;
}

// A strip of kEmptySpaceMin or less is treated as none, so no click target is made for it.
bool has_empty_space(const layout::EditLayout& layout) {
  return layout.timeline.bottom - empty_space_top(layout) > kEmptySpaceMin;
}

// Uses the same ruler_height that draw_rulers stacks its rows by; a height taken from elsewhere
// would let the rulers and the lanes drift apart.
float ruler_rows_height(const std::vector<std::string>& shown) {
  float height = 0.0F;
  for (const auto& id : shown) height += rulers::ruler_height(id);
  return height;
}

void show(const Host& host, const docking::PanelViews& views) {
  // Measured before anything is drawn, because each strip moves the cursor down and shrinks the
  // space that remains.
  const float available = ImGui::GetContentRegionAvail().y;
  const widgets::Rgba bar = themed(widgets::opaque(194, 196, 200), widgets::opaque(17, 18, 22));
  // The main toolbar draws into this strip.
  strip("edit_toolbar", kToolbarHeight, bar, [&host] {
    toolbar::show(host.core(), docking::kit_context(host.core()), host.toolbar,
                  {host.passes().meters.master, host.edit_layout.timeline});
  });
  // Called here both to draw the minimap and to learn its height, which the workspace below has to
  // leave free.
  const float minimap_height = minimap_panel(host);
  const float fixed = minimap_height + kToolbarHeight + kStatusHeight + kDockTabsHeight + 3.0F * ImGui::GetStyle().ItemSpacing.y;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // The workspace takes what the fixed strips leave, but at least 64 points. With 500 available
  // and 150 fixed it gets 350; with 180 available it still gets 64 and the strips below it run
  // past the window.
  if (ImGui::BeginChild("edit_workspace", ImVec2(0.0F, std::max(available - fixed, 64.0F)), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                            ImGuiWindowFlags_NoBackground)) {
    docking::show(host.core(), false, views);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  strip("lower_dock_tabs", kDockTabsHeight, themed(widgets::opaque(216, 218, 222), widgets::opaque(26, 28, 33)),
        [&] { dock_tabs(host.core()); });
  strip("edit_status", kStatusHeight, bar, [&] { status_bar(host); });
  quick_mix::show(host);
  rulers::marker_rename_popup(host.core());
}

void main_area(const Host& host) {
  const auto& session = host.core().engine.session();
  const auto columns = layout::edit_columns(session.edit);
  // The least height depends on the rulers shown, so it is worked out anew each frame.
  const auto [min_width, min_height] = layout::minimum_size(columns, ruler_rows_height(rulers::shown_rulers(session)));
  docking::minimum_body(min_width, min_height, [&] {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // The content is laid out at the larger of the room and the minimum, so a small panel does not
    // squeeze it.
    const float w = std::max(room.x, min_width);
    const float h = std::max(room.y, min_height);
    main_area_content(host, layout::Rect{at.x, at.y, at.x + w, at.y + h});
    // The content places its widgets by absolute position and leaves the cursor anywhere. Going
    // back to the origin and adding one dummy of the full size tells ImGui how large the body is.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(w, h));
    // The widgets of a row cut off at the bottom reach past the area. They
    // are clipped there, and must not make the panel scrollable: the wheel
    // that scrolls the rows would slide the rulers away under the toolbar.
    davud_kit::imgui::limit_current_content_reach(ImVec2(at.x + w, at.y + h));
  });
}

void main_area_content(const Host& host, const layout::Rect& area) {
  // The gestures run before the snapshot is taken, so what they change is already in the session
  // this frame is laid out from.
  input::drive_gestures(host);
  const auto snapshot = host.core().engine.snapshot();  // kept alive while the rows run commands
  const auto& session = *snapshot;
  const auto shown = rulers::shown_rulers(session);
  const auto columns = layout::edit_columns(session.edit);
  const layout::MainGeometry g = layout::main_geometry(area, columns, ruler_rows_height(shown));
  auto& edit_layout = host.edit_layout;
  // The scroll and reveal steps below are handed this layout, so the timeline has to be this
  // frame's before they run.
  edit_layout.timeline = g.timeline;
  scroll::follow_zoom_toggle(session, edit_layout);
  const float rows_height = g.timeline.bottom - g.timeline.top;
  // The exchange takes the request and clears it in one step; otherwise each frame would pull the
  // view back to this track.
  if (const auto to = std::exchange(host.mix.ui_requests.reveal_edit_track, std::nullopt)) {
    scroll::reveal_track(session, edit_layout, davud_model::TrackId{*to}, rows_height);
  }

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(v(area.left, area.top), v(area.right, area.bottom),
                        widgets::packed(themed(widgets::opaque(184, 186, 190), widgets::opaque(14, 15, 18))));
  // The flags count child windows as part of the panel and ignore the block by an active item, so
  // the wheel still works while the pointer is holding something. Only a window lying over the
  // panel, or a pointer outside it, makes it covered.
  const bool covered = !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  scroll::scroll_and_zoom(host.core().engine, edit_layout, wheel_input(host, covered), area, g.timeline);
  if (host.middle_hand().pan[0] != 0.0F || host.middle_hand().pan[1] != 0.0F) {
    scroll::middle_drag(host.core().engine, edit_layout, host.middle_hand().pan[0], host.middle_hand().pan[1], g.timeline);
  }

  // Returns the name cell of the tempo ruler, if that ruler is shown, for the menu drawn next.
  const auto tempo_name = rulers::draw_rulers(host.core(), painter, g.top_strip, g.timeline, shown);
  rulers::sections_menu(host.core(), g.corner, tempo_name);
  rulers::column_titles(painter, g.top_strip, columns);
  // Scroll Into View asks once; the track's row comes to the top of the rows.
  if (const auto to = std::exchange(host.mix.ui_requests.scroll_edit_to, std::nullopt)) {
    scroll::scroll_into_view(host.core().engine.session(), edit_layout, davud_model::TrackId{*to}, rows_height);
  }

  // Scrolling and the rulers may have run commands since the snapshot, so the rows are built from
  // the session as it is now.
  const auto& now = host.core().engine.session();
  edit_layout.rebuild_rows(now, area.left);
  const std::uint64_t revision = host.core().engine.revision();
  // A copy, since a command run by one row may lead to changes in the layout's rows while this
  // loop is still walking them.
  const auto rows = edit_layout.rows;
  for (const auto& [id, row] : rows) {
    // Rows wholly above or below the timeline are skipped, with their input as well as their
    // painting.
    if (row.bottom < g.timeline.top || row.top > g.timeline.bottom) continue;
    // The row's session stays alive while its header and lane run commands that replace it.
    const auto row_session = host.core().engine.snapshot();
    const auto* track = row_session->track(id);
    // A command from a row handled earlier in this loop may have removed the track.
    if (track == nullptr) continue;
    // The clip starts at the area's left edge rather than the timeline's, as the row includes its
    // header. It keeps a partly scrolled row from painting over the rulers.
    painter.PushClipRect(v(area.left, g.timeline.top), v(area.right, g.timeline.bottom), true);
    // Rows use the same widget names, so the track's id keeps their ImGui ids apart.
    ImGui::PushID(static_cast<int>(id.value));
    track_row(host, painter, *track, row, g.timeline);
    ImGui::PopID();
    painter.PopClipRect();
  }
  // MIDI files released over a MIDI track's header; the lanes took theirs above.
  input::header_midi_drops(host, edit_layout, area.left);
  // Rows drawn before the change still show the old session, so another frame is asked for. The
  // revision was read just before the loop and covers what the rows and the MIDI drops do, not
  // what the rulers did.
  if (host.core().engine.revision() != revision) host.core().repaint_wanted = true;

  // The empty space below the rows: a double-click asks for new tracks, a click clears the selection.
  if (has_empty_space(edit_layout)) {
    const float top = empty_space_top(edit_layout);
    ImGui::SetCursorScreenPos(v(area.left, top));
    ImGui::InvisibleButton("empty", ImVec2(std::max(g.timeline.right - area.left, 1.0F), g.timeline.bottom - top));
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      // The new-tracks dialog comes with the dialogs; until then one audio track.
      (void)host.core().run("track.new", nlohmann::ordered_json::object());
    } else if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::GetIO().MouseClickedCount[0] == 1) {
      (void)host.core().run("edit.select_none", nlohmann::ordered_json::object());
    }
  }

  // Drawn after the rows to lie over them. Its outer rect starts at the area's top, so it reaches
  // up across the rulers as well.
  overlay::overlay(host, painter, g.timeline, {g.timeline.left, area.top, g.timeline.right, g.timeline.bottom});
  scroll_bars(host, painter, area, g.timeline);
}

}  // namespace davud_ui::edit_window

namespace davud_ui::edit_window::rulers {

// False until the setter has been called once.
bool ruler_cursor(AppCore& core) { return id_memory(core).get<bool>(ruler_cursor_key()).value_or(false); }

void set_ruler_cursor(AppCore& core, bool value) { id_memory(core).insert(ruler_cursor_key(), value); }

// Stacks the shown rulers from the top of the strip, each row starting where the last one ended.
// Marker rows and the tempo editor handle their own input and leave the loop early; the other rows
// share the click handling at the end.
std::optional<layout::Rect> draw_rulers(AppCore& core, ImDrawList& painter, const layout::Rect& strip,
                                        const layout::Rect& timeline, const std::vector<std::string>& shown) {
  const auto& session = core.engine.session();
  std::optional<layout::Rect> tempo_name;
  MarkerHits hits;
  float y = strip.top + kStripPadding;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::string& id = shown[i];
    const layout::Rect row{strip.left, y, timeline.right, y + ruler_height(id)};
    y = row.bottom;
    draw_row_name(painter, strip, row, id);
    if (id == "tempo") tempo_name = layout::Rect{strip.left, row.top, timeline.left, row.bottom};
    if (marker_ruler_number(id)) {
      marker_row(core, painter, row, timeline, id, hits);
      continue;
    }
    if (id == "tempo_editor") {
      tempo_editor(core, painter, timeline, row);
      continue;
    }
    // The last argument is true only for the bottom row of the stack.
    draw_time_row(painter, session, row, timeline, id, i + 1 == shown.size());
    // A click on a time row places the edit cursor there, over all rows.
    ImGui::SetCursorScreenPos(v(timeline.left, row.top));
    // The buttons are all called "ruler", so the ruler's id is what tells them apart.
    ImGui::PushID(id.c_str());
    if (ImGui::InvisibleButton("ruler", ImVec2(std::max(timeline.width(), 1.0F), row.height()))) {
      const auto& io = ImGui::GetIO();
      // The button fires on release, so the position comes from where the pointer is let go.
      // Positions before zero become 0, and an equal start and end make a cursor rather than a
      // range.
      const std::int64_t at = std::max<std::int64_t>(position_at(session.edit.zoom, timeline.left, io.MousePos.x), 0);
      (void)core.run("edit.select", {{"start", at}, {"end", at}});
      set_ruler_cursor(core, true);
    }
    ImGui::PopID();
  }
  return tempo_name;
}

}  // namespace davud_ui::edit_window::rulers
