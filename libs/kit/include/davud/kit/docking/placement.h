#pragma once
// Where a panel goes relative to an anchor panel (Zone, Placement), and where
// a hidden or closed panel was (Location), with their JSON forms.
//
// Placement contents with named fields are read as objects; inside actions
// and docking commands, which are read whole before they are interpreted, an
// array of the field values is accepted too (PlacementForm::Positional).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "davud/json/codec.h"
#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/kit/docking/dock_model.h"
#include "davud/kit/docking/error.h"
#include "davud/kit/layout/geometry.h"

namespace davud_kit::docking::model {

enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };

inline constexpr std::array<std::string_view, 5> zone_names{"Center", "Left", "Right", "Top", "Bottom"};

template <class P>
struct Placement {
  struct Tab {
    std::optional<P> before;  // absent: at the end
    friend bool operator==(const Tab&, const Tab&) = default;
  };
  struct Split {
    Zone zone = Zone::Center;
    friend bool operator==(const Split&, const Split&) = default;
  };
  struct SplitSized {
    Zone zone = Zone::Center;
    layout::geometry::SplitSize size;
    layout::geometry::SplitSize outer;
    friend bool operator==(const SplitSized&, const SplitSized&) = default;
  };
  struct Group {
    bool below = false;
    std::optional<float> height;
    friend bool operator==(const Group&, const Group&) = default;
  };
  struct Column {
    bool after = false;
    friend bool operator==(const Column&, const Column&) = default;
  };
  struct Edge {
    Zone zone = Zone::Center;
    friend bool operator==(const Edge&, const Edge&) = default;
  };

  std::variant<Tab, Split, SplitSized, Group, Column, Edge> value;

  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }

  friend bool operator==(const Placement&, const Placement&) = default;
};

template <class P>
struct Location {
  std::optional<Rect> floating;  // the floating window that held the panel
  std::optional<P> anchor;
  Placement<P> placement;
  std::optional<layout::geometry::SplitSize> size;
  std::optional<std::pair<bool, std::optional<float>>> stack;  // open, height
  std::vector<P> sibling;
  std::optional<dock_model::GroupLocation> group;

  friend bool operator==(const Location&, const Location&) = default;
};

enum class PlacementForm : std::uint8_t {
  Objects,     // stored documents: variant contents as objects only
  Positional,  // actions and commands: an array of field values too
};

}  // namespace davud_kit::docking::model

