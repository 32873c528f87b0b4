/*
 * Lays out, draws and runs the header of a track row in the edit window. row_header paints the
 * grounds and places the extra columns and the key bar, then calls track_header. That computes one
 * HeaderLayout and hands it to the functions for the strip, buttons, name plate, keys and
 * selectors, which sense the mouse and draw over what came before. Edits to tracks go out as
 * commands through the core or through HeaderHost, which adapts the core to the shared selection
 * and reorder rules. Popups are found by ids derived from the region and the track, so one control
 * can open a menu that another function draws.
 */
#include "davud/ui/edit_window/track_header.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/popups.h"
#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/edit_window/header_columns.h"
#include "davud/ui/edit_window/header_keys.h"
#include "davud/ui/edit_window/header_meter.h"
#include "davud/ui/edit_window/height_edge.h"
#include "davud/ui/edit_window/key_bar.h"
#include "davud/ui/edit_window/track_menu.h"
#include "davud/ui/selection/track_select.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::edit_window::tracks {

// Counts the folders above a track by following parent links: a track in a folder inside another
// folder gives 2. The limit of 6 also ends the walk if the links form a loop. A parent id that
// finds no track still counts as one level.
std::size_t folder_depth(const davud_model::session::Session& session, const davud_model::track::Track& track) {
  constexpr std::size_t kDeepest = 6;
  std::size_t depth = 0;
  std::optional<davud_model::TrackId> parent = track.folder;
  while (parent && depth < kDeepest) {
    ++depth;
    const auto* folder = session.track(*parent);
    if (folder == nullptr) break;
    parent = folder->folder;
  }
  return depth;
}

}  // namespace davud_ui::edit_window::tracks

namespace davud_ui::edit_window::header {

namespace {

using davud_model::track::Track;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

ImVec2 at(float x, float y) { return ImVec2(x, y); }

widgets::Rgba from_colour(theme::Colour c) {
  return {theme::red(c), theme::green(c), theme::blue(c), theme::alpha(c)};
}
widgets::Rgba from_track(theme::TrackColour c) { return widgets::opaque(c.r, c.g, c.b); }

// Each channel toward t: (1 - k) c + k t, rounded half up.
widgets::Rgba toward(widgets::Rgba c, float target, float k) {
  const auto one = [&](std::uint8_t v) {
    // With k 0.45 a channel of 100 goes toward 255 as 55 + 114.75 = 169.75, which becomes 170.
    // Alpha is passed on unchanged.
    return static_cast<std::uint8_t>(std::clamp(std::floor((1.0F - k) * v + k * target + 0.5F), 0.0F, 255.0F));
  };
  return {one(c.r), one(c.g), one(c.b), c.a};
}

// The application's command path for the shared header rules.
class HeaderHost final : public GestureHost {
 public:
  explicit HeaderHost(const Host& host) : host_(host) {}
  davud_engine::Engine& engine() override { return host_.core().engine; }
  std::expected<nlohmann::ordered_json, std::string> run(std::string_view id, const Json& params) override {
    return host_.core().run(id, params);
  }
  // Placement dialogs and playback have no meaning for a header click, so these calls do nothing
  // and a shared rule that makes them gets no effect here.
  void open_place_at(const MovePlacement&) override {}
  void open_place_at(const TrimPlacement&) override {}
  bool dialog_open() const override { return false; }
  void start_play(std::int64_t, std::optional<std::int64_t>) override {}
  void stop_play() override {}
  void set_scrub_speed(std::uint32_t) override {}
  void repaint() override { host_.core().repaint_wanted = true; }

