// The stored forms of automation points and lanes.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "davud/json/mapping.h"
#include "davud/model/automation.h"

namespace davud_json {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;

namespace {

// Keeps a curve within what JSON and the curve maths accept: NaN and infinities become 0
// (straight), 1.5 becomes 1. Both directions of the point codec pass through it, so a hand-edited
// file obeys the same range.
float stored_curve(float curve) { return std::isfinite(curve) ? std::clamp(curve, -1.0F, 1.0F) : 0.0F; }

// A lane's points; one whose value JSON cannot hold is left out.
struct FinitePoints {
  static void write(Writer& out, const std::vector<AutomationPoint>& points) {
    out.begin_array();
    for (const AutomationPoint& point : points) {
      // Skipping only the bad point keeps the rest of the lane: values 0, NaN, 1 are stored as two
      // points, and the curve then runs straight from the first to the last.
      if (std::isfinite(point.value)) write_json(out, point);
    }
    out.end_array();
  }
  static Result<std::vector<AutomationPoint>> read(Reader& in) { return read_json<std::vector<AutomationPoint>>(in); }
};

}  // namespace

template <>
struct Mapping<AutomationPoint> {
  static constexpr std::string_view expecting = "struct AutomationPoint";
  static void map(auto& io, auto& point) {
    io.required("at", point.at);
    io.required("value", point.value);
    io.omissible("curve", point.curve);
  }
};

// A stored lane without the switch is off.
template <>
struct Mapping<AutomationLane> {
  static constexpr std::string_view expecting = "struct AutomationLane";
  static void map(auto& io, auto& lane) {
    io.required("param", lane.param);
    io.required("points", lane.points, as<FinitePoints>);
    io.optional("enabled", lane.enabled, fallback(false));
  }
};

void Codec<AutomationPoint>::write(Writer& out, const AutomationPoint& point) {
  // The curve is corrected on a copy, so saving leaves the point in memory as it was.
  AutomationPoint stored = point;
  stored.curve = stored_curve(point.curve);
  write_mapped(out, stored);
}

Result<AutomationPoint> Codec<AutomationPoint>::read(Reader& in) {
  auto point = read_mapped<AutomationPoint>(in);
  // Only a point that was read is corrected; an error passes through unchanged. The value is not
  // held to the parameter's range here.
  if (point) point->curve = stored_curve(point->curve);
  return point;
}

void Codec<AutomationLane>::write(Writer& out, const AutomationLane& lane) { write_mapped(out, lane); }

Result<AutomationLane> Codec<AutomationLane>::read(Reader& in) { return read_mapped<AutomationLane>(in); }

}  // namespace davud_json
