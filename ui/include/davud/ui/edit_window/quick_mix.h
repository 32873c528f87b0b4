#pragma once
// The quick mix strip: a track header's volume and pan readouts become drag
// controls, and while one is dragged a small floating strip (a standing
// fader for the volume, a slider across for the pan) shows the value under
// the pointer. Each drag is one undo step (merged commands under "fader:"
// or "pan:" and the track id). The arithmetic is plain; the toolkit parts
// gather input and draw.

#include <cstdint>
#include <string>
#include <string_view>

#include "davud/model/ids.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/state/edit_scroll.h"

struct ImDrawList;

namespace davud_kit::ui {
class Context;
}

namespace davud_ui::edit_window::quick_mix {

inline constexpr float kVolumeTravel = 78.0F;  // points of the standing fader
inline constexpr float kPanTravel = 76.0F;     // points of the slider across
inline constexpr float kPanDetent = 0.05F;     // of the travel each side of the centre
inline constexpr float kFine = 0.1F;           // with Ctrl or Command held

// The level the strip starts from and shows: the mixer's, -144 when not finite.
float shown_volume(const davud_model::track::Track& track) noexcept;
// The pan -1..1: the mono position, or the middle of a stereo pair.
float shown_pan(const davud_model::track::Track& track) noexcept;

// The strip's record at the start of a drag, placed so that its cap lies under the pointer.
layout::QuickMixKey volume_start(davud_model::TrackId track, float shown_db, const layout::Rect& anchor,
                                 scroll::Point pointer) noexcept;
layout::QuickMixKey pan_start(davud_model::TrackId track, float shown_pan, const layout::Rect& anchor,
                              scroll::Point pointer) noexcept;
// The change of the value for one frame's pointer movement: up raises the
// volume; right or up moves the pan right.
float drag_change(bool pan, bool fine, float dx, float dy) noexcept;
// The value after a change, within 0..1.
float moved(float value, float change) noexcept;
// The pan of a slider value, exactly 0 within the centre detent.
float pan_of(float value) noexcept;
// The level of a fader value, -144..+12 dB.
float volume_of(float value) noexcept;
// The strip's readouts: "-inf" at -143.9 dB and below, else one decimal.
std::string volume_text(float db);

// The strip's size: 34 x 130 for the volume, 176 x 32 for the pan.
layout::Rect strip_rect(const layout::QuickMixKey& key) noexcept;

// One readout of a track header as a drag control (pan false: volume).
void readout_key(const Host& host, davud_model::TrackId track, std::string_view track_name, const layout::Rect& readout,
                 const layout::Rect& anchor, bool pan, std::string_view text);
// Draws the strip while a readout is dragged and a pointer button is held.
void show(const Host& host);

// The slider across and the standing fader inside the strip's rectangle.
void across(davud_kit::ui::Context& kit, ImDrawList& painter, const layout::Rect& rect, float value);
void standing(davud_kit::ui::Context& kit, ImDrawList& painter, const layout::Rect& rect, float value);

}  // namespace davud_ui::edit_window::quick_mix
