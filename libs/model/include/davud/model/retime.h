#pragma once
// A retime map: ties positions in the audio a clip was made from (the source
// side) to positions in the audio the clip plays (the played side) through
// time points, stretching the material between neighbouring points. The map
// is the piecewise-linear function through its knots: (from, start), every
// point, then (to, start + len); it continues with slope 1 outside them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"

namespace davud_model::retime {

inline constexpr std::size_t kMaxPoints = 4096;
// add() keeps a new point at least this many frames from its neighbours and
// the map's ends, on both sides.
inline constexpr std::int64_t kMinSpacing = 64;

struct TimePoint {
  std::uint32_t id = 0;     // from 1; 0 is not a valid id
  std::int64_t source = 0;  // source-side position
  std::int64_t at = 0;      // played-side position
  bool anchor = false;      // set as an anchor; no effect on the mapping

  friend bool operator==(const TimePoint&, const TimePoint&) = default;
};

// One knot of the map: a source-side and a played-side position.
struct Knot {
  std::int64_t source = 0;
  std::int64_t at = 0;

  friend bool operator==(const Knot&, const Knot&) = default;
};

struct Retime {
  SourceId original;         // the source the map was made from
  std::int64_t from = 0;     // source side of the first knot
  std::int64_t to = 1;       // source side of the last knot
  SourceId audio;            // the source the clip plays with the map applied
  std::int64_t start = 0;    // played side of the first knot
  std::int64_t len = 1;      // played-side distance from the first to the last knot
  std::vector<TimePoint> points;  // ascending by `at`
  std::uint32_t next = 1;    // the id of the next point added
  bool polyphonic = false;   // stretched in the polyphonic mode of the time warp

  // A map without points of `frames` frames (clamped to 1..2^40) of a source
  // onto itself.
  static Retime plain(SourceId source, std::int64_t frames);

  // Inserts a point in played-side order and returns its id; none (and no
  // change) when the map is full or the point would come within 63 frames of
  // a neighbouring knot on either side.
  std::optional<std::uint32_t> add(std::int64_t source, std::int64_t at, bool anchor);
  // The first point with that id, or none.
  const TimePoint* point(std::uint32_t id) const noexcept;
  // The point whose `at` is nearest to the position, if at most `distance`
  // away; of equally near points the earlier.
  const TimePoint* point_near(std::int64_t at, std::int64_t distance) const noexcept;

  // The knots, first and last included (at least two).
  std::vector<Knot> knots() const;
  // Source side to played side, and back. Neither allocates.
  std::int64_t at_of(std::int64_t source) const noexcept;
  std::int64_t source_of(std::int64_t at) const noexcept;
  // The knots enclosing a played-side position: the last one before it (or
  // the first knot) and the first one after it (or the last knot). A knot
  // exactly at the position belongs to neither side.
  std::pair<Knot, Knot> beside(std::int64_t at) const noexcept;

  // Whether the map can be rendered: every segment increases on both sides
  // and is stretched at most 4 times or squeezed to at least a quarter.
  bool sound() const noexcept;
  // Whether every segment has equal lengths on both sides (only shifts).
  bool is_even() const noexcept;

  // Brings a loaded map into its invariants: ends in range and ordered, at
  // most 4096 points, points strictly inside and increasing in both
  // coordinates with distinct non-zero ids, `next` above every id.
  void sanitize();

  friend bool operator==(const Retime&, const Retime&) = default;
};

}  // namespace davud_model::retime

template <>
struct davud_json::Codec<davud_model::retime::TimePoint> {
  static void write(Writer& out, const davud_model::retime::TimePoint& value);
  static Result<davud_model::retime::TimePoint> read(Reader& in);
};

// "polyphonic" is written only when set; "points", "next" and "polyphonic"
// may be missing on reading (none, 0, false).
template <>
struct davud_json::Codec<davud_model::retime::Retime> {
  static void write(Writer& out, const davud_model::retime::Retime& value);
  static Result<davud_model::retime::Retime> read(Reader& in);
};
