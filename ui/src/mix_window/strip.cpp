/*
 * Draws one channel strip of the mix window and, for strips scrolled out of view, keeps its room
 * and its meters going without drawing. A rack query is turned into an ordered plan of sections,
 * the plan is placed into tops and heights, and the strip then walks both in step and picks the
 * drawing code by each item's key. Below the rack come the draggable divider and the fader zone,
 * whose sections each hand the next one its top. Drawn and undrawn strips use the same plan and
 * placement, so both report the same rack measures.
 */
#include "davud/ui/mix_window/strip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/windows.h"
#include "davud/model/console.h"
#include "davud/ui/mix_window/kestra.h"
#include "davud/ui/mix_window/looks.h"
#include "davud/ui/console/vu_meter.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/console_menus.h"
#include "davud/ui/mix_window/eq_section.h"
#include "davud/ui/mix_window/faders.h"
#include "davud/ui/mix_window/foot.h"
#include "davud/ui/mix_window/io.h"
#include "davud/ui/mix_window/pan.h"
#include "davud/ui/mix_window/routing.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/mix_window/slots.h"
#include "davud/ui/mix_window/toggles.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::mix_window {

namespace {

using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;
using Column = RackItem::Column;
namespace ui = davud_kit::ui;

// Pairs an untranslated caption with a shorter one. The match is exact, so a caption reworded at
// its call site must be reworded here too or it loses its short form.
struct ShortForm {
  std::string_view title;
  std::string_view short_form;
};
constexpr std::array<ShortForm, 6> kShortForms{{
    {"SENDS", "SND"},
    {"MODULES", "MOD"},
    {"ROUTING", "I/O"},
    {"SENDS 6-10", "SND 6+"},
    {"INSTRUMENT", "INST"},
    {"MODULES 6-10", "MOD 6+"},
}};

// One block of five slots. The key is both the view name that shows the block and the key of its
// rack item; first is the zero-based slot of its top row, so row 2 of a block starting at 5 is
// slot 7.
struct SlotSection {
  std::string_view key;
  std::string_view caption;
  std::size_t first;
  bool sends;
};
constexpr std::array<SlotSection, 4> kSlotSections{{
    {"inserts_ae", "MODULES", 0, false},
    {"inserts_fj", "MODULES 6-10", 5, false},
    {"sends_ae", "SENDS", 0, true},
    {"sends_fj", "SENDS 6-10", 5, true},
}};
// Five rows at a pitch of 17 below a 15 point caption end at 100, so the box of 101 just holds
// them. Changing the pitch or the row count means changing this height too.
constexpr float kSlotBox = 101.0F;
constexpr float kSlotPitch = 17.0F;

bool shows(const RackQuery& query, std::string_view key) {
  return query.all || std::find(query.views.begin(), query.views.end(), key) != query.views.end();
}

bool records_kind(TrackKind kind) {
  return kind == TrackKind::Audio || kind == TrackKind::Midi || kind == TrackKind::Instrument;
}

ImU32 packed(widgets::Rgba c) { return widgets::packed(c); }

// 0.93 c + 17.85 at the top to 0.82 c at the bottom, per channel.
std::pair<widgets::Rgba, widgets::Rgba> strip_shades() {
  // On the dark theme the first channel is 24: the top becomes 0.93 * 24 + 17.85 = 40.17, stored
  // as 40, and the bottom 0.82 * 24 = 19.68, stored as 20. On the light theme 198 gives 202 and
  // 162.
  const float base[3] = {theme::is_light() ? 198.0F : 24.0F, theme::is_light() ? 200.0F : 26.0F,
                         theme::is_light() ? 204.0F : 31.0F};
  // Rounds before clamping, so the cast to a byte gets a whole number from 0 to 255.
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0F, 255.0F)); };
  widgets::Rgba top{byte(0.93F * base[0] + 17.85F), byte(0.93F * base[1] + 17.85F), byte(0.93F * base[2] + 17.85F),
                    255};
  widgets::Rgba bottom{byte(0.82F * base[0]), byte(0.82F * base[1]), byte(0.82F * base[2]), 255};
  return {top, bottom};
}

widgets::Rgba track_tint(const davud_model::track::Track& track) {
  theme::TrackColour c{track.color[0], track.color[1], track.color[2]};
  if (theme::is_vivid()) c = theme::vivid(c);
  return {c.r, c.g, c.b, 255};
}

