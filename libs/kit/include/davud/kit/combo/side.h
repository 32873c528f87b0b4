#pragma once
// On which side of its anchor a popup list opens, kept while the list stays
// open so that a list whose size changes never jumps.

#include <optional>
#include <utility>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"

namespace davud_kit::combo {

enum class Align : std::uint8_t { Start, Center, End };

// The point of the anchor placed on the point of the list, per axis.
struct Alignment {
  Align anchor_x = Align::Start;
  Align anchor_y = Align::End;
  Align list_x = Align::Start;
  Align list_y = Align::Start;
  friend bool operator==(const Alignment&, const Alignment&) = default;

  static Alignment below(bool mirrored) {
    const Align x = mirrored ? Align::End : Align::Start;
    return {x, Align::End, x, Align::Start};
  }
  static Alignment above(bool mirrored) {
    const Align x = mirrored ? Align::End : Align::Start;
    return {x, Align::Start, x, Align::End};
  }
  Alignment flipped() const {
    auto flip = [](Align a) { return a == Align::Start ? Align::End : a == Align::End ? Align::Start : a; };
    return {anchor_x, flip(anchor_y), list_x, flip(list_y)};
  }
};

// The vertical room an alignment gives a list inside `content`.
float room(const Alignment& a, float anchor_top, float anchor_bottom, const layout::Rect& content);

// The preferred alignment when the list of `size` fits there, else the first
// alternative that fits, else the preferred one.
Alignment best_alignment(const Alignment& preferred, const std::vector<Alignment>& alternatives,
                         const layout::Rect& anchor, std::pair<float, float> size, const layout::Rect& content);

// What the list remembers of itself between frames: its last size, whether
// it was shown in the previous pass.
struct ListState {
  std::uint64_t shown_pass = 0;
  std::optional<std::pair<float, float>> size;
};

struct Popup {
  ui::Id id = 0;
  layout::Rect anchor;
  Alignment preferred;
  std::vector<Alignment> alternatives;
  std::pair<float, float> expected_size{0.0F, 0.0F};
};

bool shown_last_pass(ui::Context& kit, ui::Id list);
std::optional<std::pair<float, float>> last_size(ui::Context& kit, ui::Id list);
bool popup_open(ui::Context& kit, ui::Id list);

// The side of `popup` this pass, and whether it is (or just became) the
// remembered one.
std::pair<Alignment, bool> side(ui::Context& kit, const Popup& popup, bool peek);

// The pure rule behind `side` once the list is open and was shown.
Alignment choose_side(const Alignment& best, std::optional<float> last_height,
                      std::optional<std::pair<float, float>> anchor_extent, const layout::Rect& content);

}  // namespace davud_kit::combo
