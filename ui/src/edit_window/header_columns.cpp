/*
 * Draws one column cell of a track header in the edit window and handles the mouse and typing in
 * it. header_column paints the ground, then picks the content by column name: routing keys with
 * volume and pan readouts, the note field, the instrument slot, or a set of insert or send slots.
 * The cell's height decides what appears, through io_parts and slot_layout, so a short row drops
 * parts instead of squeezing them. Edits leave as engine commands or through the mix window's
 * functions, and the next call reads the track again.
 */
#include "davud/ui/edit_window/header_columns.h"

#include "davud/ui/edit_window/track_header.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/popups.h"
#include "davud/kit/ui/ids.h"
#include "davud/model/track.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/note_menu.h"
#include "davud/ui/edit_window/quick_mix.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/pan.h"
#include "davud/ui/mix_window/readouts.h"
#include "davud/ui/mix_window/routing.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/mix_window/slots.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/levels.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::header {

namespace {

using davud_model::track::Track;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// One ink for both themes, because the readout box under it is filled near black in both.
constexpr widgets::Rgba kReadoutInk = widgets::opaque(232, 236, 248);

ImVec2 at(float x, float y) { return ImVec2(x, y); }

widgets::Rgba column_ground() { return widgets::themed(widgets::opaque(212, 214, 218), widgets::opaque(15, 16, 20)); }
widgets::Rgba placeholder() { return widgets::themed(widgets::opaque(198, 200, 205), widgets::opaque(22, 24, 29)); }
widgets::Rgba key_ink() { return widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238)); }
// The two face colours handed to raised_key. They differ in the light theme (195 against 171 in
// red) and are equal in the dark one.
std::pair<widgets::Rgba, widgets::Rgba> key_pair() {
  return {widgets::themed(widgets::opaque(195, 196, 198), widgets::opaque(42, 45, 54)),
          widgets::themed(widgets::opaque(171, 173, 176), widgets::opaque(42, 45, 54))};
}

void fill(ImDrawList& painter, const layout::Rect& r, widgets::Rgba colour, float radius = 0.0F) {
  painter.AddRectFilled(at(r.left, r.top), at(r.right, r.bottom), widgets::packed(colour), radius);
}

// Text centred in a rectangle, clipped to it.
void centred_text(ImDrawList& painter, const layout::Rect& clip, float cx, float cy, widgets::Rgba ink,
                  std::string_view text) {
  // The last argument intersects this clip with the one already set, so a long name can't spill
  // past its key or out of a cell that is itself partly cut off.
  painter.PushClipRect(at(clip.left, clip.top), at(clip.right, clip.bottom), true);
  widgets::draw_text(painter, widgets::Family::Bold, 10.0F, cx, cy, widgets::Anchor::Center, ink, text);
  painter.PopClipRect();
}

// The child area a column cell lays its widgets out in.
template <class Body>
void column_ui(std::string_view column, Body&& body) {
  // Two ids are pushed so that equal ImGui labels in two columns stay apart. The column name goes
  // in as begin and end pointers because a string_view need not end in a null. An early return
  // inside body leaves only the lambda, so both pops still run.
  ImGui::PushID("edit_column");
  ImGui::PushID(column.data(), column.data() + column.size());
  body();
  ImGui::PopID();
  ImGui::PopID();
}

