#pragma once
// What makes a tool window in an OS window of its own part of the program:
// its key presses still reach the main window's shortcuts (unless it needs
// them itself), and it fits itself to its content with a guard against
// endless resizing.

#include <optional>

#include "davud/kit/ui/kit.h"

namespace davud_ui::widgets {

struct Size {
  float w = 0;
  float h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Called once per frame of a tool window's own viewport, before its body.
void forward_keys(davud_kit::ui::Context& kit);

// Once per frame after every window was drawn: a list or menu that opened in
// an OS window of its own stays above like the window it opened from, so that
// a tool window kept above the others does not hide its own lists.
void lists_above_their_windows();

// Called after a tool window's viewport ran; answers the inner size the
// window is to take, when a resize is due and allowed.
std::optional<Size> fit_to(davud_kit::ui::Context& kit, davud_kit::ui::Id window_id, davud_kit::ui::Id size_key,
                           Size default_size, Size wanted, bool may_shrink);

// The resize guard's entry: resizes made in a row and the frame of the last.
struct ResizeBurst {
  unsigned count = 0;
  std::uint64_t frame = 0;
};
davud_kit::ui::Id resizes_key(davud_kit::ui::Id window_id);

}  // namespace davud_ui::widgets
