#pragma once
// What the re-time tool shows on an audio clip: the time point marks (lines
// with a circle, anchors with a triangle), the band of a picked run, the
// new speed of each segment a running drag changes, the range of a range
// pick, and in place of the clip's waveform while points are dragged, its
// present audio laid out segment by segment as the drag would re-time it.
//
// The lane painting builds one `RetimeFrame` per lane and hands it to every
// clip it paints; the held pair of a running drag is worked out there once,
// for the clip the drag holds, and shared by the marks and the waveform.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/retime.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/clips.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/edit_window/retime.h"
#include "davud/ui/gesture.h"
#include "davud/ui/waveform/columns.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window::retime {

using HeldPair = std::pair<davud_model::retime::Retime, davud_model::retime::Retime>;

// The running re-time gesture and pick as one lane's clips see them.
struct RetimeFrame {
  const gesture::Retime* drag = nullptr;
  std::optional<HeldPair> held;  // of `drag`, when its clip lies in this lane
  const gesture::RetimeRange* range = nullptr;
  const RetimePick* pick = nullptr;
};

// Reads the gesture slot and the pick; works out the held pair when the
// dragged clip is among `track`'s active clips.
RetimeFrame retime_frame(const std::optional<Gesture>& slot, const std::optional<RetimePick>& pick,
                         const davud_model::track::Track& track);

// One time point as drawn: its id, screen x and whether it is an anchor.
struct PointMark {
  std::uint32_t id = 0;
  float x = 0.0F;
  bool anchor = false;
  friend bool operator==(const PointMark&, const PointMark&) = default;
};

// The points to draw on a clip, in order, strictly inside the clip: the held
// drag's points when a drag runs on it, else the map it plays; none outside
// re-time mode or for a clip that is not audio.
std::vector<PointMark> point_marks(const clips::ClipPaint& context, const davud_model::clip::Clip& clip);

// A clip whose colour asks for dark marks: the vivid look with a body luma above 140.
bool light_clip(widgets::Rgba body);

// A new speed a running drag gives one segment: its text and where it stands.
struct SpeedLabel {
  float x = 0.0F;  // the segment's centre
  std::string text;
  friend bool operator==(const SpeedLabel&, const SpeedLabel&) = default;
};
std::vector<SpeedLabel> speed_labels(const clips::ClipPaint& context, const davud_model::clip::Clip& clip);

// Marks, pick band, speeds and range pick, clipped to the visible clip.
void draw_points(const clips::ClipPaint& context, const davud_model::clip::Clip& clip, const layout::Rect& body,
                 const layout::Rect& visible, widgets::Rgba fill);

// One strip of the warped waveform: where it is drawn and what it maps.
struct HeldStrip {
  float left = 0.0F;
  float right = 0.0F;
  waveform::SpanMap span;
};
std::vector<HeldStrip> held_strips(const clips::ClipPaint& context, const davud_model::clip::Clip& clip,
                                   const layout::Rect& wave);

// Draws the warped waveform in place of the normal one; false (nothing
// drawn) unless a drag with a non-zero offset runs on the clip.
bool draw_held(const clips::ClipPaint& context, const davud_model::clip::Clip& clip,
               const davud_model::source::SourceAudio& audio, const layout::Rect& wave, widgets::Rgba colour);

}  // namespace davud_ui::edit_window::retime
