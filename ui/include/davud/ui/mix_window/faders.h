#pragma once
// The fader and meter band of a strip: the level fader, whose drag is one
// undo step of `mix.volume` moving the other selected faders by as many dB,
// and the track's meters (mono, a pair, or one per channel).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/mix_window/strip.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui::mix_window {

using Level = std::pair<davud_model::TrackId, float>;

// The other selected tracks that follow a grabbed fader: none unless the
// grabbed track is one of two or more selected tracks; video tracks and
// ids not in the session are left out. `shown` gives each one's level.
std::vector<Level> linked_faders(const davud_model::session::Session& session, davud_model::TrackId grabbed,
                                 bool loose, const std::function<float(const davud_model::track::Track&)>& shown);
// The "levels" of one fader frame: the grabbed track at `level`, then each
// linked track moved by as many dB from its start, within -144..+12.
std::vector<Level> fader_levels(davud_model::TrackId grabbed, float level, float grabbed_start,
                                const std::vector<Level>& linked);

// The section's rectangles for a strip's inner left, width, top and bottom.
struct FaderBand {
  widgets::Rect fader;
  widgets::Rect meter;
  bool multichannel = false;
  bool mono = false;
};
FaderBand fader_band(const StripCtx& strip, float top, const davud_model::session::Session& session);

// The gain-reduction number drawn above the meter: "-" and the reduction
// (dB, positive) in whole dB, or nothing at 0.1 dB and below.
std::optional<std::string> reduction_text(float reduction_db);

float fader_and_meter(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top);
// The meter levels a strip keeps between frames (one per channel of a
// multichannel meter) moved one frame without drawing, while the strip is
// scrolled out of view.
void meter_levels_advance(const Host& host, widgets::Kit& kit, const davud_model::session::Session& session,
                          const davud_model::track::Track& track);

}  // namespace davud_ui::mix_window
