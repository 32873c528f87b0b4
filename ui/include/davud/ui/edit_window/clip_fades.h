#pragma once
// The fades and the crossfade over a clip's body: the previewed fade
// curves, the highlight of the picked fade, the boundaries and the handles
// the Smart tool drags. `paint_clip` draws them through `draw_fades`.

#include "davud/ui/edit_window/clips.h"

namespace davud_ui::edit_window::clips {

// The fade handles may show: not on automation, with the Smart tool, on a
// lane that does not show automation.
bool smart_handles(const ClipPaint& context, bool automation_shown);

// The fade-in and fade-out of `fades`, then the crossfade with the
// overlapping predecessor (when there is one).
void draw_fades(const ClipPaint& context, const davud_model::clip::Clip& clip, const ClipGeometry& geometry,
                const ClipLook& look, const FadePair& fades, const davud_model::clip::Clip* predecessor,
                bool automation_shown);

}  // namespace davud_ui::edit_window::clips
