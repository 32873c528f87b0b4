/*
 * Turns a parsed JSON value into a typed docking command or operation. read_command splits the
 * value into a tag and the remaining members, maps the tag to a variant alternative and has
 * read_indexed read the rest into it through the Payload mapping. The payload of "ui.dock" takes
 * its own route, which tries a layout action first and an operation second. The structs read
 * through the mapping carry a table of field names and required flags that serves both the object
 * and the array form. Tag lists, name lists and variants are tied together by position alone, so
 * they have to change together.
 */
#pragma once
// Docking commands: a command id and its parameters, read from a parsed JSON
// value (an object whose "command" key holds the id, or an array whose first
// element does). Commands are only read, never written.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/json/codec.h"
#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/json/value_codec.h"
#include "davud/json/value_reader.h"
#include "davud/kit/docking/action.h"
#include "davud/kit/docking/reading.h"

namespace davud_kit::docking::command {

using model::Action;
using model::Placement;
using model::TreePath;

// Top and Bottom differ from Above and Below when a placement is worked out: the first two depend
// on where the anchor sits, the last two ask for a group above or below it in any case.
enum class ZoneName : std::uint8_t { Tab, Center, Left, Right, Top, Bottom, Above, Below };

// The accepted spellings, in the order refusals list them, and what each means.
inline constexpr std::array<std::string_view, 13> zone_spellings{
    "tab", "Center", "center", "Left", "left", "Right", "right", "Top", "top", "Bottom", "bottom", "above", "below"};
// Runs parallel to zone_spellings, entry by entry: "left" is found at index 4, and index 4 here is
// Left. A spelling added to one list needs its meaning at the same index of the other.
inline constexpr std::array<ZoneName, 13> zone_of_spelling{
    ZoneName::Tab,  ZoneName::Center, ZoneName::Center, ZoneName::Left,   ZoneName::Left,  ZoneName::Right, ZoneName::Right,
    ZoneName::Top,  ZoneName::Top,    ZoneName::Bottom, ZoneName::Bottom, ZoneName::Above, ZoneName::Below};

// A `before` parameter: absent (the zone decides), null (a tab at the end) or
// a panel (a tab in front of it).
template <class P>
struct Before {
  // Stays false unless the codec below reads a value for the field. An optional panel alone could
  // not tell a missing parameter from an explicit null.
  bool present = false;
  // Empty together with `present` means a tab at the end; while `present` is false it carries no
  // meaning.
  std::optional<P> panel;
};

}  // namespace davud_kit::docking::command

// Reads the zone as one of the accepted spellings and translates its index, so "Left" and "left"
// give the same ZoneName. Spellings are matched as listed: "tab", "above" and "below" have no
// capitalised form.
template <>
struct davud_json::Codec<davud_kit::docking::command::ZoneName> {
  using ZoneName = davud_kit::docking::command::ZoneName;
  static Result<ZoneName> read(Reader& reader) {
    auto index = read_unit_variant(reader, davud_kit::docking::command::zone_spellings);
    if (!index) return std::unexpected(std::move(index.error()));
    return davud_kit::docking::command::zone_of_spelling[*index];
  }
};

// Runs when the parameter is there, so its main work is to record that presence next to the
// optional panel.
template <class P>
struct davud_json::Codec<davud_kit::docking::command::Before<P>> {
  using Before = davud_kit::docking::command::Before<P>;
  static Result<Before> read(Reader& reader) {
    // `present` is set before the value is read, so a null that leaves the panel empty still
    // counts as given.
    Before before{true, std::nullopt};
    if (auto read = read_into(reader, before.panel); !read) return std::unexpected(std::move(read.error()));
    return before;
  }
};

