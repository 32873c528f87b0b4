/*
 * Reading runs in three steps: a name table turns the variant's name into an index, the index
 * selects a C++ alternative, and that alternative's Mapping fills the fields from an object or an
 * array. Target and Action both read into a fresh temporary and move it into place only once it
 * succeeds, so a failed read yields an error and no half-filled value. An action that carries a
 * Target reads it through Target's own codec. For actions the link between name and type is
 * position alone, so action_names and Action::Variant must keep the same order.
 */
#pragma once
// The 25 edits of a docking layout (Action) and where a moved unit goes
// (Target), with their JSON reading forms. Actions are read from docking
// commands, whose JSON is parsed whole first, so every record inside may also
// be given as an array of its field values. Actions are never written.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "davud/json/codec.h"
#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/kit/docking/model.h"
#include "davud/kit/docking/model_json.h"
#include "davud/kit/docking/placement.h"

namespace davud_kit::docking::dock_model {

// The contents of each kind of target.
namespace target_content {

// Declared outside Target because a partial specialisation of Mapping cannot deduce P from a type
// nested in a class template; Target then aliases it. NewDock and Float below do not depend on P,
// so their mappings are full specialisations.
template <class P>
struct At {
  P anchor{};
  model::Placement<P> placement;
};

struct NewDock {
  Side side = Side::Start;
};

struct Float {
  std::optional<Rect> rect;  // absent: the moving code chooses
};

}  // namespace target_content

template <class P>
struct Target {
  using At = target_content::At<P>;
  using NewDock = target_content::NewDock;
  using Float = target_content::Float;
  // A default-made target is not empty: it holds At, the first alternative, with a
  // value-initialised anchor.
  std::variant<At, NewDock, Float> value;

  // Null when another alternative is held. The pointer goes into this target and dies with it or
  // when value is given another alternative. V has to be one of the three alternatives, or the
  // call does not compile.
  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }
};

}  // namespace davud_kit::docking::dock_model

