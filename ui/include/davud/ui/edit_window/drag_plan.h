#pragma once
// Everything about a running clip move that does not depend on the pointer's
// horizontal offset: which grabbed clips may move, where each source track
// lands, the ripple slots of the destination tracks, the clip that snapping
// measures from and where the movable clips are now. Built once per change of
// its inputs and shared (immutable) by the drag driver and the move preview.

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "davud/engine/edit/placement.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"

namespace davud_ui::edit_window::drag {

using davud_model::ClipId;
using davud_model::TrackId;

struct ClipSpan {
  TrackId track;
  std::int64_t start = 0;
  std::int64_t length = 0;
  friend bool operator==(const ClipSpan&, const ClipSpan&) = default;
};

struct RippleEntry {
  TrackId track;            // a destination track
  std::int64_t base = 0;    // the earliest start of the clips landing there
  std::vector<std::int64_t> slots;  // ascending, with the grabbed clips lifted
  friend bool operator==(const RippleEntry&, const RippleEntry&) = default;
};

struct DragPlan {
  std::optional<davud_model::clip::Clip> anchor;  // the snapping reference
  std::vector<ClipSpan> spans;                    // movable grabbed clips, track then clip order
  std::vector<ClipId> movable;                    // the same clips' ids
  // (source, destination); empty on the same track; none when the move cannot land.
  std::optional<std::vector<davud_engine::edit::TrackPair>> destinations;
  std::vector<RippleEntry> ripple;  // ripple mode only
};

// The plan without a cache.
DragPlan build_drag_plan(const davud_model::session::Session& session, const std::vector<ClipId>& grabbed,
                         TrackId from_track, TrackId to_track, std::int64_t press_at);

// The last plan with the inputs it was built from. `generation` is the
// engine's revision, so a command run during the drag rebuilds the plan.
class DragPlanCache {
 public:
  std::shared_ptr<const DragPlan> get(const davud_model::session::Session& session, std::uint64_t generation,
                                      const std::vector<ClipId>& grabbed, TrackId from_track, TrackId to_track,
                                      std::int64_t press_at);
  // Plans built so far (a rebuild counts once).
  std::uint64_t builds() const noexcept { return builds_; }

 private:
  using Key = std::tuple<std::uint64_t, davud_model::session::EditMode, std::vector<ClipId>, TrackId, TrackId,
                         std::int64_t>;
  std::optional<Key> key_;
  std::shared_ptr<const DragPlan> plan_;
  std::uint64_t builds_ = 0;
};

}  // namespace davud_ui::edit_window::drag
