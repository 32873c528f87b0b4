/*
 * Builds the form that loops a clip by a number of repeats (mode 0), to a typed length (mode 1) or
 * up to the next clip (mode 2). Each frame loop_clip_form draws one card per mode and stores the
 * choice. loop_params then turns the form into the command's parameters, or into nothing if the
 * length can't be used, which also switches the button off. loop_plays and loop_picture work out
 * from the same values what loop_preview paints, so picture and command agree.
 */
#include "davud/ui/dialogs/loop_clip.h"
#include "davud/ui/i18n/translate.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/time/format.h"
#include "davud/time/saturating.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/form_area.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::dialogs {

namespace {

using widgets::opaque;
using widgets::Rgba;
using widgets::themed;

// Lengths past 2^40 samples are refused like any typed position.
constexpr std::int64_t kLongest = std::int64_t{1} << 40;
// Upper limit of the repeats field; the lower one is 1.
constexpr std::uint32_t kMostRepeats = 512;

// Reads a whole number with an optional sign, the entire piece or nothing: "+12" gives 12 and "-3"
// gives -3, while "-", "+-3" and "1a" are refused.
std::optional<std::int64_t> whole_number(std::string_view piece) {
  std::string_view digits = piece;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // from_chars takes a minus but not a plus, so the plus has to go first. The check above has made
  // sure that piece is not empty.
  if (piece.front() == '+') piece.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // A number too large for 64 bits arrives here as an error and is refused, not cut off.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// Bars, beats and ticks counted in the meter in force at the clip's start.
std::optional<std::int64_t> bars_beats_samples(const davud_model::session::Session& session, std::int64_t start,
                                               std::string_view text) {
  const auto pieces = loop_length(text);
  // One to three parts are accepted, and those left out at the end count as zero: "2" is two bars.
  if (!pieces || pieces->empty() || pieces->size() > 3) return std::nullopt;
  if (std::ranges::any_of(*pieces, [](std::int64_t n) { return n < 0; })) return std::nullopt;
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t start_tick = session.tempo.samples_to_ticks(start, rate);
  const auto meter = session.tempo.meter_at_tick(start_tick);
  // With 3840 ticks a bar and 960 a beat, "2|1|10" gives 7680 + 960 + 10 = 8650 ticks.
  const std::array<std::int64_t, 3> unit{meter.ticks_per_bar(), meter.ticks_per_beat(), 1};
  std::int64_t ticks = 0;
  for (std::size_t i = 0; i < pieces->size(); ++i) {
    std::int64_t part = 0;
    // Typed numbers can be huge, so both the product and the sum are checked; signed overflow
    // would be undefined.
    if (__builtin_mul_overflow((*pieces)[i], unit[i], &part) || __builtin_add_overflow(ticks, part, &ticks)) {
      return std::nullopt;
    }
  }
  std::int64_t end_tick = 0;
  if (__builtin_add_overflow(start_tick, ticks, &end_tick)) return std::nullopt;
  // The end is converted as a position in the project and the start taken off, so tempo changes
  // under the loop are counted. Converting the ticks alone would measure them from the project's
  // beginning.
  return davud_time::sat_sub(session.tempo.tick_to_samples(end_tick, rate), start);
}

// Shared by the chosen card's border and radio mark and by the first block of the preview.
Rgba accent() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }

}  // namespace

// Splits at bars, points and blanks. Empty pieces are skipped, so "1|2|240" gives 1, 2, 240 and "4
// . 2" gives 4, 2. Empty text gives an empty list, not a failure, and signs are let through:
// bars_beats_samples refuses both.
std::optional<std::vector<std::int64_t>> loop_length(std::string_view text) {
  std::vector<std::int64_t> out;
  std::size_t at = 0;
  // The test includes text.size(), where the last piece is empty and skipped; at then moves past
  // the end and the loop stops.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("|. ", at), text.size());
    const std::string_view piece = text.substr(at, end - at);
    if (!piece.empty()) {
      const auto value = whole_number(piece);
      if (!value) return std::nullopt;
      out.push_back(*value);
    }
    at = end + 1;
  }
  return out;
}