// The desk is a setting of the master track, so each strip has to look it up there rather than on
// its own track. A session without a master is drawn as Kestra.
Desk desk_of(const davud_model::session::Session& session) {
  for (const auto& track : session.tracks) {
    if (track.kind != TrackKind::Master) continue;
    switch (track.mixer.channel.desk) {
      case davud_model::console::Desk::Zenk6: return Desk::Zenk6;
      case davud_model::console::Desk::Coriel: return Desk::Coriel;
      case davud_model::console::Desk::Kestra: return Desk::Kestra;
    }
  }
  return Desk::Kestra;
}

// The rows of one module or send section: a MIDI or instrument track's
// first module row is its instrument.
void slot_section(const Host& host, widgets::Kit& kit, const StripCtx& strip, const SlotSection& section,
                  const widgets::Rect& box) {
  const auto& track = *strip.track;
  for (std::size_t row = 0; row < 5; ++row) {
    // Rows are 15 points high at a pitch of 17, leaving 2 between them. Row 4 runs from 83 to 98
    // below the box top.
    const widgets::Rect rect{box.left + 2.0F, box.top + 15.0F + kSlotPitch * static_cast<float>(row),
                             box.right - 2.0F, box.top + 30.0F + kSlotPitch * static_cast<float>(row)};
    if (section.sends) {
      sends::send_slot(host, kit, track, section.first + row, rect);
    } else {
      slots::module_slot(host, kit, track.id, section.first + row, rect);
    }
  }
}

// The strip's VU meters: one on a channel, left and right on a Kestra
// master. Their needles swing on the frames the meters already ask for while
// levels move or fall, so they ask for none of their own. With no painter
// (the strip is out of view) the needles only move.
void vu_section(const Host& host, widgets::Kit& kit, const StripCtx& strip, Desk desk, const widgets::Rect& box,
                ImDrawList* painter) {
  const bool master = strip.track->kind == TrackKind::Master;
  const MeterDisplay& meter = host.passes().meters.of(strip.id, master);
  if (!master) {
    // A channel has one needle for two sides, so it follows the louder one.
    const float level = std::max(meter.rms[0], meter.rms[1]);
    if (painter == nullptr) {
      (void)console::vu_needle_advance(kit, vu_needle_id(strip.id, 0), level);
    } else {
      (void)console::vu_meter(kit, *painter, box, vu_needle_id(strip.id, 0), level, "");
    }
  } else if (desk == Desk::Kestra) {
    // The two meters share the width with 6 points between them: a box 286 wide gives 140 each,
    // and the right one starts 146 from the left edge.
    const float each = (box.width() - 6.0F) / 2.0F;
    for (int side = 0; side < 2; ++side) {
      const float level = meter.rms[static_cast<std::size_t>(side)];
      if (painter == nullptr) {
        (void)console::vu_needle_advance(kit, vu_needle_id(strip.id, side), level);
        continue;
      }
      const float left = box.left + static_cast<float>(side) * (each + 6.0F);
      (void)console::vu_meter(kit, *painter, {left, box.top, left + each, box.bottom}, vu_needle_id(strip.id, side),
                              level, side == 0 ? "L" : "R");
    }
  } else if (painter == nullptr) {
    console::master_meters_advance(host, kit, desk, strip.id);
  } else {
    console::master_meters(host, kit, desk, strip.id, box);
  }
}

// The input trim: a drag value whose changes are one merged undo step per drag or typed entry.
void input_trim(AppCore& core, const StripCtx& strip, const widgets::Rect& box) {
  const auto& track = *strip.track;
  float trim = track.mixer.trim_db;
  ImGui::SetCursorScreenPos(ImVec2(box.left + 6.0F, box.top + 15.0F));
  // The widget label is the same on each strip, so the track's number is pushed to keep one
  // strip's drag from being taken for another's.
  ImGui::PushID("trim");
  ImGui::PushID(static_cast<int>(strip.id.value));
  ImGui::SetNextItemWidth(box.width() - 12.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0F, 1.0F));
  // AlwaysClamp holds typed values to the range of -24 to 24 dB as well; without it ImGui limits
  // only the drag.
  const bool changed = ImGui::DragFloat("##trim", &trim, 0.1F, -24.0F, 24.0F, "%.1f dB", ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopStyleVar();
  // Asked while the drag field is still the last item. It is true on the frame the field is let
  // go, whether or not the value changed.
  const bool done = ImGui::IsItemDeactivated();
  ImGui::PopID();
  ImGui::PopID();
  if (changed) {
    // JSON has no way to write infinity or NaN, so such a value is sent as null.
    const Json db = std::isfinite(trim) ? Json(trim) : Json(nullptr);
    (void)core.engine.execute_merged("mix.trim", Json{{"tracks", Json::array({strip.id.value})}, {"db", db}},
                                     "trim:" + std::to_string(strip.id.value));
  }
  // Comes after the command above, because the last change and the release can fall on the same
  // frame and that change belongs to the same undo step. The merge key carries the track, so trims
  // of two tracks do not share a key.
  if (done) core.engine.end_merge();
}

}  // namespace

