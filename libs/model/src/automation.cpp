#include "davud/model/automation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "json_support.h"

namespace davud_model::automation {

std::pair<float, float> AutoParam::value_range() const noexcept {
  switch (kind) {
    case Kind::Volume:
    case Kind::SendLevel:
      return {-144.0F, 12.0F};
    case Kind::Pan:
    case Kind::SendPan:
      return {-1.0F, 1.0F};
    case Kind::Mute:
    case Kind::SendMute:
      return {0.0F, 1.0F};
    case Kind::Plugin:
      break;
  }
  return {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()};
}

}  // namespace davud_model::automation

namespace davud_json {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;
using davud_model::automation::AutoParam;

namespace {

constexpr std::array<Variant, 7> kAutoParamVariants = {{
    {"Volume", VariantShape::Unit},
    {"Pan", VariantShape::Newtype},
    {"Mute", VariantShape::Unit},
    {"SendLevel", VariantShape::Newtype},
    {"SendPan", VariantShape::Newtype},
    {"SendMute", VariantShape::Newtype},
    {"Plugin", VariantShape::Struct},
}};

constexpr std::array<Field, 2> kPluginParamFields = {{{"slot"}, {"param"}}};
constexpr std::array<Field, 3> kPointFields = {{{"at"}, {"value"}, {"curve", false}}};
constexpr std::array<Field, 3> kLaneFields = {{{"param"}, {"points"}, {"enabled", false}}};

// A curve that is not finite is straight; others are held to -1..1.
float sane_curve(float curve) { return std::isfinite(curve) ? std::clamp(curve, -1.0F, 1.0F) : 0.0F; }

}  // namespace

void Codec<AutoParam>::write(Writer& out, const AutoParam& p) {
  const std::string_view name = kAutoParamVariants[static_cast<std::size_t>(p.kind)].name;
  switch (p.kind) {
    case AutoParam::Kind::Volume:
    case AutoParam::Kind::Mute:
      write_unit_variant(out, name);
      return;
    case AutoParam::Kind::Plugin:
      write_variant(out, name, [&](Writer& w) {
        w.begin_object();
        write_field(w, "slot", p.index);
        write_field(w, "param", p.param);
        w.end_object();
      });
      return;
    default:
      write_variant(out, name, [&](Writer& w) { w.integer(p.index); });
      return;
  }
}

Result<AutoParam> Codec<AutoParam>::read(Reader& in) {
  AutoParam p;
  auto index = read_variant(in, kAutoParamVariants, [&](std::size_t variant, Reader& r) -> Result<void> {
    if (variant != static_cast<std::size_t>(AutoParam::Kind::Plugin)) return read_into(r, p.index);
    return read_record(r, "struct variant AutoParam::Plugin", kPluginParamFields,
                       [&](std::size_t field, Reader& rr) -> Result<void> {
                         return field == 0 ? read_into(rr, p.index) : read_into(rr, p.param);
                       });
  });
  if (!index) return std::unexpected(std::move(index.error()));
  p.kind = static_cast<AutoParam::Kind>(*index);
  return p;
}

void Codec<AutomationPoint>::write(Writer& out, const AutomationPoint& point) {
  out.begin_object();
  write_field(out, "at", point.at);
  write_field(out, "value", point.value);
  const float curve = sane_curve(point.curve);
  if (curve != 0.0F) write_field(out, "curve", curve);
  out.end_object();
}

Result<AutomationPoint> Codec<AutomationPoint>::read(Reader& in) {
  AutomationPoint point;
  auto done = read_record(in, "struct AutomationPoint", kPointFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, point.at);
      case 1: return read_into(r, point.value);
      default: return read_into(r, point.curve);
    }
  }, 2);
  if (!done) return std::unexpected(std::move(done.error()));
  point.curve = sane_curve(point.curve);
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
  auto done = read_record(in, "struct AutomationLane", kLaneFields, [&](std::size_t field, Reader& r) -> Result<void> {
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
