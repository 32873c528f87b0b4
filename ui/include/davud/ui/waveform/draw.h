#pragma once
// Drawing a source's audio into a rectangle as stacked channel lanes: one
// feathered mesh per lane in peak mode, a polyline of the samples in sample
// mode. The audio editor draws with its own zoom, a preview fade and a trial
// gain through cells set around one drawing call only.

#include <cstdint>
#include <functional>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/ui/waveform/columns.h"
#include "davud/ui/waveform/mesh.h"

struct ImDrawList;

namespace davud_ui::waveform {

// What every drawing call draws on and against.
struct WaveView {
  ImDrawList* painter = nullptr;  // clipped by the caller
  const davud_model::session::Session* session = nullptr;
  Rect timeline;  // its left edge is the x of the view's scroll position
  float pixels_per_point = 1.0F;
};

// The clip's audio from the clip's start and content offset, one to one.
void draw(const WaveView& view, const davud_model::clip::Clip& clip, const davud_model::source::SourceAudio& audio,
          std::size_t channels, const Rect& rect, widgets::Rgba colour);
void draw_span(const WaveView& view, const davud_model::clip::Clip& clip, const davud_model::source::SourceAudio& audio,
               std::size_t channels, const Rect& rect, widgets::Rgba colour, const SpanMap& span);
// draw with another zoom and a preview fade, for this one call.
void draw_zoomed_with_fade(const WaveView& view, double samples_per_point, std::int64_t scroll,
                           const davud_model::clip::Clip& clip, const davud_model::source::SourceAudio& audio,
                           std::size_t channels, const Rect& rect, widgets::Rgba colour, const Fade& fade);
// Runs body with every drawn value multiplied by gain (1 when it is not a
// positive finite number).
void with_gain(float gain, const std::function<void()>& body);

// Adds a mesh to the painter as one shape.
void add_mesh(ImDrawList& painter, const Mesh& mesh);

}  // namespace davud_ui::waveform