// Gives the same answer as the check on a rack query, but for code that holds a strip context.
// Both views and all have to be filled in first.
bool StripCtx::shows(std::string_view key) const {
  return all || std::find(views.begin(), views.end(), key) != views.end();
}

// Built from the track and side alone, so a needle keeps its state when the strip moves between
// the drawn and the out of view path. A channel uses side 0; a Kestra master uses 0 and 1.
widgets::Id vu_needle_id(davud_model::TrackId track, int side) {
  return davud_kit::ui::derive(0, "strip-vu", track.value, side);
}

// A master takes the room of three strips: 294 points, or 192 when narrow. Both strip functions
// take their width from here, which keeps the row from shifting as strips go in and out of view.
float strip_width(davud_model::track::TrackKind kind, bool narrow) {
  const float w = narrow ? 64.0F : 98.0F;
  return kind == davud_model::track::TrackKind::Master ? 3.0F * w : w;
}

// Expects the untranslated title. One without an entry comes back as it is, so the caller can use
// the result either way.
std::string_view short_label(std::string_view title) {
  for (const auto& form : kShortForms) {
    if (form.title == title) return form.short_form;
  }
  return title;
}

// Decides which sections appear, in what order and how high, without touching ImGui, so a strip
// out of view can use it too. The order pushed here is the order down the strip, and each key must
// be one that the strip's drawing loop knows.
std::vector<RackItem> rack_plan(const RackQuery& query) {
  std::vector<RackItem> plan;
  const bool master = query.kind == TrackKind::Master;
  const bool narrow = query.narrow;
  if (shows(query, "vu")) {
    if (!master) {
      plan.push_back({"vu", 0.0F, narrow ? 34.0F : 46.0F, 5.0F});
    } else if (query.desk == Desk::Coriel) {
      plan.push_back({"vu", 0.0F, narrow ? 62.0F : 70.0F, 6.0F});
    } else {
      plan.push_back({"vu", 0.0F, narrow ? 62.0F : 86.0F, 6.0F});
    }
  }
  if (shows(query, "mic_preamps")) plan.push_back({"mic_preamps", 0.0F, 34.0F, 4.0F});
  if (shows(query, "instruments")) plan.push_back({"instruments", 0.0F, 34.0F, 4.0F});
  if (shows(query, "object")) plan.push_back({"object", 0.0F, 20.0F, 4.0F});
  // These four kinds get no channel section even when the view is on or everything is shown.
  const bool channel = shows(query, "channel") && query.kind != TrackKind::Midi && query.kind != TrackKind::Vca &&
                       query.kind != TrackKind::Folder && query.kind != TrackKind::Video;
  if (channel) {
    if (master && query.desk == Desk::Zenk6) {
      plan.push_back({"channel", 6.0F, 108.0F + 6.0F + 174.0F, 4.0F});
    } else if (master && query.desk == Desk::Coriel) {
      plan.push_back({"channel", 6.0F, 186.0F + 6.0F + 88.0F, 4.0F});
    } else if (master && !narrow) {
      // The low, wide layout of a Kestra master. The strip picks the matching wide controls by the
      // same test, master and not narrow, so the two conditions must change together.
      plan.push_back({"channel", 0.0F, 72.0F, 4.0F});
    } else {
      // The same 130 points that the strip gives the ordinary channel controls.
      plan.push_back({"channel", 0.0F, 130.0F, 4.0F});
    }
  }
  // The output stage follows the channel view: a master with that view hidden shows neither.
  if (master && channel) {
    if (query.desk == Desk::Zenk6) {
      plan.push_back({"output", 6.0F, 84.0F, 4.0F});
    } else if (query.desk == Desk::Coriel) {
      plan.push_back({"output", 6.0F, 70.0F, 4.0F});
    } else {
      plan.push_back({"output", 0.0F, 142.0F, 4.0F});
    }
  }
  // The master sets its modules and routing side by side when both show;
  // "MODULES 6-10" without "MODULES 1-5" joins the same column.
  const bool columns = master && shows(query, "io") &&
                       (query.all || shows(query, "inserts_ae") || shows(query, "inserts_fj"));
  for (const auto& section : kSlotSections) {
    // A master has no send sections, whatever views are on.
    if (!shows(query, section.key) || (master && section.sends)) continue;
    plan.push_back({std::string(section.key), 0.0F, kSlotBox, 4.0F, columns ? Column::Left : Column::Full});
  }
  // Pushed straight after the left column's sections, before any full-width item. Placement ends
  // the two columns at the first full-width item, so something full-width between them would split
  // the pair.
  if (columns) plan.push_back({"io", 0.0F, 52.0F, 4.0F, Column::Right});
  if (shows(query, "eq_curve")) plan.push_back({"eq_curve", 0.0F, 40.0F, 4.0F});
  // Without columns the routing goes below the EQ curve instead, and this test keeps it from
  // appearing twice.
  if (!columns && shows(query, "io")) plan.push_back({"io", 0.0F, 52.0F, 4.0F});
  return plan;
}

