#include "davud/ui/mix_window/readouts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window::sends {

namespace readouts_detail {

constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number in the usual notation: sign, digits with at most one
// point and at least one digit, an optional exponent. The words inf,
// infinity and nan read as numbers that are not finite.
std::optional<double> decimal(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == "inf" || body == "infinity" || body == "nan") return std::nullopt;
  std::size_t i = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < body.size(); ++i) {
    if (digit(body[i])) {
      ++digits;
    } else if (body[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size()) {
    if (body[i] != 'e') return std::nullopt;
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const std::size_t exponent_digits_from = j;
    while (j < body.size() && digit(body[j])) ++j;
    if (j == exponent_digits_from || j != body.size()) return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large is not finite; too small is zero.
    const bool huge = body.find("e-") == std::string_view::npos;
    if (huge) return std::nullopt;
    value = 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

void replace_commas(std::string& text) { std::replace(text.begin(), text.end(), ',', '.'); }

widgets::Rgba readout_ink() { return widgets::themed({18, 108, 40, 255}, {232, 236, 248, 255}); }

constexpr float kFontSize = 9.0F;

}  // namespace readouts_detail

std::optional<float> parse_db(std::string_view text) {
  using namespace readouts_detail;
  std::string clean = lowered(trimmed(text));
  for (auto at = clean.find("db"); at != std::string::npos; at = clean.find("db")) clean.erase(at, 2);
  replace_commas(clean);
  const std::string_view body = trimmed(clean);
  if (body == "off" || body == "-inf" || body == "-infinity") return -144.0F;
  const auto value = decimal(body);
  if (!value) return std::nullopt;
  return static_cast<float>(std::clamp(*value, -144.0, 12.0));
}

std::optional<float> parse_pan(std::string_view text) {
  using namespace readouts_detail;
  std::string clean = lowered(trimmed(text));
  replace_commas(clean);
  std::string_view body = clean;
  double sign = 1.0;
  if (!body.empty() && (body.front() == '<' || body.front() == 'l')) {
    sign = -1.0;
    body.remove_prefix(1);
  } else if (!body.empty() && body.back() == '>') {
    body.remove_suffix(1);
  } else if (!body.empty() && body.front() == 'r') {
    body.remove_prefix(1);
  }
  body = trimmed(body);
  const auto number = decimal(body);
  if (!number) return std::nullopt;
  double value = sign * *number;
  const bool fraction = body.find('.') != std::string_view::npos && std::abs(value) <= 1.0;
  if (!fraction) value /= 100.0;
  if (!std::isfinite(value)) return std::nullopt;
  return static_cast<float>(std::clamp(value, -1.0, 1.0));
}

ReadoutResult editable_readout(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, const Readout& readout) {
  using namespace readouts_detail;
  namespace ui = davud_kit::ui;
  const ui::Id active_key = ui::derive(id, "active");
  const ui::Id text_key = ui::derive(id, "text");
  const bool was_editing = kit.memory().get<bool>(active_key).value_or(false);
  ReadoutResult result;
  bool editing = was_editing;
  bool first_frame = false;

  if (!was_editing) {
    const auto response = widgets::sense(kit, rect, id, ui::Sense::clicks_and_drags());
    result.response = response;
    const bool alt = widgets::modifiers().alt;
    if (response.clicked && alt) {
      result.value = readout.reset;
    } else if (response.clicked && !response.double_clicked) {
      kit.memory().insert(text_key, readout.editing);
      editing = true;
      first_frame = true;
    }
    if (!editing) {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      painter.PushClipRect(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), true);
      widgets::draw_text(painter, widgets::Family::Proportional, kFontSize, rect.center_x(), rect.center_y(),
                         widgets::Anchor::Center, readout_ink(), readout.shown);
      painter.PopClipRect();
      widgets::announce(kit, id, ui::Role::Button, readout.label, rect, readout.shown);
      kit.memory().insert(active_key, false);
      return result;
    }
  }

  std::string text = kit.memory().get<std::string>(text_key).value_or(readout.editing);
  const ImVec2 saved_cursor = ImGui::GetCursorScreenPos();
  ImGui::PushID(static_cast<int>(id));
  const ImGuiID editor_id = ImGui::GetID("editor");
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(readout_ink()));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0F, std::max(0.0F, (rect.height() - kFontSize) / 2.0F)));
  ImGui::PushFont(widgets::font_of(widgets::Family::Proportional), kFontSize);
  ImGui::SetNextItemWidth(rect.width());
  const bool had_focus = ImGui::GetActiveID() == editor_id;
  ImGui::InputText("editor", &text, ImGuiInputTextFlags_AutoSelectAll);
  const bool has_focus = ImGui::IsItemActive();
  ImGui::PopFont();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(saved_cursor);
  widgets::announce(kit, editor_id, ui::Role::TextField, readout.label, rect, text);
  if (first_frame) ImGui::ActivateItemByID(editor_id);

  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
  const bool lost = had_focus && !has_focus;
  if (escape) {
    editing = false;
  } else if ((enter && (had_focus || has_focus)) || lost) {
    const auto value = readout.parser ? readout.parser(text) : std::nullopt;
    if (value) {
      result.value = value;
      editing = false;
    } else if (lost || !has_focus) {
      editing = false;
    }
  } else if (!first_frame && !has_focus) {
    editing = false;
  }
  kit.memory().insert(text_key, text);
  kit.memory().insert(active_key, editing);
  return result;
}

}  // namespace davud_ui::mix_window::sends
