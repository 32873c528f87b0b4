#pragma once
// The minimap strip: the whole project at once, one thin row per shown track
// with a bar for each run of neighbouring same-coloured clips, a frame around
// the part of the timeline the edit window shows and the play position.
// A click or drag centres the view on the pointer through "view.scroll".
//
// Entry point: `minimap` draws one frame of it into the current window and
// handles its pointer input; the parts below are its pieces.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::edit_window::minimap {

// One filled bar: a clip, or neighbouring clips of one colour on one track.
struct Run {
  layout::Rect rect;
  widgets::Rgba colour;

  friend bool operator==(const Run&, const Run&) = default;
};

// The runs as built for one document generation and one inner rectangle.
struct MinimapRuns {
  std::shared_ptr<const std::vector<Run>> runs;
  std::uint64_t generation = 0;
  layout::Rect inner;
};

// What the minimap keeps from frame to frame; the edit window owns one.
struct MinimapCache {
  std::optional<MinimapRuns> runs;
  std::optional<std::pair<std::uint64_t, std::int64_t>> content_end;  // (generation, end)
};

// The region inset by 8 points left and right and 4 top and bottom.
layout::Rect inner_rect(const layout::Rect& region) noexcept;
// T: the content end plus ten seconds, at least 1 sample.
std::int64_t total_length(std::int64_t content_end, std::uint32_t sample_rate) noexcept;
// The runs of the shown tracks' clips across the inner rectangle.
std::vector<Run> minimap_runs(const davud_model::session::Session& session, const layout::Rect& inner,
                              std::int64_t total);

// The session's content end, computed once per document generation.
std::int64_t content_end(const davud_engine::Engine& engine, MinimapCache& cache);
// The cached runs, rebuilt when the generation or the inner rectangle changed.
std::shared_ptr<const std::vector<Run>> runs_for(const davud_engine::Engine& engine, MinimapCache& cache,
                                                 const layout::Rect& inner);

// The view as fractions of T: L at the scroll, M at the view's end (the
// timeline counted at least 100 points wide); M may pass 1.
struct ViewSpan {
  double left = 0.0;
  double right = 0.0;
};
ViewSpan view_span(const davud_model::session::ZoomState& zoom, float timeline_width, std::int64_t total) noexcept;
// The frame around the view: M held at 1, 2 points above and below the strip.
layout::Rect view_frame(const layout::Rect& inner, const ViewSpan& span) noexcept;
// The scroll that centres the view on the pointer, as far as the project allows.
std::int64_t scroll_target(const layout::Rect& inner, const ViewSpan& span, std::int64_t total,
                           float pointer_x) noexcept;
// {"to": scroll_target(...)}, the parameters of "view.scroll".
nlohmann::ordered_json scroll_params(const layout::Rect& inner, const ViewSpan& span, std::int64_t total,
                                     float pointer_x);

// Runs, view frame and (when given) the play position's line.
void paint_minimap(ImDrawList& painter, const layout::Rect& inner, const std::vector<Run>& runs,
                   const ViewSpan& span, std::int64_t total, std::optional<std::int64_t> play_position);

// One frame of the minimap in `region` of the current toolkit window: draws
// it and, when it is clicked or dragged, runs "view.scroll" (its result is
// dropped). `timeline` is the edit window's lanes rectangle.
void minimap(davud_engine::Engine& engine, const layout::Rect& timeline, MinimapCache& cache,
             const layout::Rect& region);

}  // namespace davud_ui::edit_window::minimap
