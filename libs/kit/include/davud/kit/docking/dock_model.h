/*
 * Defines the plain values that describe docked columns and their remembered places, and ties each
 * to its JSON form. Columns own their groups and groups own their panels by value, so copying a
 * column copies the whole tree below it. Every struct has a Mapping that lists its fields once and
 * a Codec that hands this list to write_mapped or read_mapped. Side has no fields and goes through
 * a table of names instead.
 */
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
#include "davud/json/mapping.h"
#include "davud/json/record.h"

namespace davud_kit::docking::dock_model {

// The enumerator values double as positions in side_names, Start at 0 and End at 1, so a change of
// order or a new side must be made in both places.
enum class Side : std::uint8_t {
  Start,  // left edge; its column 0 is the leftmost
  End,    // right edge; its column 0 is the rightmost
};

// These strings are the stored form of a side; renaming one changes which saved layouts can be
// read.
inline constexpr std::array<std::string_view, 2> side_names{"Start", "End"};

template <class P>
struct Group {
  std::vector<P> panels;
  // Nothing in the type ties this to the size of panels: a default-built group has active 0 and no
  // panels, so check for an empty list before using it as an index.
  std::uint64_t active = 0;
  bool minimized = false;
  std::optional<float> height;  // absent: the view chooses

  // Compares panels in order and heights exactly, without tolerance, and needs P to be comparable
  // with ==.
  friend bool operator==(const Group&, const Group&) = default;
};

template <class P>
struct Column {
  std::vector<Group<P>> groups;  // top to bottom
  float width = 0.0F;
  bool iconic = false;
  // Held apart from width, so switching iconic on or off need not overwrite either value.
  std::optional<float> iconic_width;

  friend bool operator==(const Column&, const Column&) = default;
};

// Carries a column's own settings without its groups, plus the side, which Column itself does not
// store.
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
  // Absent when no column is remembered; minimized and height can still be held without it.
  std::optional<ColumnLocation> column;

  friend bool operator==(const GroupLocation&, const GroupLocation&) = default;
};

}  // namespace davud_kit::docking::dock_model

template <>
struct davud_json::Codec<davud_kit::docking::dock_model::Side> {
  using Side = davud_kit::docking::dock_model::Side;
  static void write(Writer& writer, Side side) {
    // The value indexes the table directly, so side must be one of the declared enumerators.
    write_unit_variant(writer, davud_kit::docking::dock_model::side_names[static_cast<std::size_t>(side)]);
  }
  static Result<Side> read(Reader& reader) {
    auto index = read_unit_variant(reader, davud_kit::docking::dock_model::side_names);
    if (!index) return std::unexpected(std::move(index.error()));
    // The position found in side_names becomes the enumerator: "End" is at 1, which is Side::End.
    return static_cast<Side>(*index);
  }
};

template <class P>
struct davud_json::Mapping<davud_kit::docking::dock_model::Group<P>> {
  static constexpr std::string_view expecting = "struct Group";
  // Both parameters are deduced, so one field list can serve a const group being written and a
  // mutable one being read.
  static void map(auto& io, auto& group) {
    io.required("panels", group.panels);
    io.required("active", group.active);
    io.optional("minimized", group.minimized);
    io.optional("height", group.height);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::dock_model::Group<P>> {
  using Group = davud_kit::docking::dock_model::Group<P>;
  static void write(Writer& writer, const Group& group) { write_mapped(writer, group); }
  static Result<Group> read(Reader& reader) { return read_mapped<Group>(reader); }
};

template <class P>
struct davud_json::Mapping<davud_kit::docking::dock_model::Column<P>> {
  static constexpr std::string_view expecting = "struct Column";
  static void map(auto& io, auto& column) {
    io.required("groups", column.groups);
    io.required("width", column.width);
    io.optional("iconic", column.iconic);
    io.optional("iconic_width", column.iconic_width);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::dock_model::Column<P>> {
  using Column = davud_kit::docking::dock_model::Column<P>;
  static void write(Writer& writer, const Column& column) { write_mapped(writer, column); }
  static Result<Column> read(Reader& reader) { return read_mapped<Column>(reader); }
};

// The remembered locations are read from arrays only whole.
template <>
struct davud_json::Mapping<davud_kit::docking::dock_model::ColumnLocation> {
  static constexpr std::string_view expecting = "struct ColumnLocation";
  static constexpr bool array_needs_every_field = true;
  static void map(auto& io, auto& column) {
    io.required("side", column.side);
    io.required("width", column.width);
    // Required here, while Column takes the same key as optional, so the two do not accept the
    // same input.
    io.required("iconic", column.iconic);
    io.optional("iconic_width", column.iconic_width);
  }
};

// Must stay ahead of any use that would instantiate this Codec, such as coding the column inside a
// GroupLocation.
template <>
struct davud_json::Codec<davud_kit::docking::dock_model::ColumnLocation> {
  using ColumnLocation = davud_kit::docking::dock_model::ColumnLocation;
  static void write(Writer& writer, const ColumnLocation& column) { write_mapped(writer, column); }
  static Result<ColumnLocation> read(Reader& reader) { return read_mapped<ColumnLocation>(reader); }
};

template <>
struct davud_json::Mapping<davud_kit::docking::dock_model::GroupLocation> {
  static constexpr std::string_view expecting = "struct GroupLocation";
  static constexpr bool array_needs_every_field = true;
  static void map(auto& io, auto& group) {
    io.required("minimized", group.minimized);
    io.optional("height", group.height);
    io.optional("column", group.column);
  }
};

template <>
struct davud_json::Codec<davud_kit::docking::dock_model::GroupLocation> {
  using GroupLocation = davud_kit::docking::dock_model::GroupLocation;
  static void write(Writer& writer, const GroupLocation& group) { write_mapped(writer, group); }
  static Result<GroupLocation> read(Reader& reader) { return read_mapped<GroupLocation>(reader); }
};