 private:
  // Held by reference, so the Host must outlive this object; the functions below create it on the
  // stack for a single call.
  const Host& host_;
};

tracks::Modifiers modifiers_now() {
  const widgets::Modifiers m = widgets::modifiers();
  return {m.alt, m.ctrl, m.shift, m.command};
}

bool any_modifier(const tracks::Modifiers& m) { return m.alt || m.ctrl || m.shift || m.command; }

// Reads the modifier keys at the moment of the call, so it has to run in the frame of the click.
void click_select(const Host& host, davud_model::TrackId id) {
  HeaderHost header_host(host);
  tracks::click_track(header_host, id, modifiers_now(), tracks::Place::EditWindow);
}

// The track's popup menu: opened by a secondary click on the header, its
// strip or its plate, or by the options button.
ImGuiID menu_id(const Track& track) { return davud_kit::ui::derive(widgets::region_id(), "track_menu", track.id.value); }
// The id includes the current region, so opening and drawing must happen in the same region to
// name the same popup.
void open_menu(const Track& track) { davud_kit::imgui::open_popup(menu_id(track)); }
void track_menu(const Host& host, const Track& track) {
  // ImGui wants EndPopup just for a popup that did begin, so a closed one leaves here.
  if (!davud_kit::imgui::begin_popup(menu_id(track), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  tracks::track_context_menu(host.core(), track.id);
  ImGui::EndPopup();
}

// header_layout uses this to decide whether the input selector needs a place in the header itself.
bool io_column_shown(const davud_model::session::EditState& edit) {
  return edit.flag("edit_view.all") || edit.flag("edit_view.io");
}

// Senses the strip; its colour is painted earlier by row_header. A double-click opens the palette
// and selects the track first if needed.
void colour_strip(const Host& host, widgets::Kit& kit, const Track& track, const HeaderLayout& layout, bool selected) {
  const auto id = davud_kit::ui::derive(widgets::region_id(), "color_strip", track.id.value);
  const auto response = widgets::sense(kit, as_kit(layout.strip), id, davud_kit::ui::Sense::clicks().overlapped());
  if (response.double_clicked) {
    if (!selected) click_select(host, track.id);
    host.core().state.show_color_palette = true;
  } else if (response.clicked) {
    // A plain click on a selected track does nothing, so the selection is untouched when the
    // second click of a double-click opens the palette.
    if (any_modifier(modifiers_now()) || !selected) click_select(host, track.id);
  }
  if (response.secondary_clicked) open_menu(track);
}

void options_button(const Host& host, widgets::Kit& kit, ImDrawList& painter, const Track& track,
                    const HeaderLayout& layout) {
  const auto id = davud_kit::ui::derive(widgets::region_id(), "options", track.id.value);
  const auto response = widgets::sense(kit, as_kit(layout.options), id, davud_kit::ui::Sense::clicks());
  const widgets::Rgba colour = from_track(header_colour(track));
  const float cx = (layout.options.left + layout.options.right) / 2.0F;
  const float cy = (layout.options.top + layout.options.bottom) / 2.0F;
  // The button is the track's colour lightened, more so under the pointer, and the triangle is the
  // same colour darkened. Both follow the track's colour with no fixed shade.
  painter.AddCircleFilled(at(cx, cy), 5.0F, widgets::packed(toward(colour, 255.0F, response.hovered ? 0.6F : 0.45F)));
  const ImU32 ink = widgets::packed(toward(colour, 0.0F, 0.8F));
  const bool folder = track.kind == TrackKind::Folder;
  // A closed folder gets a triangle pointing right; an open folder and every other kind get one
  // pointing down.
  if (folder && !track.folder_open) {
    painter.AddTriangleFilled(at(cx - 1.75F, cy - 2.5F), at(cx + 1.75F, cy), at(cx - 1.75F, cy + 2.5F), ink);
  } else {
    painter.AddTriangleFilled(at(cx - 2.5F, cy - 1.75F), at(cx + 2.5F, cy - 1.75F), at(cx, cy + 1.75F), ink);
  }
  // For a folder this button toggles the folder, and the return skips the menu, which a secondary
  // click still opens.
  if (folder) {
    widgets::tooltip(response, track.folder_open ? "Close folder" : "Open folder");
    if (response.clicked) (void)host.core().run("track.folder_toggle", Json{{"track", track.id.value}});
    return;
  }
  widgets::tooltip(response, i18n::tr("Track options"));
  if (response.clicked) {
    open_menu(track);
    // ImGui applies this position to the next window that begins; it is the button's lower left
    // corner.
    ImGui::SetNextWindowPos(at(layout.options.left, layout.options.bottom));
  }
}

// The reorder drag of the plate: a line where the track would land, the move on release.
void reorder(const Host& host, const Track& track, const davud_kit::ui::Response& plate) {
  const auto& rows = host.edit_layout.rows;
  const auto pointer = davud_kit::ui::pointer();
  if (plate.dragged && pointer && !rows.empty()) {
    const float y = drop_line_y(rows, pointer->second);
    // The foreground list is drawn over all windows, so the line is not hidden by the headers it
    // crosses.
    ImDrawList& top = *ImGui::GetForegroundDrawList();
    top.AddLine(at(rows.front().second.left, y), at(rows.front().second.right, y),
                widgets::packed(widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255))), 2.0F);
  }
  if (plate.drag_stopped && pointer) {
    HeaderHost header_host(host);
    // The release works from the same rows and pointer height as the line above, so both rest on
    // one geometry.
    reorder_release(header_host, rows, track.id, pointer->second);
  }
}

// Shows the plate either as a label or as a name editor. The editor is handled first; while it is
// open the function returns before the label, the clicks, the menu and the reorder drag.
void name_plate(const Host& host, widgets::Kit& kit, ImDrawList& painter, const Track& track,
                const HeaderLayout& layout, bool selected, theme::Colour background) {
  const auto& session = host.core().engine.session();
  const Rect& plate = layout.plate;
  if (selected) {
    painter.AddRectFilled(at(plate.left, plate.top), at(plate.right, plate.bottom),
                          widgets::packed(widgets::themed(widgets::opaque(224, 232, 244), widgets::opaque(54, 57, 104))),
                          2.0F);
  }
  const auto region = widgets::region_id();
  const auto edit_id = davud_kit::ui::derive(region, "name_edit", track.id.value);
  const bool editing = kit.memory().get<bool>(davud_kit::ui::derive(edit_id, "active")).value_or(false);
  const auto plate_id = davud_kit::ui::derive(region, "name", track.id.value);
  // While the name is being edited the plate senses nothing, so clicks and drags in the editor do
  // not select or move the track.
  const auto response = widgets::sense(
      kit, as_kit(plate), plate_id, editing ? davud_kit::ui::Sense::none() : davud_kit::ui::Sense::clicks_and_drags());
  std::optional<std::string> start;
  // start is filled just in the frame where renaming begins, by a double-click or by a pending
  // request. In other frames it stays empty, though inline_name is still called to run an editor
  // that is already open.
  if (!editing && (response.double_clicked || tracks::take_rename_request(host.core(), track.id))) start = track.name;
  const auto editor = widgets::inline_name(kit, as_kit(plate), edit_id, start, widgets::Family::Bold, 12.5F,
                                           "Name of " + track.name);
  // A name that was confirmed without a change sends no command.
  if (editor.name && *editor.name != track.name) {
    (void)host.core().run("track.rename", Json{{"track", track.id.value}, {"name", std::string(*editor.name)}});
  }
  if (editor.state == widgets::InlineName::State::Open) return;

  const std::string label = plate_label(session, track);
  const widgets::Rgba ink = selected ? widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(240, 242, 250))
                                     : from_colour(theme::name_ink(background));
  const float width = widgets::text_size(widgets::Family::Bold, 12.5F, label).first;
  const bool cut = plate_text_cut(width, plate);
  painter.PushClipRect(at(plate.left, plate.top), at(plate.right, plate.bottom), true);
  const float cy = (plate.top + plate.bottom) / 2.0F;
  // Text too wide for the plate starts at the left, so the clip cuts its end and the beginning
  // stays readable; text that fits is centred.
  if (cut) {
    widgets::draw_text(painter, widgets::Family::Bold, 12.5F, plate.left + 1.5F, cy, widgets::Anchor::LeftCenter, ink,
                       label);
  } else {
    widgets::draw_text(painter, widgets::Family::Bold, 12.5F, (plate.left + plate.right) / 2.0F, cy,
                       widgets::Anchor::Center, ink, label);
  }
  painter.PopClipRect();
  widgets::announce(kit, plate_id, davud_kit::ui::Role::Label, label, as_kit(plate));
  // The tooltip appears just for a cut label, since otherwise the plate already shows the whole
  // name.
  if (cut && response.hovered && ImGui::BeginTooltip()) {
    // One line as wide as the text, never wrapped.
    ImGui::PushTextWrapPos(-1.0F);
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  // The double-click belongs to renaming, so it does not select again.
  if (response.clicked && !response.double_clicked) click_select(host, track.id);
  if (response.secondary_clicked) open_menu(track);
  reorder(host, track, response);
}

void versions_button(const Host& host, widgets::Kit& kit, ImDrawList& painter, const Track& track,
                     const HeaderLayout& layout, theme::Colour background) {
  // header_layout leaves this empty for video tracks, which then get neither the button nor its
  // menu.
  if (!layout.versions) return;
  const Rect& r = *layout.versions;
  const auto id = davud_kit::ui::derive(widgets::region_id(), "pl", track.id.value);
  const auto response = widgets::sense(kit, as_kit(r), id, davud_kit::ui::Sense::clicks());
  // The fill is the background with black laid over it, at 35 percent or at 20 under the pointer.
  // A channel of 200 becomes 130 at 0.65, and the alpha rises toward 255 by the same share.
  const float keep = response.hovered ? 0.8F : 0.65F;
  const widgets::Rgba ground = from_colour(background);
  const auto scaled = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(keep * v + 0.5F), 0.0F, 255.0F));
  };
  const widgets::Rgba fill{scaled(ground.r), scaled(ground.g), scaled(ground.b),
                           static_cast<std::uint8_t>(std::clamp(
                               std::floor(keep * ground.a + (1.0F - keep) * 255.0F + 0.5F), 0.0F, 255.0F))};
  painter.AddRectFilled(at(r.left, r.top), at(r.right, r.bottom), widgets::packed(fill), 2.0F);
  const float m = (r.left + r.right) / 2.0F;
  const float top = r.top - 1.0F;  // the triangle's rows count from the header's top
  painter.AddTriangleFilled(at(m - 2.5F, top + 5.0F), at(m + 2.5F, top + 5.0F), at(m, top + 8.5F),
                            widgets::packed(widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238))));
  widgets::tooltip(response, i18n::tr("Versions of this track"));
  // Derived from the button's own id, so each track has its own versions popup.
  const ImGuiID menu = davud_kit::ui::derive(id, "menu");
  if (response.clicked) {
    davud_kit::imgui::open_popup(menu);
    ImGui::SetNextWindowPos(at(r.left, r.bottom));
  }
  if (davud_kit::imgui::begin_popup(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
    clipset_menu(host, track);
    ImGui::EndPopup();
  }
}

}  // namespace