// A header readout: a drag changes its value (the quick mix), and a
// double-click types it. While the typed field is open it takes the keys
// ("-6" is no zoom and no marker, Return no Play) and Return sets the value.
void typed_readout(const Host& host, widgets::Kit& kit, const Track& track, const layout::Rect& row,
                   const layout::Rect& box, bool pan, float shown) {
  // The id carries the track and which of the two values it is, so a track's volume and pan fields
  // open separately.
  const auto field_id = davud_kit::ui::derive(widgets::region_id(), pan ? "pan-typed" : "volume-typed", track.id.value);
  mix_window::sends::Readout readout;
  readout.label = track.name + (pan ? " pan" : " volume");
  if (pan) {
    // Pan is typed in whole hundredths: a shown pan of -0.25 opens the field with "-25".
    readout.editing = std::to_string(static_cast<int>(std::lround(shown * 100.0F)));
    readout.parser = mix_window::sends::parse_pan;
    readout.refusal = mix_window::sends::kPanRefusal;
  } else {
    readout.editing = column_volume_text(shown);
    readout.parser = mix_window::sends::parse_db;
  }
  const widgets::Rect field{row.left + 4.0F, row.top + 1.0F, row.right - 4.0F, row.bottom - 1.0F};
  bool open = false;
  // With the field already open the readout key isn't submitted, so a drag can't move the value
  // under the text being typed. On the frame of the double-click both run: first the key, then the
  // field with open set to true.
  if (!mix_window::sends::readout_field_open(kit, field_id)) {
    const std::string text = pan ? widgets::pan_text(shown) : column_volume_text(shown);
    quick_mix::readout_key(host, track.id, track.name, row, box, pan, text);
    // The readout key was the last item: its double-click opens the field.
    open = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (!open) return;
  }
  // Black hides the value that io_column has already painted in this row, so this function has to
  // run after that painting.
  fill(*ImGui::GetWindowDrawList(), {field.left, field.top, field.right, field.bottom}, widgets::black, 2.0F);
  const auto typed = mix_window::sends::readout_field(kit, field, field_id, readout, open);
  if (!typed.value) return;
  // Ending the merge run first keeps the typed value from being merged into edits made just before
  // it.
  host.core().engine.end_merge();
  if (pan) {
    mix_window::set_track_pan(host.mix, track.id, *typed.value);
  } else {
    (void)host.core().engine.execute("mix.volume", {{"track", track.id.value}, {"db", *typed.value}});
  }
}

// Places its parts at fixed offsets from the top: input key at 4 to 19, output key at 21 to 38,
// readout box at 45 to 75. The height limits in io_parts match these, so moving a part here means
// changing its limit there.
void io_column(const Host& host, widgets::Kit& kit, ImDrawList& painter, const Track& track, const layout::Rect& rect) {
  const IoParts parts = io_parts(rect.height());
  const auto& session = host.core().engine.session();
  const auto region = widgets::region_id();
  if (parts.input) {
    const layout::Rect box{rect.left + 7.0F, rect.top + 4.0F, rect.right - 7.0F, rect.top + 19.0F};
    const auto response = header_selector(kit, box, davud_kit::ui::derive(region, "in", track.id.value),
                                          mix_window::routing::input_name(session, track), key_ink(), true,
                                          "Input for " + track.name);
    widgets::tooltip(response, i18n::tr("Input"));
    mix_window::routing::route_popup(host.mix, kit, response, track.id, true);
  }
  if (parts.output) {
    const layout::Rect box{rect.left + 7.0F, rect.top + 21.0F, rect.right - 7.0F, rect.top + 38.0F};
    const auto id = davud_kit::ui::derive(region, "out", track.id.value);
    // Takes the same steps as header_selector but draws no arrow, so the name is centred over the
    // whole key, and it is announced as a Button instead of a ComboBox.
    const auto response = widgets::sense(kit, as_kit(box), id, davud_kit::ui::Sense::clicks());
    const auto [a, b] = key_pair();
    (void)widgets::raised_key(painter, as_kit(box), a, b, response.hovered);
    const std::string name = mix_window::routing::route_name(session, track.mixer.output);
    centred_text(painter, {box.left + 1.0F, box.top + 1.0F, box.right - 1.0F, box.bottom - 1.0F},
                 (box.left + box.right) / 2.0F, (box.top + box.bottom) / 2.0F, key_ink(), name);
    widgets::announce(kit, id, davud_kit::ui::Role::Button, "Output for " + track.name, as_kit(box), name);
    widgets::tooltip(response, i18n::tr("Output"));
    mix_window::routing::route_popup(host.mix, kit, response, track.id, false);
  }
  if (!parts.readouts) return;
  const layout::Rect box{rect.left + 8.0F, rect.top + 45.0F, rect.right - 8.0F, rect.top + 75.0F};
  fill(painter, box, widgets::opaque(15, 15, 15), 2.0F);
  fill(painter, {box.left + 1.5F, box.top + 1.5F, box.right - 1.5F, box.bottom - 1.5F}, widgets::black, 2.0F);
  // The volume is asked of the touch pass instead of being read from the mixer, and the same
  // figure feeds both the painted text and the typed field.
  const float volume = host.passes().touch.shown_volume(host.core().engine, host.passes().hands, track);
  const std::string volume_text = column_volume_text(volume);
  // A track with an empty pan shows "-" and, further down, gets no pan readout to drag or type in.
  const std::string pan_text =
      track.mixer.pan.empty() ? std::string("-") : widgets::pan_text(mix_window::shown_track_pan(host.mix, track));
  const float row1 = rect.top + 52.5F;
  const float row2 = rect.top + 67.0F;
  // Puts the label at the left and ends the value 14.5 px inside the right edge. Only a pan of "0"
  // becomes centre marks; a volume of zero reads "0.0" and is drawn as plain text.
  const auto row = [&](float y, std::string_view label, std::string_view value) {
    widgets::draw_text(painter, widgets::Family::Bold, 10.0F, rect.left + 15.0F, y, widgets::Anchor::LeftCenter,
                       kReadoutInk, label);
    if (value == "0" && label == i18n::tr("pan")) {
      centre_marks(painter, rect.right - 14.5F, y, kReadoutInk);
      return;
    }
    const float w = widgets::text_size(widgets::Family::Bold, 10.0F, value).first;
    widgets::draw_text(painter, widgets::Family::Bold, 10.0F, rect.right - 14.5F - w, y, widgets::Anchor::LeftCenter,
                       kReadoutInk, value);
  };
  row(row1, i18n::tr("vol"), volume_text);
  row(row2, i18n::tr("pan"), pan_text);
  painter.AddLine(at(rect.left + 15.0F, rect.top + 59.5F), at(rect.right - 14.0F, rect.top + 59.5F),
                  widgets::packed(widgets::opaque(35, 35, 35)));
  // The divider at 59.5 also splits the box into two mouse areas, 45 to 59.5 for volume and 59.5
  // to 75 for pan, which meet without overlapping.
  const layout::Rect volume_row{box.left, box.top, box.right, rect.top + 59.5F};
  typed_readout(host, kit, track, volume_row, box, false, volume);
  if (!track.mixer.pan.empty()) {
    const layout::Rect pan_row{box.left, rect.top + 59.5F, box.right, box.bottom};
    typed_readout(host, kit, track, pan_row, box, true, mix_window::shown_track_pan(host.mix, track));
  }
}