// Gives exactly one of count, fill or length. Nothing is returned only in the length mode, when
// the text can't be read or the result is outside 1 to kLongest samples.
std::optional<Json> loop_params(const davud_model::session::Session& session, const ClipLooping& form) {
  if (form.loop_mode == 0) return Json{{"count", form.repeat_count}};
  if (form.loop_mode == 2) return Json{{"fill", true}};
  std::optional<std::int64_t> length;
  // Untouched text stands for the exact length the form opened with; reading it back could lose
  // samples that the shown format rounds away.
  if (form.length_text == form.opening_text) {
    length = form.opening_length;
  } else if (form.length_format == davud_time::format::TimeFormat::BarsBeats) {
    length = bars_beats_samples(session, form.clip_start, form.length_text);
  } else {
    const auto parsed = davud_time::format::parse_position(form.length_text, form.length_format,
                                                           session.sample_rate.hz, session.tempo, session.frame_rate, 0, 0);
    if (parsed) length = *parsed;
  }
  if (!length || *length < 1 || *length > kLongest) return std::nullopt;
  return Json{{"length", *length}};
}

// How many times the clip sounds, for the picture only. The fill mode and an unusable length have
// no number.
std::optional<double> loop_plays(const ClipLooping& form, const std::optional<Json>& params) {
  if (form.loop_mode == 0) return static_cast<double>(form.repeat_count);
  if (form.loop_mode != 1 || !params || !params->contains("length")) return std::nullopt;
  const Json& length = (*params)["length"];
  if (!length.is_number_integer()) return std::nullopt;
  // The clip's own length is taken as a quarter of the opening length, and at least 1 to avoid
  // dividing by zero. An opening length of 192000 means a clip of 48000, so a typed 120000 gives
  // 2.5 plays.
  const std::int64_t clip = std::max<std::int64_t>(form.opening_length / 4, 1);
  return static_cast<double>(length.get<std::int64_t>()) / static_cast<double>(clip);
}

// Lays out the blocks without drawing. The strip keeps 8 points free at each side, and a block
// takes at most a third of the rest. A strip of 316 points leaves 300: 2.5 plays give w = min(120,
// 100) = 100 and blocks of 100, 100 and 50 at 8, 108 and 208.
LoopPicture loop_picture(float strip_width, std::uint8_t mode, std::optional<double> plays) {
  LoopPicture out;
  // Between 1 and 12 plays are drawn; 6 stand in when the number is unknown.
  const double u = plays && std::isfinite(*plays) ? std::clamp(*plays, 1.0, 12.0) : 6.0;
  const int n = static_cast<int>(std::ceil(u));
  const double inner = std::max(static_cast<double>(strip_width) - 16.0, 0.0);
  const double w = std::min(inner / u, inner / 3.0);
  for (int i = 0; i < n; ++i) {
    const double width = w * std::min(u - i, 1.0);
    // In the fill mode the copies fade to the right, as their number is open: with six blocks the
    // fourth has 1 - 0.75 * 3 / 6 = 0.625.
    const double strength = mode == 2 && i > 0 ? 1.0 - 0.75 * i / n : 1.0;
    // The block is drawn 1 point in from each side; thinner than 2 points it is left out.
    if (width - 2.0 < 2.0) continue;
    out.blocks.push_back(LoopBlock{static_cast<float>(8.0 + i * w), static_cast<float>(width),
                                   static_cast<float>(strength), i > 0 && width > 16.0});
  }
  if (mode == 2) {
    out.label = "up to the next clip";
  } else if (plays && std::isfinite(*plays)) {
    // Past 12 the blocks no longer show the real number, so the label gives the total.
    if (*plays > 12.0) {
      out.label = fmt::format("{:.0f}\u00D7 in all", *plays);
    } else if (std::abs(*plays - std::round(*plays)) > 0.01) {
      out.label = fmt::format("{:.1f}\u00D7", *plays);
    } else {
      out.label = fmt::format("{:.0f}\u00D7", std::round(*plays));
    }
  }
  return out;
}