// Builds the menu as data: three commands, then one row for each clipset. With two clipsets there
// are five rows, and row 3 carries index 0. clipset_menu treats the first three rows as commands,
// so a command added here has to be counted there as well.
std::vector<VersionMenuRow> version_menu_rows(const davud_model::track::Track& track) {
  const Json id{{"track", track.id.value}};
  std::vector<VersionMenuRow> rows{{"New...", "track.clipset_new", id},
                                   {"Duplicate...", "track.clipset_duplicate", id},
                                   {"Delete Unused...", "track.clipset_delete_unused", id}};
  for (std::size_t i = 0; i < track.clipsets.size(); ++i) {
    rows.push_back({track.clipsets[i].name, "track.clipset_select",
                    Json{{"track", track.id.value}, {"index", static_cast<std::uint64_t>(i)}},
                    i == track.active_clipset});
  }
  return rows;
}

void clipset_menu(const Host& host, const davud_model::track::Track& track) {
  // The rows are built before the loop, so their number and order stay fixed even if the chosen
  // command changes the track's clipsets.
  const auto rows = version_menu_rows(track);
  widgets::Kit& kit = docking::kit_context(host.core());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    // The commands' labels are translated; the versions' names are the user's own.
    const std::string label = i < 3 ? std::string(i18n::tr(row.label)) : row.label;
    if (i == 3) ImGui::Separator();
    // Two versions may carry the same name; the row index keeps their ImGui ids apart.
    ImGui::PushID(static_cast<int>(i));
    const bool chosen = i < 3 ? ImGui::MenuItem(label.c_str()) : ImGui::Selectable(label.c_str(), row.checked);
    // ImGui reports the rectangle of the last item, so it must be read before another item is
    // added.
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, label, {lo.x, lo.y, hi.x, hi.y}, {},
                      row.checked);
    ImGui::PopID();
    if (chosen) {
      (void)host.core().run(row.command, row.params);
      ImGui::CloseCurrentPopup();
    }
  }
}