namespace davud_kit::docking::model {

using dock_model::Target;
using Size2 = std::array<float, 2>;

// The K-th entry of names labels the K-th member tied by fields(). A name too many fails to
// compile, but a tied field without a name is silently never read, and swapping two names of equal
// type, such as panel and anchor in Move, exchanges their values without any error.
template <class P>
struct Action {
  // Each variant lists its fields in order; `fields()` ties them for reading.
  struct Move {
    P panel{}; P anchor{}; Placement<P> placement;
    static constexpr std::array<std::string_view, 3> names{"panel", "anchor", "placement"};
    auto fields() { return std::tie(panel, anchor, placement); }
  };
  struct Float {
    // Unlike Target's Float, whose rectangle may be absent, this one must be given its rectangle.
    P panel{}; Rect rect{};
    static constexpr std::array<std::string_view, 2> names{"panel", "rect"};
    auto fields() { return std::tie(panel, rect); }
  };
  struct Close {
    // Several edits have just this one panel field, so the alternative held by the variant is all
    // that tells them apart.
    P panel{};
    static constexpr std::array<std::string_view, 1> names{"panel"};
    auto fields() { return std::tie(panel); }
  };
  struct Activate {
    P panel{};
    static constexpr std::array<std::string_view, 1> names{"panel"};
    auto fields() { return std::tie(panel); }
  };
  struct Open {
    P panel{}; std::optional<P> anchor;
    static constexpr std::array<std::string_view, 2> names{"panel", "anchor"};
    auto fields() { return std::tie(panel, anchor); }
  };
  struct OpenAt {
    P panel{}; P anchor{}; Placement<P> placement;
    static constexpr std::array<std::string_view, 3> names{"panel", "anchor", "placement"};
    auto fields() { return std::tie(panel, anchor, placement); }
  };
  struct MoveFloating {
    P panel{}; Rect rect{};
    static constexpr std::array<std::string_view, 2> names{"panel", "rect"};
    auto fields() { return std::tie(panel, rect); }
  };
  struct ResizeSplit {
    // The one edit with no panel field; code that takes the panel out of an arbitrary edit needs a
    // separate case for it.
    TreePath path; layout::geometry::SplitSize size;
    static constexpr std::array<std::string_view, 2> names{"path", "size"};
    auto fields() { return std::tie(path, size); }
  };
  struct ResizeWindowSplit {
    P panel{}; TreePath path; layout::geometry::SplitSize size;
    static constexpr std::array<std::string_view, 3> names{"panel", "path", "size"};
    auto fields() { return std::tie(panel, path, size); }
  };
  struct SetStackOpen {
    P panel{}; bool open = false;
    static constexpr std::array<std::string_view, 2> names{"panel", "open"};
    auto fields() { return std::tie(panel, open); }
  };
  struct ResizeStack {
    P panel{}; std::optional<float> height;
    static constexpr std::array<std::string_view, 2> names{"panel", "height"};
    auto fields() { return std::tie(panel, height); }
  };
  struct MoveGroup {
    P panel{}; Target<P> to;
    static constexpr std::array<std::string_view, 2> names{"panel", "to"};
    auto fields() { return std::tie(panel, to); }
  };
  struct MoveColumn {
    P panel{}; Target<P> to;
    static constexpr std::array<std::string_view, 2> names{"panel", "to"};
    auto fields() { return std::tie(panel, to); }
  };
  struct MoveWindow {
    P panel{}; Target<P> to;
    static constexpr std::array<std::string_view, 2> names{"panel", "to"};
    auto fields() { return std::tie(panel, to); }
  };
  struct CloseGroup {
    P panel{};
    static constexpr std::array<std::string_view, 1> names{"panel"};
    auto fields() { return std::tie(panel); }
  };
  struct CloseWindow {
    P panel{};
    static constexpr std::array<std::string_view, 1> names{"panel"};
    auto fields() { return std::tie(panel); }
  };
  struct CloseOthers {
    P panel{};
    static constexpr std::array<std::string_view, 1> names{"panel"};
    auto fields() { return std::tie(panel); }
  };
  struct SetMinimized {
    P panel{}; bool minimized = false;
    static constexpr std::array<std::string_view, 2> names{"panel", "minimized"};
    auto fields() { return std::tie(panel, minimized); }
  };
  struct SetIconic {
    P panel{}; bool iconic = false;
    static constexpr std::array<std::string_view, 2> names{"panel", "iconic"};
    auto fields() { return std::tie(panel, iconic); }
  };
  struct ResizeColumn {
    // A plain float makes the width required, while the optional height and width of the next two
    // edits may be left out of an object. The member's type alone decides this, through map_field.
    P panel{}; float width = 0.0F;
    static constexpr std::array<std::string_view, 2> names{"panel", "width"};
    auto fields() { return std::tie(panel, width); }
  };
  struct ResizeGroup {
    P panel{}; std::optional<float> height;
    static constexpr std::array<std::string_view, 2> names{"panel", "height"};
    auto fields() { return std::tie(panel, height); }
  };
  struct ResizeIconic {
    P panel{}; std::optional<float> width;
    static constexpr std::array<std::string_view, 2> names{"panel", "width"};
    auto fields() { return std::tie(panel, width); }
  };
  struct SetNative {
    // Read by the ordinary optional codec and not by CountedRect, so an over-long rectangle here
    // does not take the error path that Target's Float uses.
    P panel{}; std::optional<Rect> rect;
    static constexpr std::array<std::string_view, 2> names{"panel", "rect"};
    auto fields() { return std::tie(panel, rect); }
  };
  struct SetMonitor {
    // The two optionals are read independently: an object may give either one without the other.
    P panel{}; std::optional<Monitor> monitor; std::optional<Size2> monitor_size;
    static constexpr std::array<std::string_view, 3> names{"panel", "monitor", "monitor_size"};
    auto fields() { return std::tie(panel, monitor, monitor_size); }
  };
  struct MovePanel {
    P panel{}; Target<P> to;
    static constexpr std::array<std::string_view, 2> names{"panel", "to"};
    auto fields() { return std::tie(panel, to); }
  };

  using Variant = std::variant<Move, Float, Close, Activate, Open, OpenAt, MoveFloating, ResizeSplit,
                               ResizeWindowSplit, SetStackOpen, ResizeStack, MoveGroup, MoveColumn, MoveWindow,
                               CloseGroup, CloseWindow, CloseOthers, SetMinimized, SetIconic, ResizeColumn,
                               ResizeGroup, ResizeIconic, SetNative, SetMonitor, MovePanel>;
  // Default-made, this holds Move with value-initialised panels, so an untouched Action looks like
  // a real edit.
  Variant value;

  // Null when the action holds another edit. Where P is still a template parameter, the call has
  // to be written with the template keyword, as in action.template as<V>().
  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }
};

inline constexpr std::array<std::string_view, 25> action_names{
    "Move",         "Float",        "Close",        "Activate",     "Open",
    "OpenAt",       "MoveFloating", "ResizeSplit",  "ResizeWindowSplit", "SetStackOpen",
    "ResizeStack",  "MoveGroup",    "MoveColumn",   "MoveWindow",   "CloseGroup",
    "CloseWindow",  "CloseOthers",  "SetMinimized", "SetIconic",    "ResizeColumn",
    "ResizeGroup",  "ResizeIconic", "SetNative",    "SetMonitor",   "MovePanel"};

