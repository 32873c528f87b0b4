#pragma once
// A retime map: ties positions in the audio a clip was made from (the source
// side) to positions in the audio the clip plays (the played side) through
// time points, stretching the material between them.

#include <cstdint>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"

namespace davud_model::retime {

inline constexpr std::size_t kMaxPoints = 4096;

struct TimePoint {
  std::uint32_t id = 0;     // from 1; 0 is not a valid id
  std::int64_t source = 0;  // source-side position
  std::int64_t at = 0;      // played-side position
  bool anchor = false;

  friend bool operator==(const TimePoint&, const TimePoint&) = default;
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
  bool polyphonic = false;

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

template <>
struct davud_json::Codec<davud_model::retime::Retime> {
  static void write(Writer& out, const davud_model::retime::Retime& value);
  static Result<davud_model::retime::Retime> read(Reader& in);
};