namespace davud_kit::docking::command {

// The payload structs share one shape: `names` and `required` run parallel to the references that
// fields() ties, and that order is also the order of elements in the array form. Reordering one of
// the three without the others would put values into the wrong fields. The order of the
// alternatives in Variant has to follow operation_tags, because the tag's index is used directly
// as the variant index.
template <class P>
struct DockOperation {
  struct Open { P panel{}; static constexpr std::array<std::string_view, 1> names{"panel"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(panel); } };
  struct Close { P panel{}; static constexpr std::array<std::string_view, 1> names{"panel"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(panel); } };
  struct Activate { P panel{}; static constexpr std::array<std::string_view, 1> names{"panel"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(panel); } };
  struct Float { P panel{}; Rect rect{}; static constexpr std::array<std::string_view, 2> names{"panel", "rect"}; static constexpr std::array<bool, 2> required{true, true}; auto fields() { return std::tie(panel, rect); } };
  struct MoveFloating { P panel{}; Rect rect{}; static constexpr std::array<std::string_view, 2> names{"panel", "rect"}; static constexpr std::array<bool, 2> required{true, true}; auto fields() { return std::tie(panel, rect); } };
  struct Move { P panel{}; P target{}; std::optional<ZoneName> zone; Before<P> before; static constexpr std::array<std::string_view, 4> names{"panel", "target", "zone", "before"}; static constexpr std::array<bool, 4> required{true, true, false, false}; auto fields() { return std::tie(panel, target, zone, before); } };
  struct SetStackOpen { P panel{}; bool open = false; static constexpr std::array<std::string_view, 2> names{"panel", "open"}; static constexpr std::array<bool, 2> required{true, true}; auto fields() { return std::tie(panel, open); } };
  // The height is marked required although its type is optional: the table asks for the field
  // itself, and the optional type leaves room for a value that stands for no height.
  struct ResizeStack { P panel{}; std::optional<float> height; static constexpr std::array<std::string_view, 2> names{"panel", "height"}; static constexpr std::array<bool, 2> required{true, true}; auto fields() { return std::tie(panel, height); } };
  struct ResizeSplit { TreePath path; layout::geometry::SplitSize size; static constexpr std::array<std::string_view, 2> names{"path", "size"}; static constexpr std::array<bool, 2> required{true, true}; auto fields() { return std::tie(path, size); } };

  using Variant = std::variant<Open, Close, Activate, Float, MoveFloating, Move, SetStackOpen, ResizeStack, ResizeSplit>;
  Variant value;
};

// Position is meaning here: "move" is at index 5, and alternative 5 of DockOperation's Variant is
// Move. The same index serves as an integer tag inside "ui.dock", so inserting a tag in the middle
// also renumbers that form.
inline constexpr std::array<std::string_view, 9> operation_tags{
    "open", "close", "activate", "float", "moveFloating", "move", "setStackOpen", "resizeStack", "resizeSplit"};

// Holds whichever of the two forms was read. It has no `names` table, which is how read_indexed
// tells it apart from the payload structs.
template <class P>
struct UiDock {
  std::variant<Action<P>, DockOperation<P>> value;
};

// The payload structs follow the same table convention as those of DockOperation. Their order in
// Variant has to match variant_of_tag and command_variant_names, and UiDock has to stay at the
// index that read_command tests for.
template <class P>
struct DockCommand {
  struct Layout { Action<P> action; static constexpr std::array<std::string_view, 1> names{"action"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(action); } };
  // When `placement` is given it decides alone, and `zone` and `before` are not looked at. In
  // array form ["window.panel.move", a, b, "left"] gives panel a, anchor b and zone Left, and
  // leaves the last three fields at their defaults.
  struct Move { P panel{}; P anchor{}; std::optional<ZoneName> zone; Before<P> before; bool group = false; std::optional<Placement<P>> placement; static constexpr std::array<std::string_view, 6> names{"panel", "anchor", "zone", "before", "group", "placement"}; static constexpr std::array<bool, 6> required{true, true, false, false, false, false}; auto fields() { return std::tie(panel, anchor, zone, before, group, placement); } };
  // The four numbers are optional one by one, so a command may give just a new x and leave the
  // rest to be filled in when it is applied. If `group` and `column` are both set, the column
  // wins.
  struct Float { P panel{}; std::optional<float> x, y, width, height; bool group = false; bool column = false; static constexpr std::array<std::string_view, 7> names{"panel", "x", "y", "width", "height", "group", "column"}; static constexpr std::array<bool, 7> required{true, false, false, false, false, false, false}; auto fields() { return std::tie(panel, x, y, width, height, group, column); } };
  // The destination is chosen in a fixed order when the command is applied: `anchor` first, then
  // `side`, then an edge named by `zone`. A later one is not consulted for the destination once an
  // earlier one is given.
  struct Dock { P panel{}; std::optional<P> anchor; std::optional<ZoneName> zone; Before<P> before; bool group = false; bool column = false; std::optional<dock_model::Side> side; static constexpr std::array<std::string_view, 7> names{"panel", "anchor", "zone", "before", "group", "column", "side"}; static constexpr std::array<bool, 7> required{true, false, false, false, false, false, false}; auto fields() { return std::tie(panel, anchor, zone, before, group, column, side); } };
  struct Activate { P panel{}; static constexpr std::array<std::string_view, 1> names{"panel"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(panel); } };
  struct Close { P panel{}; static constexpr std::array<std::string_view, 1> names{"panel"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(panel); } };
  struct CloseGroup { P panel{}; static constexpr std::array<std::string_view, 1> names{"panel"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(panel); } };
  struct CloseOthers { P panel{}; static constexpr std::array<std::string_view, 1> names{"panel"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(panel); } };
  // A missing flag means toggle, which is why it is an optional and not a bool that defaults to
  // false. Iconic and Lock follow the same rule.
  struct Minimize { P panel{}; std::optional<bool> minimized; static constexpr std::array<std::string_view, 2> names{"panel", "minimized"}; static constexpr std::array<bool, 2> required{true, false}; auto fields() { return std::tie(panel, minimized); } };
  struct Iconic { P panel{}; std::optional<bool> iconic; static constexpr std::array<std::string_view, 2> names{"panel", "iconic"}; static constexpr std::array<bool, 2> required{true, false}; auto fields() { return std::tie(panel, iconic); } };
  struct Window { P panel{}; std::optional<bool> native; static constexpr std::array<std::string_view, 2> names{"panel", "native"}; static constexpr std::array<bool, 2> required{true, false}; auto fields() { return std::tie(panel, native); } };
  struct Workspace { std::string name; static constexpr std::array<std::string_view, 1> names{"name"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(name); } };
  struct NewWorkspace { std::string name; static constexpr std::array<std::string_view, 1> names{"name"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(name); } };
  struct DeleteWorkspace { std::string name; static constexpr std::array<std::string_view, 1> names{"name"}; static constexpr std::array<bool, 1> required{true}; auto fields() { return std::tie(name); } };
  // Carries no fields, yet still needs the empty tables and the empty tuple so that the shared
  // mapping code accepts it like the other payloads.
  struct ResetWorkspace { static constexpr std::array<std::string_view, 0> names{}; static constexpr std::array<bool, 0> required{}; auto fields() { return std::tie(); } };
  struct Lock { std::optional<bool> locked; static constexpr std::array<std::string_view, 1> names{"locked"}; static constexpr std::array<bool, 1> required{false}; auto fields() { return std::tie(locked); } };