// Places the parts of the header from its top left corner and leaves out those that do not fit.
// The height thresholds are 37, 58 and 76: an audio header 60 high gets keys and the view selector
// but no input or automation. Parts left out stay empty, so a user of the layout must check them
// first.
HeaderLayout header_layout(const Rect& header, davud_model::track::TrackKind kind, std::size_t depth, bool io_column) {
  using davud_model::track::TrackKind;
  const float x0 = header.left;
  const float y0 = header.top;
  const float h = header.height();
  const auto rect = [&](float l, float t, float r, float b) { return Rect{x0 + l, y0 + t, x0 + r, y0 + b}; };
  HeaderLayout out;
  out.strip = rect(0, 0, 14, h);
  out.options = rect(2, 2, 12, 12);
  // Each folder level moves the left edge by 10: depth 2 starts at 36 and leaves 77 pixels, depth
  // 6 starts at 76 and leaves 37.
  out.plate = rect(16.0F + 10.0F * static_cast<float>(std::min<std::size_t>(depth, 6)), 1.5F, 113, 16.5F);
  if (kind != TrackKind::Video) out.versions = rect(114, 1, 125, 15.5F);
  const bool master = kind == TrackKind::Master;
  if (h >= 37.0F && !master) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (!key_shown(kind, i)) continue;
      // Keys are 25 wide and 26.5 apart, starting at 17, 43.5, 70 and 96.5. The place depends on
      // the index, so a hidden key leaves a gap and the others stay put.
      const float left = 17.0F + 26.5F * static_cast<float>(i);
      out.keys[i] = rect(left, 20, left + 25.0F, 36);
    }
  }
  // A master track has no keys, so its selectors move up one row and appear at smaller heights.
  if (master) {
    if (h >= 37.0F) out.view = rect(17, 20, 122, 37);
    if (h >= 58.0F) out.automation = rect(17, 39, 122, 56);
  } else {
    if (h >= 58.0F) out.view = rect(17, 39, 122, 56);
    if (h >= 76.0F) {
      // The input shares its row with automation on audio tracks while the separate column is
      // hidden; otherwise automation takes the full width.
      if (kind == TrackKind::Audio && !io_column) {
        out.input = rect(17, 57, 69, 74);
        out.automation = rect(71, 57, 122, 74);
      } else {
        out.automation = rect(17, 57, 122, 74);
      }
    }
  }
  out.meter = rect(128, 0, 136, h);
  out.edge = height_edge_rect(header);
  return out;
}

