#pragma once
// Automation lanes: the breakpoint curve of one automatable parameter of a
// track, with the lookups the mixing engine reads on the audio thread and the
// edits that commands apply. Every edit keeps the points sorted by position
// with unique positions, and every value it stores finite and in the
// parameter's range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/automation_param.h"

namespace davud_model::automation {

struct AutomationPoint {
  std::int64_t at = 0;  // samples
  float value = 0.0F;   // in the parameter's own unit
  float curve = 0.0F;   // shape of the segment to the next point, -1 to 1; 0 is straight

  friend bool operator==(const AutomationPoint&, const AutomationPoint&) = default;
};

// The shaped fraction of a segment: t clamped to 0..1, bent by the curve
// (positive: fast start, 1 - (1 - t)^e; negative: slow start, t^e; with
// e = 1 + 4|curve|). A curve that is not finite or is 0 leaves t straight.
double bent(double t, float curve) noexcept;

// A playhead's place in a lane, kept between calls so that a lookup for a
// position near the previous one does not search the lane again. Any value is
// safe: a hint that does not fit the position is searched afresh.
struct LaneCursor {
  std::size_t count = 0;  // points at or before the last position looked up
};

// The positions `first..=last` around a looked-up position over which a
// lane's value follows one rule: a value held (the fallback of an empty lane,
// the first value up to the first point, the last from the last point on, a
// step) or the curve of one segment. Its value at a position inside is the
// lane's own there, so a playhead that stays inside needs no search. Empty
// (holds no position) as made.
struct LaneStretch {
  std::int64_t first = 1;
  std::int64_t last = 0;
  bool held = true;
  float from = 0.0F;        // the value held, or the segment's at its start
  float to = 0.0F;          // the segment's at its end
  float curve = 0.0F;       // the segment's
  std::int64_t start = 0;   // the segment's first point's position
  std::int64_t end = 0;     // its second point's position

  bool holds(std::int64_t pos) const noexcept { return first <= pos && pos <= last; }
  // For a position it holds.
  float value_at(std::int64_t pos) const noexcept { return held ? from : along_segment(pos); }

 private:
  float along_segment(std::int64_t pos) const noexcept;
};

struct AutomationLane {
  AutoParam param;
  std::vector<AutomationPoint> points;  // ascending by `at`
  bool enabled = true;  // the lane's switch; the operations here ignore it

  bool is_mute_like() const noexcept { return param.is_mute_like(); }

  // The value at a position: the fallback for an empty lane, the first value
  // before the first point, the last value after the last, a step on
  // mute-like lanes, otherwise the earlier point's curve between the two
  // points around the position. Allocates nothing; one binary search.
  float value_at(std::int64_t pos, float fallback) const noexcept;
  // The same value, starting from the cursor's place (and moving it).
  float value_at(std::int64_t pos, float fallback, LaneCursor& cursor) const noexcept;
  // The stretch that holds `pos`, its values those of `value_at` with the
  // same fallback.
  LaneStretch stretch_at(std::int64_t pos, float fallback) const noexcept;

  // Stores a value at a position (NaN as 0, clamped to the parameter's
  // range, mute-like values snapped to 0 or 1): replaces the value of a point
  // there, keeping its curve, or inserts a straight point.
  void set_point(std::int64_t at, float value);
  // set_point, then the point's curve (not finite: 0; clamped to -1..1).
  void put(std::int64_t at, float value, float curve);
  // Sets the curve of the point exactly at `at`; false when there is none.
  bool set_curve(std::int64_t at, float curve);
  // A copy of the point that opens the segment holding `pos`; none before the
  // first point, at or after the last, and on mute-like lanes.
  std::optional<AutomationPoint> segment_start(std::int64_t pos) const;
  // Removes the points with start <= at < end; returns how many went.
  std::size_t clear_range(std::int64_t start, std::int64_t end);
  // A flat stretch of `value` over start..=end (nothing when end <= start),
  // with guard points one sample either side that keep the curve outside the
  // range as it was.
  void write_range(std::int64_t start, std::int64_t end, float value, float fallback);
  // Moves every point at or after `from` by delta (never before 0), then
  // sorts and keeps the first point of each position.
  void shift_from(std::int64_t from, std::int64_t delta);
  // Removes interior points that a straight line reproduces within the
  // tolerance, keeping both ends and every point touching a curved segment;
  // returns how many went. Nothing for mute-like lanes or a NaN tolerance.
  std::size_t thin(float tolerance);

  friend bool operator==(const AutomationLane&, const AutomationLane&) = default;
};

}  // namespace davud_model::automation

// {"at": 0, "value": -6.0, "curve": 0.5}; "curve" is left out when 0 and read
// as 0 when absent; a curve read is made finite and held to -1..1.
template <>
struct davud_json::Codec<davud_model::automation::AutomationPoint> {
  static void write(Writer& out, const davud_model::automation::AutomationPoint& value);
  static Result<davud_model::automation::AutomationPoint> read(Reader& in);
};

// {"param": ..., "points": [...], "enabled": true}; a lane read without
// "enabled" is off. Points whose value is not finite are left out of the
// text: the repair on load would drop them anyway.
template <>
struct davud_json::Codec<davud_model::automation::AutomationLane> {
  static void write(Writer& out, const davud_model::automation::AutomationLane& value);
  static Result<davud_model::automation::AutomationLane> read(Reader& in);
};
