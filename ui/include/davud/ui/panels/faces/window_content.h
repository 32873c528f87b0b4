#pragma once
// What a processor window holds: the face of a built-in processor under the
// window header (the sampler's strip between them), or in a small window the
// bare face with its close corner; a processor without a face keeps the
// generic header and parameter columns. UI thread only.

#include <string_view>

#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/faces/layout.h"
#include "davud/ui/panels/processor_window/slot_ref.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/panels/processor_window/host.h"

namespace davud_ui::panels::faces {

// The face a window shows: the small EQ for a 7-band EQ opened small or as a
// channel's curve EQ, else the face of its processor id, else none.
const Face* window_face(const plugins::PluginSlotRef& slot, bool small);

// The window's first size: the face with the header, the sampler's strip and
// the window's margins, or the generic size without a face.
Size window_size(const davud_dsp::PluginInfo& info, const Face* face, bool small, bool sampler_strip);

// Draws the inside of one processor window; clears `open` when it is closed from inside.
void window_content(const plugins::Host& host, widgets::Kit& kit, const plugins::PluginSlotRef& slot,
                    const davud_dsp::PluginInfo& info, const Face* face, bool small, std::string_view subtitle,
                    bool& open);

}  // namespace davud_ui::panels::faces