// With numbering on, the track at index 0 reads as 1, two spaces and its name. A track without an
// index shows the plain name.
std::string plate_label(const davud_model::session::Session& session, const davud_model::track::Track& track) {
  if (!session.edit.flag("edit_view.track_number")) return track.name;
  const auto index = session.track_index(track.id);
  if (!index) return track.name;
  return std::to_string(*index + 1) + "  " + track.name;
}

// The 3 pixels are a margin of 1.5 on each side, the same offset name_plate uses for cut text. A
// plate 77 wide holds text up to 74.
bool plate_text_cut(float text_width, const Rect& plate) noexcept { return text_width > plate.width() - 3.0F; }

theme::TrackColour header_colour(const davud_model::track::Track& track) {
  const theme::TrackColour plain{track.color[0], track.color[1], track.color[2]};
  return theme::is_vivid() ? theme::vivid(plain) : plain;
}

// Runs the controls from the bottom up. The order matters: the whole header is sensed first as an
// overlapped area, so the strip, buttons and plate that follow can take the mouse from it.
void track_header(const Host& host, const davud_model::track::Track& track, const Rect& rect, bool selected,
                  theme::Colour background) {
  widgets::Kit& kit = docking::kit_context(host.core());
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto& session = host.core().engine.session();
  const HeaderLayout layout = header_layout(rect, track.kind, tracks::folder_depth(session, track),
                                            io_column_shown(session.edit));
  // 1. The whole header selects on a click; everything later lies above it.
  const auto whole = widgets::sense(kit, as_kit(rect), davud_kit::ui::derive(widgets::region_id(), "hdr", track.id.value),
                                    davud_kit::ui::Sense::clicks().overlapped());
  if (whole.clicked && !whole.double_clicked) click_select(host, track.id);
  if (whole.secondary_clicked) open_menu(track);
  colour_strip(host, kit, track, layout, selected);
  resize_edge(host.core().engine, track.id, rect);
  options_button(host, kit, painter, track, layout);
  name_plate(host, kit, painter, track, layout, selected, background);
  versions_button(host, kit, painter, track, layout, background);
  header_keys(host, track, layout);
  header_selectors(host, track, layout);
  header_meter(host, track, rect);
  // The menu comes last, after the header, strip, options button and plate have had their chance
  // to open it in this frame.
  track_menu(host, track);
}

