#pragma once
// The pan band of a strip: one or two pan knobs with typed readouts, or the
// surround panner for a mono or stereo track feeding a surround bus or
// output; and the two pan operations other views use.

#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/mix_window/strip.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui::mix_window {

// The pan values `set_track_pan` sends for a track's pan list moved to `value`:
// one value, or a pair that keeps its relative width.
std::vector<float> track_pan_values(const std::vector<float>& pan, float value);
void set_track_pan(const Host& host, davud_model::TrackId track, float value);
float shown_track_pan(const Host& host, const davud_model::track::Track& track);

// Whether the band shows the surround panner, and the band's height without drawing.
bool shows_surround(const davud_model::session::Session& session, const davud_model::track::Track& track);
float pan_band_height(const davud_model::session::Session& session, const davud_model::track::Track& track,
                      float inner_width);

float pan_section(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top);

}  // namespace davud_ui::mix_window
