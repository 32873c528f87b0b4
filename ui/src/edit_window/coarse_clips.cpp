/*
 * Turns the clips of a lane into pieces to draw, so that many clips thinner than a pixel cost one
 * rectangle instead of one drawing each. lane_pieces walks the clips once, giving wide ones a
 * piece of their own and merging runs of narrow ones into a CoarseBlock, which draw_block paints.
 * Merging works on clips in left-to-right order, since each is compared with the open block alone.
 */
#include "davud/ui/edit_window/coarse_clips.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "davud/ui/widgets/painted.h"

namespace davud_ui::edit_window::clips {

namespace {

// The last clip look worked out, kept while neighbouring clips share it.
struct LookMemo {
  std::optional<davud_model::Rgb> base;
  bool muted = false;
  widgets::Rgba fill;
};

widgets::Rgba fill_of(const ClipPaint& context, const davud_model::clip::Clip& clip, bool automation_shown,
                      LookMemo& memo) {
  const davud_model::Rgb base = clip.color.value_or(context.track->color);
  // The session, the track and automation_shown are not compared, because the memo lives for one
  // lane_pieces call, during which they stay the same.
  if (!memo.base || *memo.base != base || memo.muted != clip.muted) {
    memo = {base, clip.muted, clip_look(*context.session, *context.track, clip, automation_shown).fill};
  }
  return memo.fill;
}

}  // namespace

std::vector<LanePiece> lane_pieces(const ClipPaint& context, const std::vector<const davud_model::clip::Clip*>& shown,
                                   bool automation_shown) {
  std::vector<LanePiece> pieces;
  const bool previews = context.trim.has_value() || context.fade_gesture.has_value();
  const float ppp = std::isfinite(context.pixels_per_point) && context.pixels_per_point > 0.0F
                        ? context.pixels_per_point
                        : 1.0F;
  const auto& selected_ids = context.session->edit.selected_clips;
  LookMemo memo;
  std::optional<CoarseBlock> open;
  std::int64_t first = 0;
  std::int64_t last = 0;
  const auto close = [&] {
    if (open) pieces.emplace_back(*open);
    open.reset();
  };
  for (const davud_model::clip::Clip* clip : shown) {
    const float x0 = x_at(context, clip->start);
    const float x1 = x_at(context, clip->end());
    // At 2 pixels per point a clip 0.4 points wide covers 0.8 pixels and is narrow. Non-finite
    // edges never count as narrow, which keeps them out of the integer cast below.
    const bool narrow = std::isfinite(x0) && std::isfinite(x1) && (x1 - x0) * ppp < 1.0F;
    if (previews || !narrow) {
      close();
      pieces.emplace_back(clip);
      continue;
    }
    // At 2 pixels per point a start of 10.3 points falls in column 20, so its block spans 10.0 to
    // 10.5 points.
    const auto column = static_cast<std::int64_t>(std::floor(x0 * ppp));
    if (open && column >= first && column <= last) {
      ++open->clips;  // the column already shows the clip before it
      continue;
    }
    const widgets::Rgba fill = fill_of(context, *clip, automation_shown, memo);
    const bool selected = std::find(selected_ids.begin(), selected_ids.end(), clip->id) != selected_ids.end();
    // A block grows only into the column touching it; a gap, another fill or another selection
    // state starts a new one.
    if (open && column == last + 1 && open->fill == fill && open->selected == selected) {
      last = column;
      open->right = static_cast<float>(last + 1) / ppp;
      ++open->clips;
      continue;
    }
    close();
    first = column;
    last = column;
    open = CoarseBlock{static_cast<float>(first) / ppp, static_cast<float>(last + 1) / ppp, fill, selected, 1};
  }
  close();
  return pieces;
}

void draw_block(const ClipPaint& context, const CoarseBlock& block) {
  ImDrawList& painter = *context.painter;
  const float top = context.lane.top + 1.0F;
  const float bottom = context.lane.bottom - 1.0F;
  // The negated comparisons also turn away NaN edges.
  if (!(bottom > top) || !(block.right > block.left)) return;
  widgets::vgradient(painter, widgets::Rect{block.left, top, block.right, bottom}, lightened(block.fill, 0.1F),
                     darkened(block.fill, 0.82F, 45.9F));
  if (block.selected) {
    painter.AddRectFilled(ImVec2(block.left, top), ImVec2(block.right, bottom),
                          widgets::packed(widgets::themed({0, 40, 104, 84}, {18, 58, 118, 46})));
  }
}

}  // namespace davud_ui::edit_window::clips