  using Variant = std::variant<Layout, Move, Float, Dock, Activate, Close, CloseGroup, CloseOthers, Minimize, Iconic,
                               Window, Workspace, NewWorkspace, DeleteWorkspace, ResetWorkspace, Lock, UiDock<P>>;
  Variant value;
};

// The accepted tags in the order refusals list them, with the variant each
// one reads ("ui.dock.reset" and "window.workspace.reset" both reset).
inline constexpr std::array<std::string_view, 18> command_tags{
    "window.panel.layout",   "window.panel.move",       "window.panel.float",      "window.panel.dock",
    "window.panel.activate", "window.panel.close",      "window.panel.closeGroup", "window.panel.closeOthers",
    "window.panel.minimize", "window.panel.iconic",     "window.panel.window",     "window.workspace",
    "window.workspace.new",  "window.workspace.delete", "ui.dock.reset",           "window.workspace.reset",
    "window.workspace.lock", "ui.dock"};
// Needed because two tags share one alternative, which shifts those after them by one:
// "ui.dock.reset" (14) and "window.workspace.reset" (15) both give 14, "window.workspace.lock"
// (16) gives 15 and "ui.dock" (17) gives 16.
inline constexpr std::array<std::size_t, 18> variant_of_tag{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14, 15, 16};
// Indexed by variant alternative and not by tag, hence 17 names against 18 tags. They appear in
// error texts and are not accepted as input.
inline constexpr std::array<std::string_view, 17> command_variant_names{
    "Layout", "Move",   "Float",     "Dock",         "Activate",        "Close",          "CloseGroup", "CloseOthers", "Minimize",
    "Iconic", "Window", "Workspace", "NewWorkspace", "DeleteWorkspace", "ResetWorkspace", "Lock",       "UiDock"};
inline constexpr std::array<std::string_view, 9> operation_variant_names{
    "Open", "Close", "Activate", "Float", "MoveFloating", "Move", "SetStackOpen", "ResizeStack", "ResizeSplit"};

namespace command_detail {

using davud_json::Result;
using Value = nlohmann::ordered_json;

// A command's parameters are read the way a value buffered before its type
// is known reads: members in byte order of their keys, at most
// `max_nesting` deep, an over-long array failing with the count of elements
// wanted, and an empty object standing for "no data" where a value carries
// none (a panel, a side, a zone), unless `empty_map_is_unit` is off (the
// action form of "ui.dock", which is looked at in place).
inline davud_json::ValueReadOptions payload_options(bool empty_map_is_unit) {
  return davud_json::ValueReadOptions{.max_depth = max_nesting,
                                      .keys_in_byte_order = true,
                                      .empty_map_is_unit = empty_map_is_unit,
                                      .counts_wanted_elements = true};
}

// How refusals name a command's or an operation's variants.
template <class Owner>
struct Names;

// Ties the command type to its name list, so that expecting_text can build its wording from the
// owner type and an index alone.
template <class P>
struct Names<DockCommand<P>> {
  static constexpr std::string_view owner = "DockCommand";
  static constexpr const auto& variants = command_variant_names;
};

template <class P>
struct Names<DockOperation<P>> {
  static constexpr std::string_view owner = "DockOperation";
  static constexpr const auto& variants = operation_variant_names;
};

// "struct variant DockCommand::Move" for the variant at `I`, fixed when compiled.
template <class Owner, std::size_t I>
inline constexpr auto expecting_text = [] {
  constexpr std::string_view head = "struct variant ";
  constexpr std::string_view owner = Names<Owner>::owner;
  constexpr std::string_view name = Names<Owner>::variants[I];
  // The array is sized exactly, without a terminating zero: for DockCommand::Move it is 15 + 11 +
  // 2 + 4 = 32 characters. Whoever makes a string_view of it therefore has to pass the size as
  // well.
  std::array<char, head.size() + owner.size() + 2 + name.size()> text{};
  auto at = std::copy(head.begin(), head.end(), text.begin());
  at = std::copy(owner.begin(), owner.end(), at);
  *at++ = ':';
  *at++ = ':';
  std::copy(name.begin(), name.end(), at);
  return text;
}();

// The fields of the variant at `I` as a record of its own.
template <class P, class Owner, std::size_t I>
struct Payload {
  std::variant_alternative_t<I, typename Owner::Variant> value;
};

// A placement in the form a command gives it; null stands for none.
template <class P>
struct OptionalPlacement {
  static void write(davud_json::Writer& writer, const std::optional<Placement<P>>& placement) {
    davud_json::write_json(writer, placement);
  }
  static Result<std::optional<Placement<P>>> read(davud_json::Reader& reader) {
    // Peeking leaves the value in the reader, so read_placement still sees the whole of it when it
    // is not null.
    auto kind = reader.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == davud_json::Kind::Null) {
      if (auto null = reader.read_null(); !null) return std::unexpected(std::move(null.error()));
      return std::nullopt;
    }
    return model::read_placement<P>(reader, model::PlacementForm::Positional);
  }
};

// A field as its table says: required or not; an optional one before the
// last required one must still be in an array.
template <class P, class S, std::size_t K, class V>
void map_field(auto& io, V& value) {
  using davud_json::FieldOptions;
  // One past the index of the last required field. For DockCommand::Move, with two required fields
  // in front, this is 2, so an array has to hold panel and anchor and may stop there; for Lock it
  // is 0.
  constexpr std::size_t needed_in_array = [] {
    std::size_t needed = 0;
    for (std::size_t i = 0; i < S::required.size(); ++i) {
      if (S::required[i]) needed = i + 1;
    }
    return needed;
  }();
  constexpr FieldOptions options{.in_array = K < needed_in_array ? FieldOptions::InArray::Required
                                                                  : FieldOptions::InArray::AsObject};
  // Placements are picked out by type, because a command gives them in a positional form that the
  // ordinary codec for an optional placement is not asked to read. Other field types go through
  // their usual codec.
  if constexpr (std::is_same_v<V, std::optional<Placement<P>>>) {
    if constexpr (S::required[K]) {
      io.required(S::names[K], value, davud_json::as<OptionalPlacement<P>>, options);
    } else {
      io.optional(S::names[K], value, davud_json::as<OptionalPlacement<P>>, options);
    }
  } else if constexpr (S::required[K]) {
    io.required(S::names[K], value, options);
  } else {
    io.optional(S::names[K], value, options);
  }
}

struct Tagged {
  // Not yet a variant index: read_command still has to translate it through variant_of_tag, while
  // read_operation may use it as it is.
  std::size_t tag = 0;  // index into the tag list
  Value rest;           // the other members, or the elements after the tag
};

// The tag names its variant by name; where `integer_tags` is on, a
// non-negative integer below the number of tags names it by index.
inline Result<std::size_t> read_tag(const Value& tag, std::span<const std::string_view> tags, bool integer_tags) {
  using namespace davud_json;
  if (tag.is_string()) {
    const auto& name = tag.get_ref<const std::string&>();
    const auto found = std::find(tags.begin(), tags.end(), name);
    if (found == tags.end()) return std::unexpected(unknown_variant(name, tags));
    return static_cast<std::size_t>(found - tags.begin());
  }
  // A number built from a signed integer keeps its signed kind even when it is not negative, so
  // both kinds are tested. With the operation tags, 5 means "move" and 9 is refused as outside 0
  // <= i < 9; a negative number falls through to the general refusal below.
  if (integer_tags && (tag.is_number_unsigned() || (tag.is_number_integer() && tag.get<std::int64_t>() >= 0))) {
    const auto index = tag.get<std::uint64_t>();
    if (index < tags.size()) return static_cast<std::size_t>(index);
    return std::unexpected(invalid_value(Unexpected::of_unsigned(index),
                                         "variant index 0 <= i < " + std::to_string(tags.size())));
  }
  // Reached by values of the wrong type, and by integers where `integer_tags` is off. The reader
  // is used here to word the refusal after the value it found.
  ValueReader reader(tag);
  return std::unexpected(reader.unexpected_value("variant identifier"));
}

// Splits an internally tagged value into its tag and the rest. A bad tag
// fails before anything of the rest is read.
inline Result<Tagged> split_tag(const Value& value, std::string_view tag_key, std::string_view expecting,
                                std::span<const std::string_view> tags, bool integer_tags) {
  using namespace davud_json;
  if (value.is_object()) {
    const auto it = value.find(std::string(tag_key));
    if (it == value.end()) return std::unexpected(missing_field(tag_key));
    auto tag = read_tag(*it, tags, integer_tags);
    if (!tag) return std::unexpected(std::move(tag.error()));
    Value rest = Value::object();
    // Copies the members except the tag, so that the payload reader does not meet a field its
    // table lacks. The input value itself stays unchanged.
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (member.key() != tag_key) rest[member.key()] = member.value();
    }
    return Tagged{*tag, std::move(rest)};
  }
  if (value.is_array()) {
    // An empty array is reported like an object without the tag key, since in both cases the tag
    // is what is missing.
    if (value.empty()) return std::unexpected(missing_field(tag_key));
    auto tag = read_tag(value[0], tags, integer_tags);
    if (!tag) return std::unexpected(std::move(tag.error()));
    Value rest = Value::array();
    // Shifts the elements down by one so that their positions match the field tables: ["close", a]
    // leaves [a], and element 0 is the panel.
    for (std::size_t i = 1; i < value.size(); ++i) rest.push_back(value[i]);
    return Tagged{*tag, std::move(rest)};
  }
  ValueReader reader(value);
  return std::unexpected(reader.unexpected_value(expecting));
}

