#pragma once
// One track's lanes as the edit window paints them each frame: the lane
// background, the bar and grid lines, the ghost of a clip being trimmed,
// every clip that reaches into the visible time range (with its fades,
// crossfade mix, badges and selection tint), the other clip sets' lanes
// when the track shows them, the take being recorded, and the automation
// the lane shows with its selected and picked points.
//
// Entry point: `paint_lane`, called by the track row for its lane area.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "davud/model/automation_param.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/clips.h"
#include "davud/ui/edit_window/grid_lines.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/gesture.h"

struct ImDrawList;

namespace davud_ui::edit_window::lanes {

// What the running pointer gesture changes in the painting of clips.
struct GesturePaint {
  bool selection_drag = false;
  std::optional<clips::TrimPreview> trim;
  std::optional<clips::FadeGesture> fade;
  std::optional<davud_model::ClipId> trimmed_clip;  // whose material ghost shows

  friend bool operator==(const GesturePaint&, const GesturePaint&) = default;
};
GesturePaint gesture_paint(const std::optional<Gesture>& gesture);

// The time selection as a lane shows it: its edges' x (either may lie off the
// timeline) and the visible part between them. A lane shows it when its
// track is selected and the selection is not empty, while no clip is
// selected or a range is being dragged out.
struct SelectionBand {
  float xs = 0.0F;
  float xe = 0.0F;
  float left = 0.0F;   // max(xs, timeline left)
  float right = 0.0F;  // min(xe, timeline right), > left
  friend bool operator==(const SelectionBand&, const SelectionBand&) = default;
};
std::optional<SelectionBand> selection_band(const davud_model::session::Session& session, davud_model::TrackId track,
                                            const layout::Rect& timeline, bool selection_drag);

// A recording's live peaks for one track, held locked while the lane draws them.
struct LiveTake {
  std::unique_lock<std::mutex> lock;
  const std::vector<std::vector<std::pair<float, float>>>* channels = nullptr;
  std::uint32_t recorder_rate = 0;
};
class LiveTakes {
 public:
  virtual ~LiveTakes() = default;
  // None when no running recording feeds the track.
  virtual std::optional<LiveTake> live(davud_model::TrackId track) = 0;
};

// What the lane painting needs beyond the application and the session.
struct LaneInput {
  const std::optional<Gesture>* gesture = nullptr;
  std::optional<clips::PickedFade> picked_fade;
  std::optional<std::pair<davud_model::automation::AutoParam, std::int64_t>> picked_point;
  LiveTakes* live = nullptr;
};

// The clips of a set that reach into the timeline's visible x range, in
// their stored order. A set in start order stops at the first clip that
// starts right of the view.
std::vector<const davud_model::clip::Clip*> visible_clips(const davud_model::session::Session& session,
                                                          const davud_model::CowList<davud_model::clip::Clip>& clips,
                                                          const layout::Rect& timeline, bool in_order);
// True when the set's clips are in non-decreasing order of start.
bool in_start_order(const davud_model::CowList<davud_model::clip::Clip>& clips);

// The colour under the lanes' grid: the track background.
widgets::Rgba lane_background();

// The remove-silence dialog's preview on the lanes: while it is open the
// dialog hands over what it would cut (one record per track) whenever that
// changes, and takes it back when it closes. Kept in the id memory.
void show_remove_silence(const Host& host, std::vector<clips::TrackSilence> preview);
void hide_remove_silence(AppCore& core);
// The list shown now; none while no preview is open.
std::shared_ptr<const std::vector<clips::TrackSilence>> remove_silence_shown(const Host& host);

// Paints the track's lanes inside `row` (header and lanes) for `timeline`.
void paint_lane(const Host& host, ImDrawList& painter, const davud_model::track::Track& track, const layout::Rect& row,
                const layout::Rect& timeline, const LaneInput& input = {});

}  // namespace davud_ui::edit_window::lanes