// Returns tops and heights index for index with the plan, plus the y where the rack ends; an empty
// plan ends at top. Stretch widens the spacing, not the boxes: at a stretch of 0.1 an item with an
// extent of 105 moves the next one down by 115.5 while its own height stays the same.
PlacedRack place_rack(const std::vector<RackItem>& plan, float top, float stretch) {
  PlacedRack placed;
  const float grow = 1.0F + stretch;
  float y = top;
  // The master's two columns: where they began, how far the module column
  // reached, and the routing band beside it.
  bool in_columns = false;
  float columns_top = 0.0F;
  float left = 0.0F;
  // The plan's size stands for no routing band yet, since no item has that index.
  std::size_t right = plan.size();
  // Ends the columns and sets y below the longer of the two. It overwrites the band's height, so
  // it may run only after that height has been pushed; the loop sees to this by calling it on a
  // later item or at the end.
  const auto close_columns = [&] {
    float below = left;
    if (right < plan.size()) {
      // The routing band matches the module column: its bottom less the gap, at least its own height.
      const float h = std::max(left - 4.0F - columns_top, plan[right].height);
      // If the modules reached 210 below the columns' top, the band is 206 high and both sides end
      // at 210. If they had reached only 40, a band of 52 would keep its height and the next item
      // would start at 56.
      placed.heights[right] = h;
      below = std::max(below, columns_top + h + 4.0F);
    }
    y = below;
    in_columns = false;
    right = plan.size();
  };
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const auto& item = plan[i];
    // The first item of either column opens both, at the y reached so far.
    if (item.column != RackItem::Column::Full && !in_columns) {
      in_columns = true;
      columns_top = y;
      left = y;
    }
    if (item.column == RackItem::Column::Left) {
      placed.tops.push_back(left + item.lead * grow);
      placed.heights.push_back(item.height);
      left += item.extent() * grow;
      continue;
    }
    if (item.column == RackItem::Column::Right) {
      right = i;
      // The band starts level with the column's top, without a lead. Its height is the plan's for
      // now and is settled when the columns close.
      placed.tops.push_back(columns_top);
      placed.heights.push_back(item.height);
      continue;
    }
    // Must come before y is read: until the columns close, y still holds their top, and a
    // full-width item would land over them.
    if (in_columns) close_columns();
    placed.tops.push_back(y + item.lead * grow);
    placed.heights.push_back(item.height);
    y += item.extent() * grow;
  }
  // A plan that ends inside the columns, as when the EQ curve is hidden, has no later item to
  // close them.
  if (in_columns) close_columns();
  placed.end = y;
  return placed;
}

void section_box(const widgets::Rect& box) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), IM_COL32(0, 0, 0, 118), 5.0F);
  // The half point inset puts the one point outline on pixel centres at normal scale, so it is not
  // smeared over two rows.
  painter.AddRect(ImVec2(box.left + 0.5F, box.top + 0.5F), ImVec2(box.right - 0.5F, box.bottom - 0.5F),
                  IM_COL32(0, 0, 0, 90), 5.0F);
  painter.AddLine(ImVec2(box.left + 5.0F, box.bottom + 0.5F), ImVec2(box.right - 5.0F, box.bottom + 0.5F),
                  IM_COL32(20, 20, 20, 20));
}

