#pragma once
// The marks of a re-timed clip's time points over its content: a thin line
// at each point's place on the timeline with a small flag at its top, in
// the clip's ink. Clip painting draws them last, over everything else of
// the clip.

#include <vector>

#include "davud/model/clip.h"
#include "davud/ui/edit_window/clips.h"
#include "davud/ui/edit_window/layout.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window::retime {

// The x of each time point of a clip that plays its re-time map, in the
// points' order, limited to the visible content; none for any other clip.
std::vector<float> point_marks(const clips::ClipPaint& context, const davud_model::clip::Clip& clip,
                               const layout::Rect& visible);

// Draws the marks with the painter clipped to the visible content.
void draw_points(const clips::ClipPaint& context, const davud_model::clip::Clip& clip, const layout::Rect& content,
                 const layout::Rect& visible, widgets::Rgba fill);

}  // namespace davud_ui::edit_window::retime
