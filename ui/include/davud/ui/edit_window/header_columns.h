#pragma once
// The optional header columns beside the track headers: the instrument
// slot, two blocks of five insert slots, two blocks of five send slots, the
// I/O column (input and output routes, volume and pan readouts) and the note
// column that edits the track's comments in place. Which parts fit a cell's
// height is plain arithmetic; `header_column` draws and handles one cell.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_model::track {
struct Track;
}
namespace davud_ui::edit_window::header {

// The parts of an I/O cell that fit its height.
struct IoParts {
  bool input = false;     // 20 points and more
  bool output = false;    // 39 and more
  bool readouts = false;  // 76 and more
  friend bool operator==(const IoParts&, const IoParts&) = default;
};
IoParts io_parts(float height) noexcept;

// One slot of a slot column: the slot index (0..9) and where it lies; the
// placeholders have no index.
struct SlotPlace {
  std::size_t index = 0;
  layout::Rect rect;
  friend bool operator==(const SlotPlace&, const SlotPlace&) = default;
};
struct SlotLayout {
  std::vector<SlotPlace> slots;
  std::vector<layout::Rect> placeholders;
};
// Rows that fit a slot cell: none below 16 points, then one per 18.
int slot_rows(float height) noexcept;
// The slots of a slot column ("inserts_ae", "inserts_fj", "sends_ae", "sends_fj") in a cell.
SlotLayout slot_layout(std::string_view column, const layout::Rect& cell);

// The readout box's volume text: "-inf" at -143.9 dB and below, else one decimal.
std::string column_volume_text(float db);

// A clickable key with a centred text and an optional drop-down arrow.
davud_kit::ui::Response header_selector(davud_kit::ui::Context& kit, const layout::Rect& rect, davud_kit::ui::Id id, std::string_view text,
                                        widgets::Rgba text_colour, bool with_arrow, std::string_view label);

// The sign of a centred pan: a right-pointing triangle, "0", a left-pointing triangle.
void centre_marks(ImDrawList& painter, float x, float y, widgets::Rgba colour);

// One column cell of one track.
void header_column(const Host& host, const davud_model::track::Track& track, std::string_view column,
                   const layout::Rect& rect);

}  // namespace davud_ui::edit_window::header
