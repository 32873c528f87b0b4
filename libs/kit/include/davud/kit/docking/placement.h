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

// The kinds of placement whose contents are records of named fields.
namespace placement_content {

template <class P>
struct Tab {
  std::optional<P> before;  // absent: at the end
  friend bool operator==(const Tab&, const Tab&) = default;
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

}  // namespace placement_content

template <class P>
struct Placement {
  using Tab = placement_content::Tab<P>;
  struct Split {
    Zone zone = Zone::Center;
    friend bool operator==(const Split&, const Split&) = default;
  };
  using SplitSized = placement_content::SplitSized;
  using Group = placement_content::Group;
  using Column = placement_content::Column;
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

namespace davud_kit::docking::model::placement_content {

// What the contents share: read from objects only unless a read asks for
// the array form too (PlacementForm::Positional).
struct Contents {
  static constexpr bool array_form = false;
  static constexpr std::string_view type_expecting = "struct variant";
  static constexpr bool too_long_counts_fields = true;
};

}  // namespace davud_kit::docking::model::placement_content

// An array holds the panel a tab goes before, even when it is none.
template <class P>
struct davud_json::Mapping<davud_kit::docking::model::placement_content::Tab<P>>
    : davud_kit::docking::model::placement_content::Contents {
  static constexpr std::string_view expecting = "struct variant Placement::Tab";
  static void map(auto& io, auto& tab) {
    io.optional("before", tab.before, {.in_array = FieldOptions::InArray::Required});
  }
};

template <>
struct davud_json::Mapping<davud_kit::docking::model::placement_content::SplitSized>
    : davud_kit::docking::model::placement_content::Contents {
  static constexpr std::string_view expecting = "struct variant Placement::SplitSized";
  static void map(auto& io, auto& sized) {
    io.required("zone", sized.zone);
    io.required("size", sized.size);
    io.required("outer", sized.outer);
  }
};

template <>
struct davud_json::Mapping<davud_kit::docking::model::placement_content::Group>
    : davud_kit::docking::model::placement_content::Contents {
  static constexpr std::string_view expecting = "struct variant Placement::Group";
  static void map(auto& io, auto& group) {
    io.required("below", group.below);
    io.omissible("height", group.height);
  }
};

template <>
struct davud_json::Mapping<davud_kit::docking::model::placement_content::Column>
    : davud_kit::docking::model::placement_content::Contents {
  static constexpr std::string_view expecting = "struct variant Placement::Column";
  static void map(auto& io, auto& column) { io.required("after", column.after); }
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
  const ReadForm content_form{.array_form = form == PlacementForm::Positional};
  PL placement;
  auto content = [&]<class C>(Reader& r, C read) -> Result<void> {
    if (auto done = read_mapped_into(r, read, content_form); !done) return done;
    placement.value = std::move(read);
    return {};
  };
  auto index = read_variant(reader, variants, [&](std::size_t variant, Reader& r) -> Result<void> {
    switch (variant) {
      case 0: return content(r, typename PL::Tab{});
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
      case 2: return content(r, typename PL::SplitSized{});
      case 3: return content(r, typename PL::Group{});
      default: return content(r, typename PL::Column{});
    }
  });
  if (!index) return std::unexpected(std::move(index.error()));
  return placement;
}

// A placement inside an action or a command, where its contents may be
// arrays of their field values.
template <class P>
struct PositionalPlacement {
  static void write(davud_json::Writer& writer, const Placement<P>& placement) {
    davud_json::write_json(writer, placement);
  }
  static davud_json::Result<Placement<P>> read(davud_json::Reader& reader) {
    return read_placement<P>(reader, PlacementForm::Positional);
  }
};

}  // namespace davud_kit::docking::model

// The stored form: variant contents as objects only.
template <class P>
struct davud_json::Codec<davud_kit::docking::model::Placement<P>> {
  using PL = davud_kit::docking::model::Placement<P>;
  // In the order of the alternatives.
  static constexpr std::array<std::string_view, 6> names{"Tab", "Split", "SplitSized", "Group", "Column", "Edge"};
  static void write(Writer& writer, const PL& placement) {
    std::visit(
        [&](const auto& content) {
          using C = std::decay_t<decltype(content)>;
          if constexpr (std::is_same_v<C, typename PL::Split>) {
            write_variant(writer, "Split", [&](Writer& w) { write_json(w, content.zone); });
          } else if constexpr (std::is_same_v<C, typename PL::Edge>) {
            write_variant(writer, "Edge", [&](Writer& w) { write_json(w, content.zone); });
          } else {
            write_variant(writer, names[placement.value.index()], [&](Writer& w) { write_mapped(w, content); });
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
