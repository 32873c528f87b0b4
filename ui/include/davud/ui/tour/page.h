#pragma once
// The Feature Tour page inside the Welcome screen: the list of clips on the
// left, the chosen clip's animation with its title and sentence on the
// right, and the demo song's button under the list when it is installed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/tour/player.h"
#include "davud/ui/video_track/texture.h"

namespace davud_ui::tour {

// The running animation of the page and the texture of its newest frame.
struct Stage {
  std::unique_ptr<Player> player;
  video_track::Texture texture;
  std::shared_ptr<video_track::TextureBin> bin = std::make_shared<video_track::TextureBin>();
  // Stops the animation and lets its texture go.
  void stop();
};

struct TourChoice {
  enum class Kind : std::uint8_t { Stay, Back, Pick, Demo };
  Kind kind = Kind::Stay;
  std::uint32_t clip = 0;  // Pick
  friend bool operator==(const TourChoice&, const TourChoice&) = default;
};

using davud_kit::layout::Rect;

// The clip list's row pitch: the height left for `count` rows, less 116
// for the demo block when it shows, held to 30 ... 58.
float row_pitch(float top, float bottom, std::size_t count, bool demo);
// Where the picture lies: right of the list, 1600 : 850, at the top, centred.
Rect picture_rect(const Rect& rect, float top);

// Draws the page into `rect` for the clip `clip` (held to the last one),
// starting or replacing the animation as needed; what the user chose.
TourChoice show(davud_kit::ui::Context& kit, const Rect& rect, std::uint32_t clip, Stage& stage, bool demo);

}  // namespace davud_ui::tour