void note_column(AppCore& core, widgets::Kit& kit, ImDrawList& painter, const Track& track, const layout::Rect& rect) {
  const layout::Rect inner{rect.left + 7.0F, rect.top + 4.0F, rect.right - 7.0F, rect.bottom - 4.0F};
  // A cell 8 px high or less leaves no room inside the margins. ImGui also gives a zero or
  // negative field size a meaning of its own, so such a size must not reach the field.
  if (!inner.has_area()) return;
  const float size = track.note_size.value_or(10.5F);
  const widgets::Rgba ink =
      track.note_color ? widgets::opaque((*track.note_color)[0], (*track.note_color)[1], (*track.note_color)[2])
                       : key_ink();
  // A fresh copy on each call. The field writes keystrokes here, and the track's own text changes
  // only through a command.
  std::string text = track.comments;
  // Both ids must be in place before GetID and the field, so that field_id equals the id the field
  // gets. They also keep the notes of different tracks apart.
  ImGui::PushID("edit_note");
  ImGui::PushID(static_cast<int>(track.id.value));
  ImGui::SetCursorScreenPos(at(inner.left, inner.top));
  ImGui::PushFont(widgets::font_of(widgets::Family::Proportional), size);
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(ink));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  // A field being typed in keeps its own copy: when the session's note changed
  // under it (an undo), the field takes the session's text.
  const ImGuiID field_id = ImGui::GetID("track_note_section");
  const auto seen_key = davud_kit::ui::derive(field_id, "seen");
  const auto seen = kit.memory().get<std::string>(seen_key);
  // seen is the text the last call ended with, keystrokes included. After an accepted edit the
  // session holds the same text and nothing is reloaded; after an undo or a refused edit the two
  // differ and the field drops its own copy. This has to happen before the field is drawn.
  if (seen && *seen != text) davud_kit::imgui::reload_text_field(field_id);
  const bool changed =
      ImGui::InputTextMultiline("track_note_section", &text, ImVec2(inner.width(), inner.height()));
  // ImGui answers these questions for the last item only, so the id and the hover are read before
  // anything else is submitted.
  const ImGuiID field = ImGui::GetItemID();
  const bool secondary = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
  ImGui::PopID();
  ImGui::PopID();
  // The menu comes after the pops, so the note's font, ink and clear background don't carry over
  // into it.
  const ImGuiID menu = davud_kit::ui::derive(field, "note_menu");
  if (secondary) davud_kit::imgui::open_popup(menu);
  if (davud_kit::imgui::begin_popup(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
    note_menu(core, track);
    ImGui::EndPopup();
  }
  // Stored after the field has run. Storing the text from before would make the next call take the
  // user's own typing for a change from outside.
  kit.memory().insert(seen_key, text);
  widgets::announce(kit, field, davud_kit::ui::Role::TextField, "Note for " + track.name, as_kit(inner), text);
  // The hint shows only while the note is empty and the field isn't active, so it never lies under
  // the caret.
  if (text.empty() && davud_kit::imgui::active_id() != field) {
    widgets::draw_text(painter, widgets::Family::Proportional, size, inner.left, inner.top, widgets::Anchor::LeftTop,
                       widgets::themed({37, 39, 42, 140}, {76, 79, 87, 140}), i18n::tr("Note"));
  }
  // The merge key holds the track id, so typing in the notes of two tracks doesn't run together
  // into one step.
  if (changed) {
    // A run of keystrokes is one undo step; a refused text changes nothing.
    (void)core.engine.execute_merged("track.comments", Json{{"track", track.id.value}, {"comments", text}},
                                     "notes:" + std::to_string(track.id.value));
    core.repaint_wanted = true;
  }
}

}  // namespace