// Turns the runtime index into a compile-time one by trying I = 0, 1, 2 and so on until they
// match. The last alternative is taken without a comparison, so the caller has to pass an index
// that is in range; the tag lookups ensure that.
template <class P, class Owner, std::size_t I = 0>
Result<typename Owner::Variant> read_indexed(std::size_t index, const Value& rest,
                                             const davud_json::ValueReadOptions& options) {
  using V = typename Owner::Variant;
  if constexpr (I + 1 < std::variant_size_v<V>) {
    if (index != I) return read_indexed<P, Owner, I + 1>(index, rest, options);
  }
  using S = std::variant_alternative_t<I, V>;
  // An alternative without a field table cannot be read through Payload. This keeps the code
  // compiling for UiDock, which read_command handles before it comes here.
  if constexpr (requires { S::names; }) {
    Payload<P, Owner, I> payload{};
    davud_json::ValueReader reader(rest, options);
    if (auto read = davud_json::read_mapped_into(reader, payload); !read) return std::unexpected(std::move(read.error()));
    return V{std::in_place_index<I>, std::move(payload.value)};
  } else {
    return std::unexpected(davud_json::custom("data did not match any variant of untagged enum UiDock"));
  }
}

template <class P>
davud_json::Result<DockOperation<P>> read_operation(const Value& value, bool integer_tags) {
  auto split = split_tag(value, "operation", "internally tagged enum DockOperation", operation_tags, integer_tags);
  if (!split) return std::unexpected(std::move(split.error()));
  // The tag goes in untranslated, which relies on operation_tags and DockOperation's Variant
  // having the same order.
  auto read = read_indexed<P, DockOperation<P>>(split->tag, split->rest, payload_options(true));
  if (!read) return std::unexpected(std::move(read.error()));
  return DockOperation<P>{std::move(*read)};
}

