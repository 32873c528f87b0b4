/*
 * Works out the natural size of a face from the bottom up: items give a line its size, lines a
 * section, sections a stack, blocks a row and rows the face. Widths add up along a line or row and
 * the widest wins down a column, while heights do the reverse. Nothing is drawn or stored here.
 * The drawing code calls the same functions to place things, so a changed number moves both.
 */
#include "davud/ui/panels/faces/layout.h"

#include <algorithm>

#include "davud/ui/panels/processor_window/measuring.h"

namespace davud_ui::panels::faces {

namespace {

// Counts the characters of a text: every byte but UTF-8's continuation bytes.
float characters(std::string_view text) {
  return static_cast<float>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Size fixed_size(ItemKind kind) {
  switch (kind) {
    case ItemKind::LargeKnob: return {116.0F, 104.0F};
    case ItemKind::Knob: return {90.0F, 78.0F};
    case ItemKind::SmallKnob: return {76.0F, 64.0F};
    case ItemKind::Segments:
    case ItemKind::Menu: return {96.0F, 58.0F};
  }
  return {90.0F, 78.0F};
}

}  // namespace

// Five characters come to 69 and are raised to 96, twelve give 115.2, and eighteen would need
// 154.8 but stop at 150.
float pick_size(std::span<const std::string> choices) {
  const auto longest = static_cast<float>(plugins::longest_choice(choices));
  return std::clamp(longest * 6.6F + 36.0F, 96.0F, 150.0F);
}

// An unknown parameter or one without choices falls back to the fixed size. With choices, Segments
// adds up its labels: "Low" and "High" need 34.6 + 40.8 = 75.4, raised to 96. Other kinds get the
// drop-down's size, even a knob kind.
Size item_size(const davud_dsp::PluginInfo& info, const Item& item) {
  const auto* param = info.param(item.param);
  if (param == nullptr || param->choices.empty()) return fixed_size(item.kind);
  if (item.kind == ItemKind::Segments) {
    float width = 0.0F;
    for (const auto& choice : param->choices) width += characters(choice) * 6.2F + 16.0F;
    return {std::max(width, 96.0F), 58.0F};
  }
  return {pick_size(param->choices), 58.0F};
}

float row_h(const davud_dsp::PluginInfo& info, std::span<const Item> items) {
  std::vector<std::vector<float>> heights(1);
  for (const auto& item : items) heights[0].push_back(item_size(info, item).second);
  return plugins::item_row_heights(heights)[0];
}

float header_height(const Sec& sec) { return !sec.title.empty() || sec.switch_param ? 24.0F : 6.0F; }

Size sec_size(const davud_dsp::PluginInfo& info, const Sec& sec) {
  float widest = 0.0F;
  float height = 0.0F;
  for (const auto& line : sec.lines) {
    float width = 0.0F;
    for (const auto& item : line) width += item_size(info, item).first;
    widest = std::max(widest, width);
    height += row_h(info, line);
  }
  return {16.0F + widest, height + header_height(sec) + 6.0F};
}

Size block_size(const davud_dsp::PluginInfo& info, const Block& block) {
  if (const auto* sec = std::get_if<Sec>(&block)) return sec_size(info, *sec);
  // The zero height lets the neighbouring blocks set the row's height.
  if (const auto* view = std::get_if<ViewBlock>(&block)) return {view->width, 0.0F};
  const auto& stack = std::get<Stack>(block);
  // Without this return, size() - 1 would wrap around to a huge unsigned number.
  if (stack.secs.empty()) return {0.0F, 0.0F};
  float widest = 0.0F;
  float height = kGap * static_cast<float>(stack.secs.size() - 1);
  for (const auto& sec : stack.secs) {
    const auto [w, h] = sec_size(info, sec);
    widest = std::max(widest, w);
    height += h;
  }
  return {widest, height};
}

Size row_size(const davud_dsp::PluginInfo& info, const Row& row) {
  // The zero width keeps a view row from widening the face; it is later drawn across the full
  // width.
  if (const auto* view = std::get_if<ViewRow>(&row)) return {0.0F, view->height};
  if (const auto* sized = std::get_if<SizedViewRow>(&row)) return {sized->width, sized->height};
  const auto& blocks = std::get<BlockRow>(row).blocks;
  if (blocks.empty()) return {0.0F, 0.0F};
  float width = kGap * static_cast<float>(blocks.size() - 1);
  float tallest = 0.0F;
  for (const auto& block : blocks) {
    const auto [w, h] = block_size(info, block);
    width += w;
    tallest = std::max(tallest, h);
  }
  return {width, tallest};
}

Size size(const davud_dsp::PluginInfo& info, const Face& face) {
  float widest = kMinFaceWidth;
  float height = face.rows.empty() ? 0.0F : kGap * static_cast<float>(face.rows.size() - 1);
  for (const auto& row : face.rows) {
    const auto [w, h] = row_size(info, row);
    widest = std::max(widest, w);
    height += h;
  }
  return {widest, height};
}

}  // namespace davud_ui::panels::faces
