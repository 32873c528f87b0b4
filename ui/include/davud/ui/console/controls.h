#pragma once
// The console controls that edit a track's console channel: the picture
// knob with its shared drag law, the switch, the lit word key and the
// channel's compressor key. Immediate mode: each call senses and paints one
// control for this frame; only the decoded knob pictures outlive a call.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/model/console_param.h"
#include "davud/model/ids.h"
#include "davud/ui/console/host.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::console {

// The automation slot code of a strip's console channel.
inline constexpr std::size_t kChannelSlot = 253;

// Which knob picture a console knob shows.
enum class KnobArt : std::uint8_t { Low, Mid, High, Plain };
KnobArt knob_art_of(std::string_view param);

// ---- the drag law, as plain arithmetic ----

// A drag of `dy` points (up is negative) from `position`: 140 points cover
// the whole travel, 560 with Shift; clamped to 0..1.
float dragged_position(float position, float dy, bool fine);
// The sheet cell that shows a position: min(round(clamp(p) x 50), 50).
int knob_cell(float position);
// A bipolar parameter (below zero and about symmetric) has a long middle tick.
bool bipolar(const davud_model::console::ChannelParam& row);

struct KnobTick {
  float angle = 0.0F;  // radians from +x towards +y
  float inner = 0.0F;
  float outer = 0.0F;
  float width = 0.0F;
};
// The scale around a knob of `radius`: 11 ticks from radius 12 up, else 5,
// over 240 degrees through the top.
std::vector<KnobTick> knob_ticks(float radius, bool bipolar);

// Where a knob picture lies for a knob of `radius` centred at (x, y).
struct KnobPlacement {
  davud_kit::layout::Rect rect;
  std::array<float, 4> uv{};  // left, top, right, bottom of the cell in the sheet
};
KnobPlacement knob_placement(KnobArt art, float x, float y, float radius, float position);

// ---- controls ----

// Senses a console knob and edits its parameter: a drag is one merged
// "mix.channel" step, a double-click the default. The position (0..1) of
// the value to draw, or none when the parameter, the track or the track's
// channel value does not exist.
std::optional<float> knob_travel(const Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y,
                                 float radius, std::string_view param);
// A knob_travel painted as its picture (or by hand when the picture cannot
// be decoded), with its scale and the writing ring.
void channel_knob(const Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y, float radius,
                  std::string_view param, widgets::Rgba cap, bool lit);
// Sets a switch parameter on or off as one step.
void flip(const Host& host, davud_model::TrackId track, std::string_view param, bool on);
// A rectangular key with a lamp and a label; the caller acts on its clicks.
widgets::Response word_key(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, std::string_view label,
                           bool on, widgets::Rgba lamp, std::string_view tooltip);
// The channel's compressor key: a click flips "comp", a right-click opens
// or closes the track's compressor window.
void comp_key(const Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
              std::string_view label, bool on);

// The shown value of a console parameter (the automation's while it is
// read), or none when the track or the parameter does not exist.
std::optional<float> shown_param(const Host& host, davud_model::TrackId track, std::string_view param);
// The stored value of a console parameter.
std::optional<float> stored_param(const Host& host, davud_model::TrackId track, std::string_view param);

// Adds the track to the compressor windows, or takes it away when present.
void toggle_compressor_window(std::vector<davud_model::TrackId>& list, davud_model::TrackId track);

}  // namespace davud_ui::console