// Draws a caption and makes its band clickable. Callers pass the untranslated title, which serves
// the short form lookup, the ID and the announced name; only the drawn text is translated.
void section_label(widgets::Kit& kit, const widgets::Rect& box, std::string_view title, bool narrow) {
  namespace ui = davud_kit::ui;
  // The caption in the language shown; the short form is taken when the translated title does not fit.
  const std::string_view whole = i18n::tr(title);
  // Measured on the translated text, as its length differs by language. A box 90 wide takes up to
  // 82 points before the short form is used.
  const float width = widgets::text_size(widgets::Family::Bold, 10.0F, whole).first;
  const std::string_view shown = narrow || width > box.width() - 8.0F ? i18n::tr(short_label(title)) : whole;
  const auto ink = widgets::themed({56, 58, 64, 255}, {128, 134, 150, 255});
  widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Bold, 10.0F, box.center_x(), box.top + 7.0F,
                     widgets::Anchor::Center, ink, shown);
  // The box's corner goes into the ID as raw bits, so equal captions on different strips get
  // different IDs and positions less than a point apart are still told apart.
  std::uint32_t left_bits = 0;
  std::uint32_t top_bits = 0;
  std::memcpy(&left_bits, &box.left, sizeof left_bits);
  std::memcpy(&top_bits, &box.top, sizeof top_bits);
  const auto id = ui::derive(widgets::region_id(), "section", std::string(title), left_bits, top_bits);
  // Stops at 14 points because the rows and fields below start at 15 or 16, so the caption does
  // not take their clicks.
  const widgets::Rect band{box.left, box.top, box.right, box.top + 14.0F};
  const auto response = widgets::sense(kit, band, id, ui::Sense::clicks());
  widgets::announce(kit, id, ui::Role::Button, std::string(title) + " section", band);
  // One menu for every caption, drawn by the console after its strips, so
  // that hiding this caption's own section leaves it open.
  if (response.secondary_clicked) open_caption_menu();
}

