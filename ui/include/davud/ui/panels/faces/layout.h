#pragma once
// The faces of the built-in processors: fixed arrangements of titled
// sections of knobs, switches, selectors and menus beside curve and meter
// views, kept as constant data for the whole run; the lookup of a face by
// processor id; and the natural size of every part of a face, recomputed
// from that data whenever it is asked for. Pure functions, UI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::panels::faces {

using plugins::ViewKind;

// How an item is sized and drawn; the parameter's own description decides
// the control where the two disagree (choices make a drop-down or a
// selector, a Toggle unit makes a switch).
enum class ItemKind : std::uint8_t { LargeKnob = 0, Knob = 1, SmallKnob = 2, Segments = 3, Menu = 4 };

struct Item {
  std::string_view param;  // matched exactly against the processor's parameter ids
  std::string_view label;  // drawn as written
  ItemKind kind = ItemKind::Knob;
};
using Line = std::vector<Item>;

struct Sec {
  std::string_view title;  // empty: an untitled section
  std::vector<Line> lines;
  std::optional<std::string_view> switch_param;  // the header's on/off switch
};

// A column of sections, one above the other.
struct Stack {
  std::vector<Sec> secs;
};
// A view with a natural width; it takes its row's height.
struct ViewBlock {
  ViewKind kind = ViewKind::Eq;
  float width = 0.0F;
};
using Block = std::variant<Sec, Stack, ViewBlock>;

// A view across the face's width that adds nothing to it.
struct ViewRow {
  ViewKind kind = ViewKind::Eq;
  float height = 0.0F;
};
// A view drawn across the face's width that still widens the face to its own.
struct SizedViewRow {
  ViewKind kind = ViewKind::Eq;
  float width = 0.0F;
  float height = 0.0F;
};
struct BlockRow {
  std::vector<Block> blocks;
};
using Row = std::variant<ViewRow, SizedViewRow, BlockRow>;

struct Face {
  std::vector<Row> rows;  // top to bottom
  widgets::Rgba accent;   // titles, fills, the selected segment and the window header
};

// The face of exactly that built-in processor id, or none (hosted plug-ins
// included). The small EQ is never returned here.
const Face* face(std::string_view id);
// The 7-band EQ's face when it is shown as a small window or as a channel's curve EQ.
const Face& small_eq();
// Every processor id that has a face, with its face, in the catalogue's order.
std::span<const std::pair<std::string_view, const Face*>> catalogue();

using Size = std::pair<float, float>;  // width, height in points

// Gaps between rows, between blocks and between the sections of a stack.
inline constexpr float kGap = 8.0F;
// The narrowest face.
inline constexpr float kMinFaceWidth = 400.0F;

// The drop-down width for a list of choices: its longest choice in characters
// times 6.6 plus 36, within 96 .. 150.
float pick_size(std::span<const std::string> choices);
// The height of one line of a section: its tallest item, 0 when empty.
float row_h(const davud_dsp::PluginInfo& info, std::span<const Item> items);
// A section's header height: 24 with a title or a switch, else 6.
float header_height(const Sec& sec);

Size item_size(const davud_dsp::PluginInfo& info, const Item& item);
Size sec_size(const davud_dsp::PluginInfo& info, const Sec& sec);
Size block_size(const davud_dsp::PluginInfo& info, const Block& block);
Size row_size(const davud_dsp::PluginInfo& info, const Row& row);
Size size(const davud_dsp::PluginInfo& info, const Face& face);

}  // namespace davud_ui::panels::faces
