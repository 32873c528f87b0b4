/*
 * Turns track heights into points and back, steps between presets and reads heights from JSON in
 * several spellings. A height is a preset, a custom number of points or a fit with its own number.
 * The kind's numeric value indexes the tables: Custom is 0, the seven sizes are 1 to 7 and Fit is
 * 8. Reading accepts a bare name or an object with a single key, and writing uses the current
 * names alone.
 */
#include "davud/model/track_height.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "davud/json/record.h"

namespace davud_model::track {
namespace {

// Heights of Size1 ... Size7.
constexpr std::array<float, 7> kPresetPoints = {16.0F, 24.0F, 46.0F, 88.0F, 132.0F, 220.0F, 440.0F};
constexpr float kShortest = 16.0F;
constexpr float kTallest = 440.0F;

// Entry i is another name for the size at i + 1 in kVariantNames, so the two lists must stay in
// step.
constexpr std::array<std::string_view, 7> kOlderNames = {"Micro", "Mini", "Small", "Medium", "Large", "Jumbo", "Extreme"};
constexpr std::array<std::string_view, 9> kVariantNames = {"Custom", "Size1", "Size2", "Size3", "Size4",
                                                           "Size5", "Size6", "Size7", "Fit"};

TrackHeight preset_at(std::size_t index) { return TrackHeight::size(static_cast<int>(index) + 1); }

}  // namespace

float TrackHeight::points() const noexcept {
  switch (kind) {
    case Kind::Custom: return std::clamp(static_cast<float>(payload), kShortest, kTallest);
    // Fit has a lower bound only: a payload of 600 stays 600, where Custom would give 440.
    case Kind::Fit: return std::max(static_cast<float>(payload), kShortest);
    default: return kPresetPoints[static_cast<std::size_t>(kind) - 1];
  }
}

// NaN is caught first, since clamping would pass it on. After clamping, the rounded value fits the
// 16-bit payload: 45.6 becomes 46 and so Size3, while 100.4 becomes a custom 100.
TrackHeight TrackHeight::from_points(float points) noexcept {
  const float p = std::isnan(points) ? kShortest : std::clamp(points, kShortest, kTallest);
  const float v = std::round(p);
  for (std::size_t i = 0; i < kPresetPoints.size(); ++i) {
    if (v == kPresetPoints[i]) return preset_at(i);
  }
  return custom(static_cast<std::uint16_t>(v));
}

// Looks for the nearest preset strictly beyond the current height: from 100 points, up gives 132
// and down gives 88. With no preset further that way, the height is returned unchanged.
TrackHeight TrackHeight::step(bool taller) const noexcept {
  const float h = points();
  if (taller) {
    for (std::size_t i = 0; i < kPresetPoints.size(); ++i) {
      if (kPresetPoints[i] > h) return preset_at(i);
    }
  } else {
    // Counts down with the test before the decrement, so index 0 is visited and the unsigned index
    // never wraps within the loop.
    for (std::size_t i = kPresetPoints.size(); i-- > 0;) {
      if (kPresetPoints[i] < h) return preset_at(i);
    }
  }
  return *this;
}

std::optional<TrackHeight> TrackHeight::from_id(std::string_view text) noexcept {
  if (text.size() != 1 || text[0] < '1' || text[0] > '7') return std::nullopt;
  return size(text[0] - '0');
}

std::optional<TrackHeight> HeightVisitor::preset(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kOlderNames.size(); ++i) {
    if (name == kVariantNames[i + 1] || name == kOlderNames[i]) return preset_at(i);
  }
  return std::nullopt;
}

}  // namespace davud_model::track

namespace davud_json {

using davud_model::track::HeightVisitor;
using davud_model::track::TrackHeight;

namespace {

constexpr std::string_view kOneVariant = "one variant";

Result<TrackHeight> from_name(Reader& in, std::string_view name) {
  if (auto preset = HeightVisitor::preset(name)) return *preset;
  // A bare "Fit" carries no number, so it becomes Size4; from_object treats a null value the same
  // way.
  if (name == "Fit") return TrackHeight::size(4);
  if (name == "Custom") return std::unexpected(in.fail(invalid_type(Unexpected::unit_variant(), "a height in points")));
  return std::unexpected(in.fail(unknown_variant(name, davud_model::track::kVariantNames)));
}

Result<TrackHeight> from_object(Reader& in) {
  if (auto begin = in.begin_object(); !begin) return std::unexpected(std::move(begin.error()));
  auto key = in.next_key();
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(in.fail(invalid_length(0, kOneVariant)));
  // Copied because the name is still needed after the reader has moved on to the value.
  const std::string name(**key);

  TrackHeight height;
  if (name == "Custom" || name == "Fit") {
    // The value's kind is looked at without consuming it, as Fit takes either null or a number.
    // Custom takes only a number.
    auto kind = in.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (name == "Fit" && *kind == Kind::Null) {
      if (auto null = in.read_null(); !null) return std::unexpected(std::move(null.error()));
      height = TrackHeight::size(4);
    } else {
      auto points = in.read_int<std::uint16_t>();
      if (!points) return std::unexpected(std::move(points.error()));
      height = name == "Custom" ? TrackHeight::custom(*points) : TrackHeight::fit(*points);
    }
  } else if (auto preset = HeightVisitor::preset(name)) {
    // A preset has nothing to carry, so its value must be null, as in {"Size3": null}.
    if (auto null = in.read_null(); !null) return std::unexpected(std::move(null.error()));
    height = *preset;
  } else {
    return std::unexpected(in.fail(unknown_variant(name, davud_model::track::kVariantNames)));
  }

  // The object must be read to its end, which also shows whether a second key follows; exactly one
  // is allowed.
  auto more = in.next_key();
  if (!more) return std::unexpected(std::move(more.error()));
  if (*more) return std::unexpected(in.fail(invalid_length(2, kOneVariant)));
  return height;
}

}  // namespace

// Heights with a payload are written as a variant holding the number, the others as a bare name.
// Older names are never written, so a height read under one is saved under its Size name.
void Codec<TrackHeight>::write(Writer& out, const TrackHeight& value) {
  const std::string_view name = davud_model::track::kVariantNames[static_cast<std::size_t>(value.kind)];
  if (value.has_payload()) {
    write_variant(out, name, [&](Writer& w) { w.integer(value.payload); });
  } else {
    write_unit_variant(out, name);
  }
}

Result<TrackHeight> Codec<TrackHeight>::read(Reader& in) {
  auto kind = in.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Kind::String) {
    auto name = in.read_str("a track height");
    if (!name) return std::unexpected(std::move(name.error()));
    return from_name(in, std::string(*name));
  }
  if (*kind == Kind::Object) return from_object(in);
  return std::unexpected(in.unexpected_value("a track height"));
}

}  // namespace davud_json