namespace action_detail {

// "struct variant Action::Close with 1 element".
inline std::string array_text(std::string_view owner, std::string_view name, std::size_t count) {
  return davud_json::with_elements(std::string("struct variant ") + std::string(owner) + "::" + std::string(name),
                                   count);
}

// Which fields are optional: every optional<> member.
template <class T>
inline constexpr bool is_optional = false;
// Matches std::optional itself and nothing else, so a type that merely contains an optional, such
// as a Target, still counts as required.
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// "struct variant Action::Move" for the variant at `I`, fixed when compiled.
template <std::size_t I>
inline constexpr auto expecting_text = [] {
  // The head has 23 characters, so the name is copied in from offset 23 and "Move" gives an array
  // of 27. There is no terminating zero; readers must take the length from size().
  constexpr std::string_view head = "struct variant Action::";
  std::array<char, head.size() + action_names[I].size()> text{};
  std::copy(head.begin(), head.end(), text.begin());
  std::copy(action_names[I].begin(), action_names[I].end(), text.begin() + head.size());
  return text;
}();

// The content of the variant at `I` as a record of its own.
template <class P, std::size_t I>
struct Content {
  // The index travels in the type, so one Mapping can serve every edit and still find its own name
  // for error texts. The edits are nested in Action<P>, and from such a type a partial
  // specialisation could deduce neither P nor the index.
  std::variant_alternative_t<I, typename Action<P>::Variant> value;
};

// A field as its type says: optional when it is an optional, a placement
// in the form an action gives it.
template <class P, class V>
void map_field(auto& io, std::string_view name, V& value) {
  // P is passed explicitly and V deduced from the field. The placement test has to match the exact
  // type; a placement wrapped in an optional would fall to the next branch and lose the positional
  // form.
  if constexpr (std::is_same_v<V, Placement<P>>) {
    io.required(name, value, davud_json::as<PositionalPlacement<P>>);
  } else if constexpr (is_optional<V>) {
    io.optional(name, value);
  } else {
    io.required(name, value);
  }
}

}  // namespace action_detail

}  // namespace davud_kit::docking::model

namespace davud_kit::docking::dock_model::target_content {

// What the contents share: an object, or the array of its field values.
struct Contents {
  static constexpr std::string_view type_expecting = "struct variant";
  static constexpr bool too_long_counts_fields = true;
};

// A rectangle whose over-long form names the element count.
struct CountedRect {
  static void write(davud_json::Writer& writer, const std::optional<Rect>& rect) {
    davud_json::write_json(writer, rect);
  }
  static davud_json::Result<std::optional<Rect>> read(davud_json::Reader& r) {
    using namespace davud_json;
    // Peeking leaves the value unread, so each branch below still starts at its beginning.
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == Kind::Null) {
      if (auto null = r.read_null(); !null) return std::unexpected(std::move(null.error()));
      return std::nullopt;
    }
    // Whatever is neither null nor an array goes to the ordinary reader, so other forms and their
    // errors are the same as for a plain optional rectangle.
    if (*kind != Kind::Array) return read_json<std::optional<Rect>>(r);
    constexpr std::string_view expecting = "an array of length 4";
    Rect rect{};
    if (auto begin = r.begin_array(expecting); !begin) return std::unexpected(std::move(begin.error()));
    for (std::size_t i = 0;; ++i) {
      auto more = r.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      // The array ended: [1, 2, 3] arrives here with i at 3 and fails as length 3, while four
      // values arrive with i at 4 and leave the loop.
      if (!*more) {
        if (i < 4) return std::unexpected(r.fail(invalid_length(i, expecting)));
        break;
      }
      // Has to come before the read below, which would otherwise write past the rectangle's four
      // values. A fifth element is refused without being parsed as a number.
      if (i >= 4) return std::unexpected(detail::array_too_long(r, 4, elements_in_sequence(4)));
      if (auto value = read_into(r, rect[i]); !value) return std::unexpected(std::move(value.error()));
    }
    return rect;
  }
};

}  // namespace davud_kit::docking::dock_model::target_content

template <class P>
struct davud_json::Mapping<davud_kit::docking::dock_model::target_content::At<P>>
    : davud_kit::docking::dock_model::target_content::Contents {
  static constexpr std::string_view expecting = "struct variant Target::At";
  static void map(auto& io, auto& at) {
    io.required("anchor", at.anchor);
    // The same wrapper map_field gives to placements directly inside an action; the two must stay
    // alike for a placement to read the same in both places.
    io.required("placement", at.placement, as<davud_kit::docking::model::PositionalPlacement<P>>);
  }
};

