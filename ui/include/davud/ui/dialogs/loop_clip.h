#pragma once
// The Loop Clip form: three choice cards (Repeats, Length, Fill the Gap),
// the reading of a typed length, the parameters of "clip.loop" and the strip
// that pictures the copies.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::dialogs {

// A Bars & Beats length: the whole numbers between "|", "." and spaces, in
// text order; none when a piece is not a signed 64-bit decimal integer.
std::optional<std::vector<std::int64_t>> loop_length(std::string_view text);

// The parameters of "clip.loop" for the form's state; none when its length
// cannot be used.
std::optional<Json> loop_params(const davud_model::session::Session& session, const ClipLooping& form);

// How many times the clip plays with these parameters; none when not known.
std::optional<double> loop_plays(const ClipLooping& form, const std::optional<Json>& params);

// The copies the strip pictures, in points from its left edge.
struct LoopBlock {
  float x = 0.0F;
  float width = 0.0F;
  float strength = 1.0F;  // 1, or fading out toward the end when filling a gap
  bool ring = false;      // wide enough for the circle at its centre
  friend bool operator==(const LoopBlock&, const LoopBlock&) = default;
};
struct LoopPicture {
  std::vector<LoopBlock> blocks;  // block 0 is the clip itself
  std::string label;              // empty: no label
};
LoopPicture loop_picture(float strip_width, std::uint8_t mode, std::optional<double> plays);

// One choice card; true when chosen this frame (a click on it, or use of its field).
bool loop_choice(widgets::Kit& kit, bool selected, std::string_view title, std::string_view explanation,
                 const std::function<bool()>& field);
// The strip of copies under the cards.
void loop_preview(std::uint8_t mode, std::optional<double> plays);

// Draws the form; the command when "Loop" is confirmed this frame.
std::optional<Command> loop_clip_form(widgets::Kit& kit, const davud_model::session::Session& session,
                                      ClipLooping& form, bool enter);

}  // namespace davud_ui::dialogs
