#pragma once
// The audio editor's waveform canvas: zoom and scroll of the clip's view,
// the selection gesture, the context menu, the time ruler, and the waveform
// with its selection, cursor, playhead and the previews of the keys.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/audio_editor/view.h"
#include "davud/ui/synthetic_input.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::audio_editor {

// "m:ss.mmm" of a timeline position, negative positions as 0:00.000.
std::string time_text(std::int64_t position, std::uint32_t rate);

// The ruler's tick step in seconds: the first of the fixed steps at least 90
// points wide at that zoom, else ten minutes.
double ruler_step(std::uint32_t rate, double samples_per_point) noexcept;

// One ruler tick: its sample and its x.
struct Tick {
  std::int64_t sample = 0;
  float x = 0.0F;
};
// The ticks from the one at or before the view's left edge up to `right`.
std::vector<Tick> ruler_ticks(const View& view, float left, float right, std::uint32_t rate);

// The fade preview's 49 points between xs and xe over the area's top and bottom.
std::array<std::array<float, 2>, 49> fade_curve(bool is_fade_in, float bend, float xs, float xe, float top,
                                                float bottom) noexcept;

// Where the canvas draws: the waveform area and the ruler strip.
struct CanvasPlace {
  davud_kit::layout::Rect wave;
  davud_kit::layout::Rect ruler;
};

// One frame of the canvas; stores the view back.
void canvas(AppCore& core, davud_kit::ui::Context& kit, const synthetic::Feed& input, const OpenClip& open, View& view,
            const CanvasPlace& place);

}  // namespace davud_ui::audio_editor