template <>
struct davud_json::Mapping<davud_kit::docking::dock_model::target_content::NewDock>
    : davud_kit::docking::dock_model::target_content::Contents {
  static constexpr std::string_view expecting = "struct variant Target::NewDock";
  static void map(auto& io, auto& dock) { io.required("side", dock.side); }
};

// An array holds the rectangle, even when it is none.
template <>
struct davud_json::Mapping<davud_kit::docking::dock_model::target_content::Float>
    : davud_kit::docking::dock_model::target_content::Contents {
  static constexpr std::string_view expecting = "struct variant Target::Float";
  static void map(auto& io, auto& floating) {
    // As an object the content may omit rect. As an array it needs its one element: [null] means
    // no rectangle, and a rectangle given as an array is nested, as in [[0, 0, 300, 200]].
    io.optional("rect", floating.rect, as<davud_kit::docking::dock_model::target_content::CountedRect>,
                {.in_array = FieldOptions::InArray::Required});
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::dock_model::Target<P>> {
  using Target = davud_kit::docking::dock_model::Target<P>;
  // The order must match the case numbers in read below, since the index into this table is what
  // the switch receives.
  static constexpr std::array<Variant, 3> variants{{{"At"}, {"NewDock"}, {"Float"}}};

  // Deleted, so that an attempt to write a target stops the build.
  static void write(Writer&, const Target&) = delete;

  static Result<Target> read(Reader& reader) {
    Target target;
    // The by-value parameter is the temporary being filled, and its type C picks the Mapping. The
    // target changes only after the whole content was read.
    auto content = [&]<class C>(Reader& r, C read) -> Result<void> {
      if (auto done = read_mapped_into(r, read); !done) return done;
      target.value = std::move(read);
      return {};
    };
    auto index = read_variant(reader, variants, [&](std::size_t variant, Reader& r) -> Result<void> {
      switch (variant) {
        case 0: return content(r, typename Target::At{});
        case 1: return content(r, typename Target::NewDock{});
        default: return content(r, typename Target::Float{});
      }
    });
    if (!index) return std::unexpected(std::move(index.error()));
    return target;
  }
};

// Each content names its fields in its own table, in order; an array holds
// every one of them, optional ones included.
template <class P, std::size_t I>
struct davud_json::Mapping<davud_kit::docking::model::action_detail::Content<P, I>> {
  static constexpr std::string_view expecting{davud_kit::docking::model::action_detail::expecting_text<I>.data(),
                                              davud_kit::docking::model::action_detail::expecting_text<I>.size()};
  // These two values repeat those of Contents, which this mapping does not inherit; a change to
  // the wording or the counting there needs the same change here.
  static constexpr std::string_view type_expecting = "struct variant";
  static constexpr bool too_long_counts_fields = true;
  // With a numeric panel, Open accepts the object {"panel": 7} and has no anchor, but the array
  // [7] is too short.
  static constexpr bool array_needs_every_field = true;
  static void map(auto& io, auto& content) {
    using S = decltype(content.value);
    // The tuple holds references into content.value, so each value read lands straight in the
    // record. Since fields() is not const, this mapping works only on a content that can be
    // changed.
    auto tied = content.value.fields();
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (davud_kit::docking::model::action_detail::map_field<P>(io, S::names[K], std::get<K>(tied)), ...);
    }(std::make_index_sequence<S::names.size()>{});
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::model::Action<P>> {
  using Action = davud_kit::docking::model::Action<P>;

  static void write(Writer&, const Action&) = delete;

  static Result<Action> read(Reader& reader) {
    // Built once for each P, on the first read. Variant here is the JSON library's name entry, not
    // Action::Variant.
    static const std::array<Variant, 25> variants = [] {
      std::array<Variant, 25> list{};
      for (std::size_t i = 0; i < 25; ++i) list[i] = Variant{davud_kit::docking::model::action_names[i]};
      return list;
    }();
    Action action;
    auto index = read_variant(reader, variants, [&](std::size_t variant, Reader& r) -> Result<void> {
      Result<void> result;
      // Turns the run-time index into a compile-time one: for index 7 only read_one<7> runs, and
      // the other terms yield 0. An index beyond this sequence would match nothing and return
      // success with the default Move, so the sequence must cover the whole name table.
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((variant == I ? (result = read_one<I>(r, action), 0) : 0), ...);
      }(std::make_index_sequence<25>{});
      return result;
    });
    if (!index) return std::unexpected(std::move(index.error()));
    return action;
  }

  template <std::size_t I>
  static Result<void> read_one(Reader& r, Action& action) {
    davud_kit::docking::model::action_detail::Content<P, I> content{};
    if (auto read = read_mapped_into(r, content); !read) return read;
    action.value = std::move(content.value);
    return {};
  }
};