// Works from top to bottom: frame, rack, divider, fader zone, then name and readout. It draws at
// absolute positions worked out from the cursor, and needs the shared rack measures from the
// caller. A track no longer in the session draws nothing and takes no room.
void strip(const Host& host, widgets::Kit& kit, davud_model::TrackId id, bool scroll_to, const Rack& rack, float top,
           float available_height) {
  // Held for the whole call: the commands it runs replace the session.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto& session = *held;
  // Points into the held session, as does the context that carries it to the sections, so neither
  // may outlive this call.
  const auto* track = session.track(id);
  if (track == nullptr) return;
  const bool narrow = host.core.state.narrow_mix;
  const float width = strip_width(track->kind, narrow);
  const float bottom = strip_bottom(top, available_height);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const widgets::Rect rect{origin.x, top, origin.x + width, bottom};
  // Claims the strip's whole room in the layout at once. The sections then move the cursor freely,
  // and the last line of the function puts it right again.
  ImGui::Dummy(ImVec2(width, bottom - top));
  if (scroll_to) davud_kit::imgui::scroll_current_window_to(rect);
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  // The frame: shading, colour bar and wash, the left edge.
  const auto [shade_top, shade_bottom] = strip_shades();
  widgets::vgradient(painter, rect, shade_top, shade_bottom);
  console::look_panel(kit, painter, desk_of(session), rect, id.value);
  const auto tint = track_tint(*track);
  // Multiplies each channel by k and adds a constant, then rounds and clamps. A channel of 100 in
  // the colour bar runs from 0.75 * 100 + 63.75 = 139 at the top to 85 at the bottom.
  auto scaled = [](widgets::Rgba c, float k, float add, std::uint8_t alpha) {
    auto byte = [&](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(std::round(k * static_cast<float>(v) + add), 0.0F, 255.0F));
    };
    return widgets::Rgba{byte(c.r), byte(c.g), byte(c.b), alpha};
  };
  widgets::vgradient(painter, {rect.left, rect.top, rect.right, rect.top + 4.0F}, scaled(tint, 0.75F, 63.75F, 255),
                     scaled(tint, 0.85F, 0.0F, 255));
  // The wash scales colour and alpha by the same factor, as 0.16 of 255 is 41, and fades to
  // nothing over 36 points.
  widgets::vgradient(painter, {rect.left, rect.top + 4.0F, rect.right, rect.top + 40.0F},
                     scaled(tint, 0.16F, 0.0F, 41), {0, 0, 0, 0});
  painter.AddLine(ImVec2(rect.left + 0.5F, rect.top), ImVec2(rect.left + 0.5F, rect.bottom), IM_COL32(18, 18, 18, 18));

  StripCtx ctx;
  ctx.views = host.core.state.mix_views;
  ctx.track = track;
  ctx.id = id;
  ctx.rect = rect;
  ctx.width = width;
  // Four points are kept free on each side, so a strip of 98 has 90 inside.
  ctx.inner_left = rect.left + 4.0F;
  ctx.inner_width = width - 8.0F;
  ctx.narrow = narrow;
  const auto& selected = session.edit.selected_tracks;
  ctx.selected = std::find(selected.begin(), selected.end(), id) != selected.end();
  // Has to be set before the query below, which takes both the list and this flag. The word "all"
  // in the list turns on every section, whatever else it names.
  ctx.all = std::find(ctx.views.begin(), ctx.views.end(), "all") != ctx.views.end();

  // The rack.
  const auto stored = rack.stretch_of(kit, id);
  const StripRack own = strip_rack(rack, top, stored);
  RackQuery query{track->kind, desk_of(session), narrow, ctx.views, ctx.all};
  const auto plan = rack_plan(query);
  // Scrolling lifts the whole rack. With top at 100 and a scroll of 30 the first item starts from
  // 78, and the part above the clip edge is cut off.
  const float first = top + 8.0F - own.scroll;
  const auto placed = place_rack(plan, first, own.stretch);
  const float x = ctx.inner_left;
  const float w = ctx.inner_width;
  // The rack is cut 6 points below the strip's top and 4 above the divider. The clip is pushed
  // only when the rack is clipped, and the pop after the loop tests the same flag to stay paired.
  if (own.clipped) painter.PushClipRect(ImVec2(rect.left, top + 6.0F), ImVec2(rect.right, rack.divider - 4.0F), true);
  ImGui::PushID("rack");
  ImGui::PushID(static_cast<int>(id.value));
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const auto& item = plan[i];
    float left = x;
    float right = x + w;
    // The columns share the width less a 4 point gap. With 286 inside, the left one ends at 141
    // and the right one starts at 145.
    if (item.column == RackItem::Column::Left) right = x + (w - 4.0F) / 2.0F;
    if (item.column == RackItem::Column::Right) left = x + (w - 4.0F) / 2.0F + 4.0F;
    const widgets::Rect box{left, placed.tops[i], right, placed.tops[i] + placed.heights[i]};
    if (item.key == "vu") {
      vu_section(host, kit, ctx, query.desk, box, &painter);
    } else if (item.key == "mic_preamps") {
      section_box(box);
      section_label(kit, box, "INPUT", narrow);
      // Other kinds of track keep the empty box and its caption, so the sections below line up
      // across strips.
      if (records_kind(track->kind)) input_trim(host.core, ctx, box);
    } else if (item.key == "instruments") {
      section_box(box);
      section_label(kit, box, "INSTRUMENT", narrow);
      // A MIDI track without an instrument shows its input text, any track with one shows the
      // slot, and the rest keep an empty captioned box.
      if (track->kind == TrackKind::Midi && !track->instrument) {
        widgets::draw_text(painter, widgets::Family::Proportional, 9.0F, box.center_x(), box.top + 23.5F,
                           widgets::Anchor::Center, widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}),
                           "MIDI in: all");
      } else if (track->instrument) {
        slots::instrument_slot(host, kit, id, {box.left + 2.0F, box.top + 16.0F, box.right - 2.0F, box.top + 31.0F},
                               "section");
      }
    } else if (item.key == "object") {
      // Other kinds leave this space blank, but the plan still reserves it.
      if (records_kind(track->kind)) {
        const auto& flags = session.edit.flags;
        const std::string flag = "object." + std::to_string(id.value);
        // The state is the presence of a flag named after the track, such as "object.7". A click
        // sends the opposite of what this frame's held session shows.
        const bool object = flags.contains(flag);
        ImGui::SetCursorScreenPos(ImVec2(box.left, box.top));
        const auto response = widgets::text_toggle(kit, box.width(), box.height(), object ? "OBJECT" : "BED", object,
                                                   {62, 116, 180, 255}, "Route as an immersive object or to the bed");
        if (response.clicked) {
          (void)host.core.run("track.object", Json{{"tracks", Json::array({id.value})}, {"object", !object}});
        }
      }
    } else if (item.key == "channel") {
      // On the other two desks the master draws its own channel section, so the common box and
      // caption are left out for it.
      if (query.desk == Desk::Kestra || track->kind != TrackKind::Master) {
        section_box({box.left, box.top, box.right, box.bottom});
        section_label(kit, box, "CHANNEL", narrow);
        if (track->kind == TrackKind::Master && !narrow) {
          console::channel_controls_wide(host, kit, id, box);
        } else {
          // The controls are capped in width and centred. A narrow master has 184 points inside,
          // so its controls take 83.2 and start 50.4 in; a normal strip's 90 points are used in
          // full.
          const float controls = std::min(box.width(), narrow ? 83.2F : 127.4F);
          const float left = box.center_x() - controls / 2.0F;
          console::channel_controls(host, kit, id, {left, box.top, left + controls, box.top + 130.0F}, narrow,
                                    track->kind != TrackKind::Master);
        }
      } else {
        console::master_channel(host, kit, query.desk, id, box);
      }
    } else if (item.key == "output") {
      if (query.desk == Desk::Kestra) {
        section_box(box);
        section_label(kit, box, "OUTPUT STAGE", narrow);
        console::output_stage(host, kit, id, box);
      } else {
        console::master_output(host, kit, query.desk, id, box);
      }
    } else if (item.key == "eq_curve") {
      // The EQ section takes its left edge and width from the context, so it gets a copy fitted to
      // the box and the strip's own context stays as it was. The routing section below does the
      // same, which is how it fits the right column.
      StripCtx band = ctx;
      band.inner_left = box.left;
      band.inner_width = box.width();
      (void)eq_section(host.core, kit, band, box.top);
    } else if (item.key == "io") {
      StripCtx column = ctx;
      column.inner_left = box.left;
      column.inner_width = box.width();
      (void)io_section(host, kit, column, box.top, item.column == RackItem::Column::Right ? box.height() : 0.0F);
    } else {
      // What is left are the four slot blocks, found by key in the same table the plan was built
      // from.
      for (const auto& section : kSlotSections) {
        if (section.key != item.key) continue;
        section_box(box);
        section_label(kit, box, section.caption, narrow);
        slot_section(host, kit, ctx, section, box);
      }
    }
  }
  ImGui::PopID();
  ImGui::PopID();
  if (own.clipped) painter.PopClipRect();
  // Adding the scroll back gives the end as it would be unscrolled, the same measure a strip out
  // of view reports. Without it the reported height would shrink as the user scrolls.
  const float end = placed.end + own.scroll;
  // A clipped rack stops at the shared divider; one that fits lets the faders start right where it
  // ends.
  const float fader_top = own.clipped ? rack.divider : end;
  rack_cut(kit, id, rack, top, end, own);
  if (own.clipped) {
    // Shades the lower edge while more lies below it. With the end at 900, the divider at 600 and
    // a scroll of 250, 50 points are still hidden. The half point margin keeps rounding from
    // leaving a shade on a rack scrolled to its end.
    if (end - rack.divider - own.scroll > 0.5F) {
      widgets::vgradient(painter, {rect.left, std::max(rack.divider - 16.0F, top + 6.0F), rect.right, rack.divider - 4.0F},
                         {0, 0, 0, 0}, {0, 0, 0, 120});
    }
    // The upper shade shows once something has been scrolled away. Its bottom is held to the clip
    // edge, so a very short rack does not shade the divider.
    if (own.scroll > 0.5F) {
      widgets::vgradient(painter, {rect.left, top + 6.0F, rect.right, std::min(top + 18.0F, rack.divider - 4.0F)},
                         {0, 0, 0, 120}, {0, 0, 0, 0});
    }
  }

  // The faders divider.
  {
    const auto divider_id = ui::derive(widgets::region_id(), "faders-divider", id.value);
    const widgets::Rect band{rect.left, fader_top - 6.0F, rect.right, fader_top};
    const auto response = widgets::sense(kit, band, divider_id, ui::Sense::clicks_and_drags());
    widgets::announce(kit, divider_id, ui::Role::Slider, "Height of the faders, at " + track->name, band);
    const auto taken_id = ui::derive(divider_id, "taken");
    if (response.drag_started && response.press_origin) {
      // Remembers how far from the divider it was taken hold of, so it does not jump to the
      // pointer. Pressed at 597 with the divider at 600 this is -3, and with the pointer at 550
      // the divider is asked to go to 553.
      kit.memory().insert(taken_id, response.press_origin->second - fader_top);
    }
    // Tested before the drag, so a double click clears the stored height even if the pointer moved
    // a little.
    if (response.double_clicked) {
      host.core.state.mix_faders_h.reset();
    } else if (response.dragged && ImGui::IsMousePosValid()) {
      const float taken = kit.memory().get<float>(taken_id).value_or(0.0F);
      const float y = divider_dragged(ImGui::GetIO().MousePos.y - taken, top, bottom, rack.floor);
      // Kept as a height from the strip's bottom, in whole points, rather than as a y position. It
      // lives in the shared state, not per track, so one drag applies to the whole window.
      host.core.state.mix_faders_h = std::round(bottom - y);
    }
    const bool live = response.hovered || response.dragged;
    if (live) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      // The key names no track, so strips share one mark. A strip also draws its line when the
      // rack passed in is lit, which lets the divider light up across strips and not just under
      // the pointer.
      kit.memory().insert(divider_lit_id(), true);
    }
    if (live || rack.lit) {
      widgets::Rgba line = widgets::themed({62, 116, 180, 255}, {120, 126, 255, 255});
      // Full strength is kept for the strip being dragged; hovered and jointly lit ones are dimmed
      // to three quarters.
      if (!response.dragged) line = widgets::times(line, 0.75F);
      painter.AddLine(ImVec2(rect.left, fader_top - 3.0F), ImVec2(rect.right, fader_top - 3.0F), packed(line), 2.0F);
    }
  }

  // The fader zone.
  const float block = std::min(ctx.inner_width, narrow ? 56.0F : 90.0F);
  StripCtx zone = ctx;
  zone.inner_left = rect.left + (width - block) / 2.0F;
  zone.inner_width = block;
  // Each section returns the y where the next begins, so these calls must keep their order and
  // pass y on.
  float y = group_selector(host.core, kit, zone, fader_top);
  y = pan_section(host, kit, zone, y);
  y = toggle_rows(host, kit, zone, y);
  (void)fader_and_meter(host, kit, zone, y);
  // Gets the full context rather than the centred zone, so a master's name can use the whole
  // width.
  name_and_readout(host, kit, ctx);
  // Painted last so that it dims everything the strip has drawn.
  if (track->inactive) painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                                             IM_COL32(0, 0, 0, 150));
  // The next strip starts 1 point to the right, whatever the sections did to the cursor.
  ImGui::SetCursorScreenPos(ImVec2(rect.right + 1.0F, top));
}