// Each limit is the part's bottom edge in io_column plus 1 px: 19, 38 and 75 become 20, 39 and 76.
// A height of 50 gives both keys and no readouts.
IoParts io_parts(float height) noexcept { return {height >= 20.0F, height >= 39.0F, height >= 76.0F}; }

// Counts rows 15 px tall at an 18 px pitch. The first needs a height of 16, and each further one
// 18 more: 33 gives 1, 34 gives 2, 52 gives 3. The negated test also sends NaN to 0, before the
// cast to int.
int slot_rows(float height) noexcept {
  if (!(height >= 16.0F)) return 0;
  return static_cast<int>(std::floor((height - 16.0F) / 18.0F)) + 1;
}

// With three rows or more, slots are stacked at full width, at most five, and those that don't fit
// are left out: a height of 52 shows the first three. With one or two rows all five appear side by
// side as keys 10 px wide, and a second row is filled with placeholders. Slot numbers start at 0
// for a name ending in "ae" and at 5 otherwise.
SlotLayout slot_layout(std::string_view column, const layout::Rect& cell) {
  SlotLayout out;
  const int rows = slot_rows(cell.height());
  const std::size_t first = column.ends_with("ae") ? 0 : 5;
  if (rows >= 3) {
    for (int i = 0; i < std::min(rows, 5); ++i) {
      const float f = static_cast<float>(i);
      out.slots.push_back({first + static_cast<std::size_t>(i),
                           {cell.left + 4.0F, cell.top + 1.0F + 18.0F * f, cell.right - 4.0F, cell.top + 16.0F + 18.0F * f}});
    }
    return out;
  }
  if (rows == 0) return out;
  for (int i = 0; i < 5; ++i) {
    const float f = static_cast<float>(i);
    out.slots.push_back({first + static_cast<std::size_t>(i),
                         {cell.left + 4.0F + 14.0F * f, cell.top + 1.0F, cell.left + 14.0F + 14.0F * f, cell.top + 16.0F}});
    if (rows == 2) {
      out.placeholders.push_back(
          {cell.left + 4.0F + 14.0F * f, cell.top + 19.0F, cell.left + 14.0F + 14.0F * f, cell.top + 34.0F});
    }
  }
  return out;
}

// Anything at or below -143.9, and NaN through the negated test, reads "-inf". Other values get
// one decimal, so -6 becomes "-6.0".
std::string column_volume_text(float db) {
  if (!(db > -143.9F)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(db));
  return text;
}

