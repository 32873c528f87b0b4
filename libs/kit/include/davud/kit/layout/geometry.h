#pragma once
// How a split divides its area: the direction, and the share or fixed extent
// of its children. Shared by the docking model and the docking view.

#include <array>
#include <cstdint>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/json/record.h"

namespace davud_kit::layout::geometry {

enum class SplitAxis : std::uint8_t {
  Horizontal,  // side by side, `first` on the left
  Vertical,    // stacked, `first` on top
};

struct SplitSize {
  enum class Kind : std::uint8_t {
    Ratio,        // share of the extent given to `first`, 0 to 1
    FixedFirst,   // fixed extent of `first`
    FixedSecond,  // fixed extent of `second`
  };
  Kind kind = Kind::Ratio;
  float value = 0.5F;

  static SplitSize ratio(float share) { return {Kind::Ratio, share}; }
  static SplitSize fixed_first(float extent) { return {Kind::FixedFirst, extent}; }
  static SplitSize fixed_second(float extent) { return {Kind::FixedSecond, extent}; }

  friend bool operator==(const SplitSize&, const SplitSize&) = default;
};

inline constexpr std::array<std::string_view, 2> split_axis_names{"Horizontal", "Vertical"};
inline constexpr std::array<std::string_view, 3> split_size_names{"Ratio", "FixedFirst", "FixedSecond"};

}  // namespace davud_kit::layout::geometry

template <>
struct davud_json::Codec<davud_kit::layout::geometry::SplitAxis> {
  using SplitAxis = davud_kit::layout::geometry::SplitAxis;
  static void write(Writer& writer, SplitAxis axis) {
    write_unit_variant(writer, davud_kit::layout::geometry::split_axis_names[static_cast<std::size_t>(axis)]);
  }
  static Result<SplitAxis> read(Reader& reader) {
    auto index = read_unit_variant(reader, davud_kit::layout::geometry::split_axis_names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<SplitAxis>(*index);
  }
};

template <>
struct davud_json::Codec<davud_kit::layout::geometry::SplitSize> {
  using SplitSize = davud_kit::layout::geometry::SplitSize;
  static constexpr std::array<Variant, 3> variants{{
      {"Ratio", VariantShape::Newtype},
      {"FixedFirst", VariantShape::Newtype},
      {"FixedSecond", VariantShape::Newtype},
  }};
  static void write(Writer& writer, const SplitSize& size) {
    write_variant(writer, variants[static_cast<std::size_t>(size.kind)].name,
                  [&](Writer& w) { w.number(size.value); });
  }
  static Result<SplitSize> read(Reader& reader) {
    float value = 0.0F;
    auto index = read_variant(reader, variants, [&](std::size_t, Reader& r) { return read_into(r, value); });
    if (!index) return std::unexpected(std::move(index.error()));
    return SplitSize{static_cast<SplitSize::Kind>(*index), value};
  }
};