// The payload of "ui.dock": an object whose "action" reads, else an
// operation (whose tag may also be its index); which form failed how is not
// told.
template <class P>
davud_json::Result<UiDock<P>> read_ui_dock(const Value& rest) {
  if (rest.is_object()) {
    if (const auto action = rest.find("action"); action != rest.end()) {
      // A failed read of "action" is not final: the whole object is then tried as an operation. If
      // both forms would read, the action wins.
      if (auto read = davud_json::from_value<Action<P>>(*action, payload_options(false))) {
        return UiDock<P>{std::move(*read)};
      }
    }
  }
  // Also serves the array form: ["ui.dock", "close", a] arrives here as ["close", a], and
  // ["ui.dock", 1, a] means the same because integer tags are on.
  if (auto operation = read_operation<P>(rest, true)) return UiDock<P>{std::move(*operation)};
  return std::unexpected(davud_json::custom("data did not match any variant of untagged enum UiDock"));
}

}  // namespace command_detail

}  // namespace davud_kit::docking::command

// The fields in the order of the variant's table; an array may stop after
// the last required one.
template <class P, class Owner, std::size_t I>
struct davud_json::Mapping<davud_kit::docking::command::command_detail::Payload<P, Owner, I>> {
  static constexpr std::string_view expecting{
      davud_kit::docking::command::command_detail::expecting_text<Owner, I>.data(),
      davud_kit::docking::command::command_detail::expecting_text<Owner, I>.size()};
  static constexpr bool too_long_counts_fields = true;
  static void map(auto& io, auto& payload) {
    using S = decltype(payload.value);
    // The tuple holds references into payload.value, so what is read through it lands in the
    // payload directly. fields() must go on returning references, or the values would be lost with
    // the tuple.
    auto tied = payload.value.fields();
    // The comma fold runs from left to right, so the fields are handled in table order, as the
    // array form requires. For ResetWorkspace the pack is empty and nothing is mapped.
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (davud_kit::docking::command::command_detail::map_field<P, S, K>(io, std::get<K>(tied)), ...);
    }(std::make_index_sequence<S::names.size()>{});
  }
};

