#pragma once
// Where a console look meets the strip: the panel every strip wears, and on
// the master strip the meters, the channel sections and the output section
// of the master's console model (Zenk6 or Coriel; the Kestra master keeps
// its own panels).

#include <cstdint>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/mix_window/strip.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::console {

// The Zenk6 panel, the Coriel panel or the Kestra plate (seeded by the track).
void look_panel(widgets::Kit& kit, ImDrawList& painter, mix_window::Desk desk, const widgets::Rect& rect,
                std::uint64_t seed);
// The master's meters of a Zenk6 or Coriel console; asks for frames while a
// needle still swings.
void master_meters(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk, davud_model::TrackId master,
                   const widgets::Rect& rect);
// The same meters' needles moved one frame without painting, while the
// master is scrolled out of view.
void master_meters_advance(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk,
                           davud_model::TrackId master);
// The master's framed channel sections: EQUALIZER and DYNAMICS (Zenk6) or
// EQUALISER and DYNAMICS (Coriel), stacked 6 points apart from the top.
void master_channel(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk, davud_model::TrackId master,
                    const widgets::Rect& rect);
// The master's OUTPUT (Zenk6), or FILTERS and OUTPUT side by side (Coriel).
void master_output(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk, davud_model::TrackId master,
                   const widgets::Rect& rect);

}  // namespace davud_ui::console
