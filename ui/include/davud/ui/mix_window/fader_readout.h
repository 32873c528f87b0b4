#pragma once
// The level tip over a fader's cap while automation is written: the stored
// level for three seconds after it last changed or after the hand took the
// fader, gone at once when the hand lets go of a fader it did not move.

#include <array>
#include <limits>
#include <string>

#include "davud/kit/layout/rect.h"
#include "davud/model/automation_param.h"
#include "davud/ui/mix_window/faders.h"
#include "davud/ui/mix_window/host.h"

namespace davud_ui {

// One fader's tip between frames.
struct FaderTip {
  float value = 0.0F;  // the stored level last seen, dB
  double since = -std::numeric_limits<double>::infinity();  // the last change; -inf: no tip runs
  bool held = false;  // the hand moves this fader
};

}  // namespace davud_ui

namespace davud_ui::mix_window {

inline constexpr double kFaderTipSeconds = 3.0;

// A fresh entry for a track first drawn at level `stored`.
FaderTip new_fader_tip(float stored);
// One frame of a tip: the stored level, whether the hand holds the fader, the clock.
void fader_tip_step(FaderTip& tip, float stored, bool held, double now);
// Seconds the tip still shows from `now`; none left at 0 or below.
double fader_tip_left(const FaderTip& tip, double now);
// Whether a tip may show at all: while playing, in a mode above Read, with
// the level recorded.
bool fader_tip_allowed(bool playing, davud_model::automation::AutomationMode mode, bool records_volume);
// "-∞ dB" at or below -143.9 dB, else the level signed with one decimal: "+1.5 dB".
std::string fader_tip_text(float stored_db);
// The tip's box for a text of that size over a cap centred at (cap_x, cap_y),
// kept inside the window's content area.
davud_kit::layout::Rect fader_tip_box(std::array<float, 2> text_size, float cap_x, float cap_y,
                                      const davud_kit::layout::Rect& content);

// What the tip showed, and in which toolkit frame.
struct ReadoutDrawn {
  std::string text;
  int frame = 0;
};
davud_kit::ui::Id fader_readout_id(davud_model::TrackId track);
davud_kit::ui::Id fader_tip_id(davud_model::TrackId track);

// The tip of one strip's fader, each frame after the fader; `on_fader` is
// whether a pointer button is held on it.
void fader_readout(const Host& host, widgets::Kit& kit, const davud_model::track::Track& track, const FaderBand& band,
                   bool on_fader);

}  // namespace davud_ui::mix_window
