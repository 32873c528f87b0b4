#pragma once
// Side docks: the columns of tab groups against the left or right edge of a
// docking area, and the remembered state of a group and its column that lets
// a closed panel come back looking as before. Plain values; validation of a
// layout enforces the ranges, reading checks only JSON types.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/json/codec.h"
#include "davud/json/record.h"

namespace davud_kit::docking::dock_model {

enum class Side : std::uint8_t {
  Start,  // left edge; its column 0 is the leftmost
  End,    // right edge; its column 0 is the rightmost
};

inline constexpr std::array<std::string_view, 2> side_names{"Start", "End"};

template <class P>
struct Group {
  std::vector<P> panels;
  std::uint64_t active = 0;
  bool minimized = false;
  std::optional<float> height;  // absent: the view chooses

  friend bool operator==(const Group&, const Group&) = default;
};

template <class P>
struct Column {
  std::vector<Group<P>> groups;  // top to bottom
  float width = 0.0F;
  bool iconic = false;
  std::optional<float> iconic_width;

  friend bool operator==(const Column&, const Column&) = default;
};

struct ColumnLocation {
  Side side = Side::Start;
  float width = 0.0F;
  bool iconic = false;
  std::optional<float> iconic_width;

  friend bool operator==(const ColumnLocation&, const ColumnLocation&) = default;
};

struct GroupLocation {
  bool minimized = false;
  std::optional<float> height;
  std::optional<ColumnLocation> column;

  friend bool operator==(const GroupLocation&, const GroupLocation&) = default;
};

}  // namespace davud_kit::docking::dock_model

template <>
struct davud_json::Codec<davud_kit::docking::dock_model::Side> {
  using Side = davud_kit::docking::dock_model::Side;
  static void write(Writer& writer, Side side) {
    write_unit_variant(writer, davud_kit::docking::dock_model::side_names[static_cast<std::size_t>(side)]);
  }
  static Result<Side> read(Reader& reader) {
    auto index = read_unit_variant(reader, davud_kit::docking::dock_model::side_names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<Side>(*index);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::dock_model::Group<P>> {
  using Group = davud_kit::docking::dock_model::Group<P>;
  static constexpr std::array<Field, 4> fields{{{"panels"}, {"active"}, {"minimized", false}, {"height", false}}};
  static void write(Writer& writer, const Group& group) {
    writer.begin_object();
    write_field(writer, "panels", group.panels);
    write_field(writer, "active", group.active);
    write_field(writer, "minimized", group.minimized);
    write_field(writer, "height", group.height);
    writer.end_object();
  }
  static Result<Group> read(Reader& reader) {
    Group group;
    auto read = read_record(reader, "struct Group", fields, [&](std::size_t i, Reader& r) -> Result<void> {
      switch (i) {
        case 0: return read_into(r, group.panels);
        case 1: return read_into(r, group.active);
        case 2: return read_into(r, group.minimized);
        default: return read_into(r, group.height);
      }
    }, 2);
    if (!read) return std::unexpected(std::move(read.error()));
    return group;
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::dock_model::Column<P>> {
  using Column = davud_kit::docking::dock_model::Column<P>;
  static constexpr std::array<Field, 4> fields{{{"groups"}, {"width"}, {"iconic", false}, {"iconic_width", false}}};
  static void write(Writer& writer, const Column& column) {
    writer.begin_object();
    write_field(writer, "groups", column.groups);
    write_field(writer, "width", column.width);
    write_field(writer, "iconic", column.iconic);
    write_field(writer, "iconic_width", column.iconic_width);
    writer.end_object();
  }
  static Result<Column> read(Reader& reader) {
    Column column;
    auto read = read_record(reader, "struct Column", fields, [&](std::size_t i, Reader& r) -> Result<void> {
      switch (i) {
        case 0: return read_into(r, column.groups);
        case 1: return read_into(r, column.width);
        case 2: return read_into(r, column.iconic);
        default: return read_into(r, column.iconic_width);
      }
    }, 2);
    if (!read) return std::unexpected(std::move(read.error()));
    return column;
  }
};

template <>
struct davud_json::Codec<davud_kit::docking::dock_model::ColumnLocation> {
  using ColumnLocation = davud_kit::docking::dock_model::ColumnLocation;
  static constexpr std::array<Field, 4> fields{{{"side"}, {"width"}, {"iconic"}, {"iconic_width", false}}};
  static void write(Writer& writer, const ColumnLocation& column) {
    writer.begin_object();
    write_field(writer, "side", column.side);
    write_field(writer, "width", column.width);
    write_field(writer, "iconic", column.iconic);
    write_field(writer, "iconic_width", column.iconic_width);
    writer.end_object();
  }
  static Result<ColumnLocation> read(Reader& reader) {
    ColumnLocation column;
    auto read = read_record(reader, "struct ColumnLocation", fields, [&](std::size_t i, Reader& r) -> Result<void> {
      switch (i) {
        case 0: return read_into(r, column.side);
        case 1: return read_into(r, column.width);
        case 2: return read_into(r, column.iconic);
        default: return read_into(r, column.iconic_width);
      }
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return column;
  }
};

template <>
struct davud_json::Codec<davud_kit::docking::dock_model::GroupLocation> {
  using GroupLocation = davud_kit::docking::dock_model::GroupLocation;
  static constexpr std::array<Field, 3> fields{{{"minimized"}, {"height", false}, {"column", false}}};
  static void write(Writer& writer, const GroupLocation& group) {
    writer.begin_object();
    write_field(writer, "minimized", group.minimized);
    write_field(writer, "height", group.height);
    write_field(writer, "column", group.column);
    writer.end_object();
  }
  static Result<GroupLocation> read(Reader& reader) {
    GroupLocation group;
    auto read = read_record(reader, "struct GroupLocation", fields, [&](std::size_t i, Reader& r) -> Result<void> {
      switch (i) {
        case 0: return read_into(r, group.minimized);
        case 1: return read_into(r, group.height);
        default: return read_into(r, group.column);
      }
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return group;
  }
};
