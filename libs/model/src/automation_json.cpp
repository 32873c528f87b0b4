// The stored forms of automation points and lanes.

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/model/automation.h"
#include "json_support.h"

namespace davud_json {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;

namespace lane_json_detail {

constexpr std::array<Field, 3> kPointFields = {{{"at"}, {"value"}, {"curve", false}}};
constexpr std::array<Field, 3> kLaneFields = {{{"param"}, {"points"}, {"enabled", false}}};

float stored_curve(float curve) { return std::isfinite(curve) ? std::clamp(curve, -1.0F, 1.0F) : 0.0F; }

}  // namespace lane_json_detail

void Codec<AutomationPoint>::write(Writer& out, const AutomationPoint& point) {
  out.begin_object();
  write_field(out, "at", point.at);
  write_field(out, "value", point.value);
  const float curve = lane_json_detail::stored_curve(point.curve);
  if (curve != 0.0F) write_field(out, "curve", curve);
  out.end_object();
}

Result<AutomationPoint> Codec<AutomationPoint>::read(Reader& in) {
  AutomationPoint point;
  auto done = read_record(in, "struct AutomationPoint", lane_json_detail::kPointFields,
                          [&](std::size_t field, Reader& r) -> Result<void> {
                            switch (field) {
                              case 0: return read_into(r, point.at);
                              case 1: return read_into(r, point.value);
                              default: return read_into(r, point.curve);
                            }
                          }, 2);
  if (!done) return std::unexpected(std::move(done.error()));
  point.curve = lane_json_detail::stored_curve(point.curve);
  return point;
}

void Codec<AutomationLane>::write(Writer& out, const AutomationLane& lane) {
  out.begin_object();
  write_field(out, "param", lane.param);
  out.key("points");
  out.begin_array();
  for (const AutomationPoint& point : lane.points) {
    if (std::isfinite(point.value)) write_json(out, point);
  }
  out.end_array();
  write_field(out, "enabled", lane.enabled);
  out.end_object();
}

Result<AutomationLane> Codec<AutomationLane>::read(Reader& in) {
  AutomationLane lane;
  lane.enabled = false;  // a stored lane without the switch is off
  auto done = read_record(in, "struct AutomationLane", lane_json_detail::kLaneFields,
                          [&](std::size_t field, Reader& r) -> Result<void> {
                            switch (field) {
                              case 0: return read_into(r, lane.param);
                              case 1: return read_into(r, lane.points);
                              default: return read_into(r, lane.enabled);
                            }
                          }, 2);
  if (!done) return std::unexpected(std::move(done.error()));
  return lane;
}

}  // namespace davud_json
