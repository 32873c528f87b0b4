#pragma once
// The Zenk6 console look: the grained panel behind every strip, the framed
// sections of the master strip with their lit keys, step selectors and
// pictured knobs, the OUTPUT section's sheen lamp, and the two needle
// meters. Every control edits one parameter of the master's console
// channel; keys and steps are one "mix.channel" step a click, knobs one
// merged step a drag.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "davud/model/ids.h"
#include "davud/ui/console/host.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::zenk6 {

inline constexpr widgets::Rgba kPanel{25, 25, 25, 255};
inline constexpr widgets::Rgba kLabel{232, 232, 228, 255};
inline constexpr widgets::Rgba kGreenLamp{110, 230, 150, 255};
inline constexpr widgets::Rgba kAmberLamp{240, 170, 60, 255};

// ---- plain arithmetic ----

// Each character followed by a space, the trailing space dropped.
std::string spaced_title(std::string_view title);
// The shown value of a choice as a step: rounded, saturating to 32 bits,
// not-a-number 0.
int step_of(float shown);
// The next step of a selector with steps 0..last, wrapping either way.
int next_step(int step, int last, bool forward);
// The sheen setting a shown value stands for: rounded, negatives off.
int sheen_of(float shown);

// The needle meters' modes and their memory between frames.
enum class MeterMode : std::uint8_t { Reduction, Output };
struct Needle {
  float level = 0.0F;     // smoothed reading, dB
  float position = 0.0F;  // 0 left end .. 1 right end, kept within -0.03..1.03
  float velocity = 0.0F;  // scale lengths per second
  float hold = 0.0F;      // seconds of clip hold left (output)
  bool primed = false;
};
// Where a reading lies on the scale: output (v + 30) / 55 to the 1.3rd
// power, reduction 1 - (v / 30) to the 0.58th, both clamped.
float scale_position(MeterMode mode, float db);
// One frame of the meter: the level follows its attack and release time
// constants, the needle a spring and damper in four sub-steps, the clip
// hold one second. `dt` counts at most 0.05 s.
Needle needle_step(Needle needle, MeterMode mode, float reading, bool clip, float dt);
// Whether a needle still moves (or a clip hold runs), so more frames are due.
bool needle_moving(const Needle& needle, MeterMode mode);
// The output meter's reading of two linear levels: 20 log10 of the larger
// plus 22, or -60 when it is at most 0.000001.
float output_reading(float left, float right);

// ---- painting and controls ----

void panel(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect);
// A Zenk6 picture as a texture, decoded on first use; none while it cannot be.
std::shared_ptr<widgets::PictureTexture> picture(widgets::Kit& kit, std::string_view name,
                                                 std::span<const unsigned char> bytes);
// The section frame with its spaced title across the top edge; returns the
// title plate grown by 3 above and below.
widgets::Rect section(ImDrawList& painter, const widgets::Rect& rect, std::string_view title);
widgets::Response key(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, std::string_view label, bool lit,
                      widgets::Rgba lamp, std::string_view tooltip);
// Sets a console switch or step as one step, and touches its automation.
void set_switch(const console::Host& host, davud_model::TrackId track, std::string_view param, float value);
void knob(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y, float radius,
          std::string_view param, std::string_view label, bool enabled);
void draw_knob(widgets::Kit& kit, ImDrawList& painter, float x, float y, float radius, float position, bool enabled);

void equalizer(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect);
void dynamics(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect);
void output(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect);

// One frame of the needle kept under `id`, without painting (a master
// scrolled out of view); true while it moves or a clip hold runs.
bool meter_advance(widgets::Kit& kit, widgets::Id id, MeterMode mode, float reading, bool clip, float dt);
// One needle meter; true while its needle moves or a clip hold runs, so
// the caller asks for another frame.
bool meter(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, widgets::Id id, MeterMode mode,
           float reading, bool clip, float dt);

}  // namespace davud_ui::zenk6