// Draws a key with a name on it and returns its response; opening a popup is left to the caller.
// The mouse is sensed before painting, so the face shows this frame's hover.
davud_kit::ui::Response header_selector(davud_kit::ui::Context& kit, const layout::Rect& rect, davud_kit::ui::Id id,
                                        std::string_view text, widgets::Rgba text_colour, bool with_arrow,
                                        std::string_view label) {
  const auto response = widgets::sense(kit, as_kit(rect), id, davud_kit::ui::Sense::clicks());
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto [a, b] = key_pair();
  (void)widgets::raised_key(painter, as_kit(rect), a, b, response.hovered);
  if (with_arrow) {
    // The clip stops 8 px short of the right edge, where the arrow begins, and the text is centred
    // in the narrower space, so a long name never runs under the arrow.
    centred_text(painter, {rect.left + 1.0F, rect.top + 1.0F, rect.right - 8.0F, rect.bottom - 1.0F},
                 (rect.left + rect.right - 7.0F) / 2.0F, (rect.top + rect.bottom) / 2.0F, text_colour, text);
    painter.AddTriangleFilled(at(rect.right - 8.0F, rect.top + 4.0F), at(rect.right - 3.0F, rect.top + 4.0F),
                              at(rect.right - 5.5F, rect.top + 7.5F), widgets::packed(key_ink()));
  } else {
    centred_text(painter, {rect.left + 1.0F, rect.top + 1.0F, rect.right - 1.0F, rect.bottom - 1.0F},
                 (rect.left + rect.right) / 2.0F, (rect.top + rect.bottom) / 2.0F, text_colour, text);
  }
  widgets::announce(kit, id, davud_kit::ui::Role::ComboBox, label, as_kit(rect), text);
  return response;
}

// Draws a "0" between two triangles that point at it, built from right to left. x is the right
// edge of the whole mark; the digit ends 6.5 px before it, and its measured width places the left
// triangle.
void centre_marks(ImDrawList& painter, float x, float y, widgets::Rgba colour) {
  const ImU32 c = widgets::packed(colour);
  painter.AddTriangleFilled(at(x - 3.5F, y), at(x, y - 3.0F), at(x, y + 3.0F), c);
  const float w = widgets::text_size(widgets::Family::Bold, 10.0F, "0").first;
  const float left = x - 6.5F - w;
  widgets::draw_text(painter, widgets::Family::Bold, 10.0F, left, y, widgets::Anchor::LeftCenter, colour, "0");
  painter.AddTriangleFilled(at(left - 3.0F, y), at(left - 6.5F, y - 3.0F), at(left - 6.5F, y + 3.0F), c);
}

// Call it inside the ImGui window that shows the header, since it paints into the current window's
// draw list. The ground goes first because everything else is painted over it.
void header_column(const Host& host, const davud_model::track::Track& track, std::string_view column,
                   const layout::Rect& rect) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  fill(painter, rect, column_ground());
  // Video tracks get the bare ground in every column.
  if (track.kind == TrackKind::Video) return;
  widgets::Kit& kit = docking::kit_context(host.core());
  column_ui(column, [&] {
    if (column == "io") {
      io_column(host, kit, painter, track, rect);
    } else if (column == "comments") {
      note_column(host.core(), kit, painter, track, rect);
    } else if (column == "instruments") {
      // Only instrument tracks have this slot, and it needs the 16 px of one slot row.
      if (track.kind != TrackKind::Instrument || slot_rows(rect.height()) == 0) return;
      // The console's own slot, so a click picks, opens or changes the instrument as there.
      const layout::Rect box{rect.left + 4.0F, rect.top + 1.0F, rect.right - 4.0F, rect.top + 16.0F};
      mix_window::slots::instrument_slot(host.mix, kit, track.id, as_kit(box), "column");
    } else {
      // The console's insert and send slots: the same names, picker, windows and menus as on a strip.
      const SlotLayout places = slot_layout(column, rect);
      // The name is read twice: its start chooses inserts or sends here, and its end chose the
      // first slot number in slot_layout. Any name not handled above lands in this branch and is
      // treated as sends unless it starts with "inserts".
      const bool inserts = column.starts_with("inserts");
      for (const auto& place : places.slots) {
        if (inserts) {
          mix_window::slots::insert_slot(host.mix, kit, track.id, place.index, as_kit(place.rect));
        } else {
          mix_window::sends::send_slot(host.mix, kit, track, place.index, as_kit(place.rect));
        }
      }
      for (const auto& r : places.placeholders) fill(painter, r, placeholder(), 2.0F);
    }
  });
}

}  // namespace davud_ui::edit_window::header