// Draws one card and returns true if it was clicked or its field is in use, so that starting to
// edit a field also picks its mode. An empty field function leaves the card without one.
bool loop_choice(widgets::Kit& kit, bool selected, std::string_view english_title, std::string_view english_explanation,
                 const std::function<bool()>& field) {
  const std::string_view title = i18n::tr(english_title);
  const std::string_view explanation = i18n::tr(english_explanation);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const float line = std::max(32.0F, ImGui::GetFrameHeight());
  const float height = std::round((line + 14.0F) * 32.0F) / 32.0F;
  const widgets::Rect card{at.x, at.y, at.x + width, at.y + height};
  // The cards share the region name "loop_choice"; the title on the ID stack keeps their ids
  // apart.
  ImGui::PushID(title.data(), title.data() + title.size());
  const widgets::Id id = widgets::region_id("loop_choice");
  // Marked as overlapped so that the field drawn on top of the card can still take the mouse.
  const widgets::Response sensed = widgets::allocate(kit, width, height, id, widgets::Sense::clicks().overlapped());
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Rgba fill = selected          ? themed(opaque(224, 232, 244), opaque(54, 57, 104))
                    : sensed.hovered ? themed(opaque(214, 216, 220), opaque(40, 43, 51))
                                     : themed(opaque(204, 206, 210), opaque(20, 21, 25));
  const Rgba border = selected ? accent() : themed(opaque(150, 153, 159), opaque(48, 52, 62));
  painter.AddRectFilled(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom), widgets::packed(fill), 10.0F);
  painter.AddRect(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom), widgets::packed(border), 10.0F, 1.0F);
  const float cy = card.center_y();
  // The radio mark in a 16 x 32 area at the left margin.
  const ImVec2 mark(card.left + 12.0F + 8.0F, cy);
  painter.AddCircle(mark, 6.5F, widgets::packed(selected ? accent() : weak_text()), 0, 1.5F);
  if (selected) painter.AddCircleFilled(mark, 3.5F, widgets::packed(accent()));
  const float text_x = card.left + 12.0F + 16.0F + 8.0F;
  const float title_h = widgets::text_size(widgets::Family::Bold, 12.5F, title).second;
  const float detail_h = widgets::text_size(widgets::Family::Proportional, 10.5F, explanation).second;
  const float top = cy - (title_h + 1.0F + detail_h) * 0.5F;
  widgets::draw_text(painter, widgets::Family::Bold, 12.5F, text_x, top, widgets::Anchor::LeftTop, strong_text(), title);
  widgets::draw_text(painter, widgets::Family::Proportional, 10.5F, text_x, top + title_h + 1.0F,
                     widgets::Anchor::LeftTop, weak_text(), explanation);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, std::string(title) + ": " + std::string(explanation), card, {},
                    selected);
  // The field at the right end, over the card.
  bool used = false;
  if (field) {
    const ImVec2 saved = ImGui::GetCursorScreenPos();
    // The field starts from the right margin, so its function has to move left by its own width.
    ImGui::SetCursorScreenPos(ImVec2(card.right - 12.0F, cy - ImGui::GetFrameHeight() * 0.5F));
    used = field();
    // Back below the card, so that the field does not shift the next one. The empty Dummy is there
    // because ImGui wants an item after the cursor has been moved.
    ImGui::SetCursorScreenPos(saved);
    ImGui::Dummy(ImVec2(0.0F, 0.0F));
  }
  ImGui::PopID();
  if (sensed.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return sensed.clicked || used;
}

// Reserves the strip with a Dummy and paints over it through the draw list, so the blocks don't
// affect the layout.
void loop_preview(std::uint8_t mode, std::optional<double> plays) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  ImGui::Dummy(ImVec2(width, 40.0F));
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at, ImVec2(at.x + width, at.y + 40.0F),
                        widgets::packed(themed(opaque(224, 226, 228), opaque(11, 12, 15))), 8.0F);
  const LoopPicture picture = loop_picture(width, mode, plays);
  const Rgba copy = themed(opaque(43, 88, 145), opaque(72, 76, 170));
  for (std::size_t i = 0; i < picture.blocks.size(); ++i) {
    const LoopBlock& block = picture.blocks[i];
    const ImVec2 from(at.x + block.x + 1.0F, at.y + 8.0F);
    const ImVec2 to(at.x + block.x + block.width - 1.0F, at.y + 32.0F);
    const float f = block.strength;
    // loop_picture puts the first block at exactly 8, which tells the clip itself from its copies;
    // only copies are faded by strength.
    const Rgba colour = block.x <= 8.0F ? accent() : widgets::times(copy, f);
    painter.AddRectFilled(from, to, widgets::packed(colour), 4.0F);
    if (block.ring) {
      const auto a = static_cast<std::uint8_t>(std::lround(150.0F * f));
      painter.AddCircle(ImVec2((from.x + to.x) * 0.5F, at.y + 20.0F), 4.0F, widgets::packed(Rgba{a, a, a, a}), 0, 1.0F);
    }
  }
  // The length mode has no label while the typed text is not a usable length.
  if (picture.label.empty()) return;
  const auto [w, h] = widgets::text_size(widgets::Family::Bold, 10.5F, picture.label);
  const ImVec2 pill_to(at.x + width - 6.0F, at.y + 20.0F + h * 0.5F + 3.0F);
  // Built leftwards from its right edge: the text's width plus 7 points at each side.
  const ImVec2 pill_from(pill_to.x - w - 14.0F, at.y + 20.0F - h * 0.5F - 3.0F);
  painter.AddRectFilled(pill_from, pill_to, widgets::packed(Rgba{0, 0, 0, 170}), 8.0F);
  widgets::draw_text(painter, widgets::Family::Bold, 10.5F, pill_from.x + 7.0F, at.y + 20.0F,
                     widgets::Anchor::LeftCenter, widgets::opaque(255, 255, 255), picture.label);
}