namespace davud_kit::docking::command {

// A docking operation from a parsed value: {"operation": tag, fields...} or
// [tag, fields...].
template <class P>
davud_json::Result<DockOperation<P>> read_operation(const nlohmann::ordered_json& value) {
  // Integer tags are off here; an operation may name its tag by index when it is read as the
  // payload of "ui.dock".
  return command_detail::read_operation<P>(value, false);
}

// A docking command from a parsed value: {"command": tag, fields...} or
// [tag, fields...].
template <class P>
davud_json::Result<DockCommand<P>> read_command(const nlohmann::ordered_json& value) {
  using Variant = typename DockCommand<P>::Variant;
  // For example {"command": "window.panel.float", "panel": a, "x": 40} gives tag 2 and leaves
  // panel and x, which are then read as alternative 2, Float, with x = 40 and the other numbers
  // empty.
  auto split = command_detail::split_tag(value, "command", "internally tagged enum DockCommand", command_tags, false);
  if (!split) return std::unexpected(std::move(split.error()));
  const std::size_t index = variant_of_tag[split->tag];
  // 16 is the position of UiDock in DockCommand's Variant. An alternative inserted before it
  // changes this number as well as variant_of_tag.
  if (index == 16) {
    auto ui_dock = command_detail::read_ui_dock<P>(split->rest);
    if (!ui_dock) return std::unexpected(std::move(ui_dock.error()));
    return DockCommand<P>{Variant{std::move(*ui_dock)}};
  }
  auto read = command_detail::read_indexed<P, DockCommand<P>>(index, split->rest, command_detail::payload_options(true));
  if (!read) return std::unexpected(std::move(read.error()));
  return DockCommand<P>{std::move(*read)};
}

}  // namespace davud_kit::docking::command