// Stands in for the full strip when it cannot be seen. What it must match is the room taken, the
// rack measures reported and the cursor left behind; a difference in any of these would make the
// row jump as strips scroll into view.
void strip_out_of_view(const Host& host, widgets::Kit& kit, davud_model::TrackId id, const Rack& rack, float top,
                       float available_height) {
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto& session = *held;
  const auto* track = session.track(id);
  if (track == nullptr) return;
  const bool narrow = host.core.state.narrow_mix;
  const float width = strip_width(track->kind, narrow);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The same room as a drawn strip, so the row's extent and scrolling stay as they are.
  ImGui::Dummy(ImVec2(width, strip_bottom(top, available_height) - top));

  // The rack's measures, which the common rack height and its scrolling take
  // from every strip, come from the plan alone.
  StripCtx ctx;
  // Only the fields used below are filled in: the views and the all flag for the checks, the track
  // and its ID for the meters.
  ctx.views = host.core.state.mix_views;
  ctx.track = track;
  ctx.id = id;
  ctx.all = std::find(ctx.views.begin(), ctx.views.end(), "all") != ctx.views.end();
  const RackQuery query{track->kind, desk_of(session), narrow, ctx.views, ctx.all};
  const auto plan = rack_plan(query);
  const StripRack own = strip_rack(rack, top, rack.stretch_of(kit, id));
  // The plan is placed from the unscrolled top, so its end needs no scroll added back and equals
  // the one a drawn strip reports.
  rack_cut(kit, id, rack, top, place_rack(plan, top + 8.0F, own.stretch).end, own);

  // Meters keep moving out of sight.
  if (ctx.shows("vu")) vu_section(host, kit, ctx, query.desk, {}, nullptr);
  meter_levels_advance(host, kit, session, *track);
  // Leaves the same 1 point gap as a drawn strip.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + width + 1.0F, top));
}

}  // namespace davud_ui::mix_window