// Returns the command only in the frame the form is accepted; until then the values live in form.
std::optional<Command> loop_clip_form(widgets::Kit& kit, const davud_model::session::Session& session,
                                      ClipLooping& form, bool enter) {
  std::optional<Json> params;
  form_area("loop_clip_form", 380.0F, 6.0F, [&] {
    // Collected first and stored after the last card, so that all three compare with the same mode
    // and no two look selected in one frame.
    std::optional<std::uint8_t> chosen;
    if (loop_choice(kit, form.loop_mode == 0, "Repeats", "Plays the clip this many times.", [&] {
          const std::uint32_t lo = 1;
          const std::uint32_t hi = kMostRepeats;
          const float w = 72.0F;
          ImGui::SetCursorPosX(ImGui::GetCursorPosX() - w);
          ImGui::SetNextItemWidth(w);
          const bool changed = ImGui::DragScalar("##repeats", ImGuiDataType_U32, &form.repeat_count, 1.0F, &lo, &hi,
                                                 "%u\xC3\x97", ImGuiSliderFlags_AlwaysClamp);
          if (ImGui::IsItemHovered()) ImGui::SetTooltip("How many times the clip plays");
          // Also brings a count into range that the form already held on opening, which the drag
          // field leaves alone until it is edited.
          form.repeat_count = std::clamp(form.repeat_count, lo, hi);
          return changed || ImGui::IsItemActive() || ImGui::IsItemFocused();
        })) {
      chosen = 0;
    }
    if (loop_choice(kit, form.loop_mode == 1, "Length", "Repeats to fill this length.", [&] {
          const float w = 96.0F;
          // Shown left of the field because loop_params reads the text in this same format.
          const std::string_view format_name = i18n::tr(davud_time::format::label(form.length_format));
          const float name_w = widgets::text_size(widgets::Family::Proportional, 10.5F, format_name).first;
          const ImVec2 field_at(ImGui::GetCursorScreenPos().x - w, ImGui::GetCursorScreenPos().y);
          widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Proportional, 10.5F,
                             field_at.x - 8.0F - name_w, field_at.y + ImGui::GetFrameHeight() * 0.5F,
                             widgets::Anchor::LeftCenter, weak_text(), format_name);
          ImGui::SetCursorScreenPos(field_at);
          ImGui::SetNextItemWidth(w);
          const bool changed = ImGui::InputText("##length", &form.length_text);
          widgets::named_text_field(kit,
                                    widgets::Response{.id = ImGui::GetItemID(),
                                                      .rect = {field_at.x, field_at.y, field_at.x + w,
                                                               field_at.y + ImGui::GetFrameHeight()}},
                                    "Length");
          return changed || ImGui::IsItemActive();
        })) {
      chosen = 1;
    }
    if (loop_choice(kit, form.loop_mode == 2, "Fill the Gap", "Repeats up to the next clip or the project's end.", {})) {
      chosen = 2;
    }
    // Stored before the parameters are built, so button, preview and command follow a click in the
    // same frame.
    if (chosen) form.loop_mode = *chosen;
    params = loop_params(session, form);
    loop_preview(form.loop_mode, loop_plays(form, params));
  });
  // The second test guards the dereference below, whatever the button reports.
  if (!buttons_enabled("Loop", enter, params.has_value()) || !params) return std::nullopt;
  return Command{"clip.loop", std::move(*params)};
}

}  // namespace davud_ui::dialogs
