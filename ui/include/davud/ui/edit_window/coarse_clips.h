#pragma once
// Zoomed far out, thousands of clips are each narrower than a pixel and
// painting every one of them in full costs many frames' worth of time for a
// picture of a few coloured columns. The lane painting therefore groups
// runs of such clips into blocks, one per stretch of neighbouring pixel
// columns of one look: the first clip that falls into a column decides it.
// Clips a pixel wide or wider are painted as they are, so pictures at
// working zooms do not change.

#include <cstddef>
#include <variant>
#include <vector>

#include "davud/model/clip.h"
#include "davud/ui/edit_window/clips.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::edit_window::clips {

// Neighbouring pixel columns [first, last] covered by sub-pixel clips of one look.
struct CoarseBlock {
  float left = 0.0F;   // x of the first column's left edge
  float right = 0.0F;  // x right of the last column
  widgets::Rgba fill;
  bool selected = false;
  std::size_t clips = 0;  // how many clips it stands for

  friend bool operator==(const CoarseBlock&, const CoarseBlock&) = default;
};

// What the lane paints, in order: single clips and blocks of narrow ones.
using LanePiece = std::variant<const davud_model::clip::Clip*, CoarseBlock>;

// The pieces for the visible clips of one lane, in their order. While a trim
// or fade is previewed every clip is its own piece.
std::vector<LanePiece> lane_pieces(const ClipPaint& context, const std::vector<const davud_model::clip::Clip*>& shown,
                                   bool automation_shown);

// A block as a clip body of its look: the body gradient, tinted when selected.
void draw_block(const ClipPaint& context, const CoarseBlock& block);

}  // namespace davud_ui::edit_window::clips