// Draws one row's header area from the key bar to the edge of the timeline. The backgrounds go in
// before track_header, because shapes added later to a draw list cover earlier ones.
void row_header(const Host& host, ImDrawList& painter, const davud_model::track::Track& track, const Rect& row,
                const Rect& timeline, const std::vector<layout::HeaderColumn>& columns) {
  const auto& session = host.core().engine.session();
  const auto& picked = session.edit.selected_tracks;
  const bool selected = std::find(picked.begin(), picked.end(), track.id) != picked.end();
  const theme::TrackBackgrounds grounds =
      theme::track_backgrounds({track.color[0], track.color[1], track.color[2]}, selected, host.core().state.track_tint);
  const float x0 = row.left;
  // Extra columns start after the fixed part and follow one another: widths of 60 and 40 put the
  // second column 60 pixels after the first.
  float x = x0 + layout::kHeaderBaseWidth;
  for (const auto& column : columns) {
    header_column(host, track, column.key, Rect{x, row.top, x + column.width, row.bottom});
    x += column.width;
  }
  const Rect header{x0 + kKeyBarWidth, row.top, x0 + kKeyBarWidth + kHeaderWidth, row.bottom};
  painter.AddRectFilled(at(header.left, header.top), at(header.right, header.bottom), grounds.header);
  // The 14 pixels must match the strip in header_layout, or the painted strip and the area that
  // takes its clicks drift apart.
  painter.AddRectFilled(at(header.left, header.top), at(header.left + 14.0F, header.bottom),
                        widgets::packed(from_track(header_colour(track))));
  const ImU32 separator = widgets::packed(widgets::themed(widgets::opaque(100, 103, 109), widgets::opaque(9, 10, 12)));
  // The half pixel puts a line one pixel wide on the middle of a pixel row, which keeps it sharp.
  painter.AddLine(at(x0, row.bottom + 0.5F), at(timeline.right, row.bottom + 0.5F), separator);
  key_bar(host, track, Rect{x0, row.top, x0 + kKeyBarWidth, row.bottom});
  painter.AddLine(at(x0 + 28.0F, row.top + 0.5F), at(x0 + layout::kHeaderBaseWidth, row.top + 0.5F),
                  widgets::packed(widgets::themed({150, 150, 150, 150}, {26, 28, 32, 26})));
  track_header(host, track, header, selected, grounds.header);
  // Drawn after the header so that the line to the timeline stays visible over it.
  painter.AddLine(at(timeline.left - 0.5F, row.top), at(timeline.left - 0.5F, row.bottom), separator);
}

// Darkens the whole row, header and timeline, with black at 140 of 255, about 55 percent. It
// covers what is already in the draw list, so it has to run after the row's contents are drawn.
void inactive_shade(ImDrawList& painter, const davud_model::track::Track& track, const Rect& row,
                    const Rect& timeline) {
  if (!track.inactive) return;
  painter.AddRectFilled(ImVec2(row.left, row.top), ImVec2(timeline.right, row.bottom), IM_COL32(0, 0, 0, 140));
}

}  // namespace davud_ui::edit_window::header
