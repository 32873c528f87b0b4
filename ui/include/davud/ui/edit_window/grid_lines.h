#pragma once
// What a lane shows besides its clips: the bar and grid lines behind them,
// the take being recorded, the ghost of a trimmed clip's whole material and
// the ranges remove-silence would cut.
//
// Entry points, per frame: `GridLines::build` once for the visible range,
// then per lane `GridLines::draw`, `draw_live_take`, `draw_trim_ghost` and,
// while its preview is open, `draw_remove_silence`.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/ui/dialogs/silence_lanes.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/units.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::edit_window::clips {

// The x positions of the bar lines and the grid lines of one frame.
struct GridLines {
  std::vector<float> bars;
  std::vector<float> grid;

  // Bar lines when a bar is wider than 6 points; grid lines when they are
  // switched on in a grid edit mode and a step is wider than 7 points (or
  // clip and marker points count as grid).
  static GridLines build(const davud_model::session::Session& session, const layout::Rect& timeline);
  // 1-point vertical lines over the lane, bars first.
  void draw(ImDrawList& painter, const layout::Rect& lane) const;
};

// The overlay giving a target grey on the track background: white or black
// at an alpha (premultiplied).
widgets::Rgba overlay_for(float background_grey, float target_grey) noexcept;
widgets::Rgba bar_line_colour();
widgets::Rgba grid_line_colour();

// ---- the take being recorded ----

// Session samples one live entry covers (each entry is 128 frames of the
// recorder's input at `recorder_rate`).
double samples_per_entry(std::uint32_t session_rate, std::uint32_t recorder_rate) noexcept;

// Where the take lies: its waveform's origin and the shown extent.
struct LiveExtent {
  std::int64_t origin = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;

  friend bool operator==(const LiveExtent&, const LiveExtent&) = default;
};
// From the recorded length: for a loop recording (`pass`, the loop's length,
// as the recording was planned) only the current pass from the pass start
// (the first pass from `lead` into it when recording began while the loop
// played), else all of it from the pass start; limited to the punch range;
// none when empty. The plan decides, not today's loop options or selection.
std::optional<LiveExtent> live_extent(std::int64_t recorded, std::int64_t pass_start, std::optional<std::int64_t> pass,
                                      std::optional<davud_time::Range> punch, std::int64_t lead = 0);

// One track's live recording, read under its lock by the caller.
struct LiveInput {
  const std::vector<std::vector<std::pair<float, float>>>* channels = nullptr;  // (min, max) per 128 frames
  std::uint32_t recorder_rate = 0;                                                // the session's for a bus recorder
  std::int64_t pass_start = 0;
  std::optional<davud_time::Range> punch;
  std::optional<std::int64_t> pass;  // the loop's length when the recording loops its passes
  std::int64_t lead = 0;             // how far into the first pass the recording began
};
// The red take body and (unless the track shows blocks) its live waveform.
void draw_live_take(ImDrawList& painter, const davud_model::session::Session& session,
                    const davud_model::track::Track& track, const layout::Rect& timeline, const layout::Rect& lane,
                    const LiveInput& live, float pixels_per_point = 1.0F);

// ---- the trim ghost ----

// The extent of the ghost and whether each side reaches the material (round
// corners) rather than a neighbour or the clip itself.
struct GhostSpan {
  std::int64_t left = 0;
  std::int64_t right = 0;
  bool left_is_material = false;
  bool right_is_material = false;

  friend bool operator==(const GhostSpan&, const GhostSpan&) = default;
};
// None when the clip is not in the track's active set or has no material span.
std::optional<GhostSpan> trim_ghost_span(const davud_model::session::Session& session,
                                         const davud_model::track::Track& track, davud_model::ClipId clip);
// While a trim of `trimmed_clip` runs: the dimmed block of its material and
// (for plain audio of a loaded source) the dimmed waveform.
void draw_trim_ghost(ImDrawList& painter, const davud_model::session::Session& session,
                     const davud_model::track::Track& track, const layout::Rect& timeline, const layout::Rect& lane,
                     std::optional<davud_model::ClipId> trimmed_clip, float pixels_per_point = 1.0F);

// ---- remove silence ----

// What the remove-silence preview would cut from one track: (start, end)
// timeline positions. The open dialog hands one record per track to
// `lanes::show_remove_silence`; every lane of the track shows it.
using TrackSilence = dialogs::silence_lanes::TrackSilence;
// The ranges of the track's record (the first one listed), or none.
std::span<const std::pair<std::int64_t, std::int64_t>> silence_of(std::span<const TrackSilence> preview,
                                                                  davud_model::TrackId track);

void draw_remove_silence(ImDrawList& painter, const davud_model::session::Session& session,
                         const layout::Rect& timeline, const layout::Rect& lane,
                         std::span<const std::pair<std::int64_t, std::int64_t>> ranges);

}  // namespace davud_ui::edit_window::clips