template <>
struct davud_json::Codec<davud_kit::docking::model::Zone> {
  using Zone = davud_kit::docking::model::Zone;
  static void write(Writer& writer, Zone zone) {
    write_unit_variant(writer, davud_kit::docking::model::zone_names[static_cast<std::size_t>(zone)]);
  }
  static Result<Zone> read(Reader& reader) {
    auto index = read_unit_variant(reader, davud_kit::docking::model::zone_names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<Zone>(*index);
  }
};

namespace davud_kit::docking::model {

template <class P>
davud_json::Result<Placement<P>> read_placement(davud_json::Reader& reader, PlacementForm form) {
  using namespace davud_json;
  using PL = Placement<P>;
  static constexpr std::array<Variant, 6> variants{{
      {"Tab", VariantShape::Struct},
      {"Split", VariantShape::Newtype},
      {"SplitSized", VariantShape::Struct},
      {"Group", VariantShape::Struct},
      {"Column", VariantShape::Struct},
      {"Edge", VariantShape::Newtype},
  }};
  static constexpr std::array<Field, 1> tab_fields{{{"before", false}}};
  static constexpr std::array<Field, 3> sized_fields{{{"zone"}, {"size"}, {"outer"}}};
  static constexpr std::array<Field, 2> group_fields{{{"below"}, {"height", false}}};
  static constexpr std::array<Field, 1> column_fields{{{"after"}}};
  const bool positional = form == PlacementForm::Positional;
  auto content = [&](std::string_view expecting, std::span<const Field> fields, std::size_t min_len) {
    return Record{.expecting = expecting,
                  .fields = fields,
                  .min_array_len = min_len,
                  .array_form = positional,
                  .too_long = {},
                  .type_expecting = "struct variant"};
  };
  PL placement;
  auto index = read_variant(reader, variants, [&](std::size_t variant, Reader& r) -> Result<void> {
    switch (variant) {
      case 0: {
        typename PL::Tab tab;
        const std::string too_long = elements_in_sequence(1);
        Record record = content("struct variant Placement::Tab", tab_fields, 1);
        record.too_long = too_long;
        auto read = read_record(r, record, [&](std::size_t, Reader& f) { return read_into(f, tab.before); });
        if (!read) return read;
        placement.value = std::move(tab);
        return {};
      }
      case 1:
      case 5: {
        Zone zone = Zone::Center;
        if (auto read = read_into(r, zone); !read) return read;
        if (variant == 1) {
          placement.value = typename PL::Split{zone};
        } else {
          placement.value = typename PL::Edge{zone};
        }
        return {};
      }
      case 2: {
        typename PL::SplitSized sized;
        const std::string too_long = elements_in_sequence(3);
        Record record = content("struct variant Placement::SplitSized", sized_fields, 3);
        record.too_long = too_long;
        auto read = read_record(r, record, [&](std::size_t i, Reader& f) -> Result<void> {
          switch (i) {
            case 0: return read_into(f, sized.zone);
            case 1: return read_into(f, sized.size);
            default: return read_into(f, sized.outer);
          }
        });
        if (!read) return read;
        placement.value = sized;
        return {};
      }
      case 3: {
        typename PL::Group group;
        const std::string too_long = elements_in_sequence(2);
        Record record = content("struct variant Placement::Group", group_fields, 1);
        record.too_long = too_long;
        auto read = read_record(r, record, [&](std::size_t i, Reader& f) -> Result<void> {
          return i == 0 ? read_into(f, group.below) : read_into(f, group.height);
        });
        if (!read) return read;
        placement.value = group;
        return {};
      }
      default: {
        typename PL::Column column;
        const std::string too_long = elements_in_sequence(1);
        Record record = content("struct variant Placement::Column", column_fields, 1);
        record.too_long = too_long;
        auto read = read_record(r, record, [&](std::size_t, Reader& f) { return read_into(f, column.after); });
        if (!read) return read;
        placement.value = column;
        return {};
      }
    }
  });
  if (!index) return std::unexpected(std::move(index.error()));
  return placement;
}

}  // namespace davud_kit::docking::model

// The stored form: variant contents as objects only.
template <class P>
struct davud_json::Codec<davud_kit::docking::model::Placement<P>> {
  using PL = davud_kit::docking::model::Placement<P>;
  static void write(Writer& writer, const PL& placement) {
    std::visit(
        [&](const auto& content) {
          using C = std::decay_t<decltype(content)>;
          if constexpr (std::is_same_v<C, typename PL::Tab>) {
            write_variant(writer, "Tab", [&](Writer& w) {
              w.begin_object();
              write_field(w, "before", content.before);
              w.end_object();
            });
          } else if constexpr (std::is_same_v<C, typename PL::Split>) {
            write_variant(writer, "Split", [&](Writer& w) { write_json(w, content.zone); });
          } else if constexpr (std::is_same_v<C, typename PL::SplitSized>) {
            write_variant(writer, "SplitSized", [&](Writer& w) {
              w.begin_object();
              write_field(w, "zone", content.zone);
              write_field(w, "size", content.size);
              write_field(w, "outer", content.outer);
              w.end_object();
            });
          } else if constexpr (std::is_same_v<C, typename PL::Group>) {
            write_variant(writer, "Group", [&](Writer& w) {
              w.begin_object();
              write_field(w, "below", content.below);
              if (content.height) write_field(w, "height", *content.height);
              w.end_object();
            });
          } else if constexpr (std::is_same_v<C, typename PL::Column>) {
            write_variant(writer, "Column", [&](Writer& w) {
              w.begin_object();
              write_field(w, "after", content.after);
              w.end_object();
            });
          } else {
            write_variant(writer, "Edge", [&](Writer& w) { write_json(w, content.zone); });
          }
        },
        placement.value);
  }
  static Result<PL> read(Reader& reader) {
    return davud_kit::docking::model::read_placement<P>(reader, davud_kit::docking::model::PlacementForm::Objects);
  }
};

// In an array, a location needs every field up to its stack.
template <class P>
struct davud_json::Mapping<davud_kit::docking::model::Location<P>> {
  static constexpr std::string_view expecting = "struct Location";
  static void map(auto& io, auto& location) {
    constexpr FieldOptions in_array{.in_array = FieldOptions::InArray::Required};
    io.optional("floating", location.floating, in_array);
    io.optional("anchor", location.anchor, in_array);
    io.required("placement", location.placement);
    io.optional("size", location.size, in_array);
    io.optional("stack", location.stack, in_array);
    io.optional("sibling", location.sibling);
    io.optional("group", location.group);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::model::Location<P>> {
  using Location = davud_kit::docking::model::Location<P>;
  static void write(Writer& writer, const Location& location) { write_mapped(writer, location); }
  static Result<Location> read(Reader& reader) { return read_mapped<Location>(reader); }
};
