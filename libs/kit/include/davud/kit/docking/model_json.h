#pragma once
// The JSON forms of the layout tree. Reading makes the floating-window ids of
// a layout unique and accepts three forms of floating window: the short one
// (a tab group's panels), the tree one, and the side-dock group one (read
// only). Nothing here checks limits; validation does.

#include <array>
#include <optional>
#include <unordered_set>

#include "davud/json/codec.h"
#include "davud/json/mapping.h"
#include "davud/json/record.h"
#include "davud/kit/docking/model.h"

namespace davud_kit::docking::model_json {

// Whether a window fits the short form: a tab group shown in the docking
// area, with nothing of a native window recorded. A window with a monitor
// takes the tree form so that its monitor survives saving.
template <class P>
bool short_form(const model::Floating<P>& window) {
  return window.root.template is<model::Tabs<P>>() && !window.minimized && !window.native && !window.monitor &&
         !window.monitor_size;
}

}  // namespace davud_kit::docking::model_json

// An entry and a monitor are read from arrays only whole.
template <class P>
struct davud_json::Mapping<davud_kit::docking::model::StackEntry<P>> {
  static constexpr std::string_view expecting = "struct StackEntry";
  static constexpr bool array_needs_every_field = true;
  static void map(auto& io, auto& entry) {
    io.required("panel", entry.panel);
    io.required("open", entry.open);
    io.optional("height", entry.height);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::model::StackEntry<P>> {
  using StackEntry = davud_kit::docking::model::StackEntry<P>;
  static void write(Writer& writer, const StackEntry& entry) { write_mapped(writer, entry); }
  static Result<StackEntry> read(Reader& reader) { return read_mapped<StackEntry>(reader); }
};

template <>
struct davud_json::Mapping<davud_kit::docking::model::Monitor> {
  static constexpr std::string_view expecting = "struct Monitor";
  static constexpr bool array_needs_every_field = true;
  static void map(auto& io, auto& monitor) {
    io.optional("name", monitor.name);
    io.required("rect", monitor.rect);
    io.required("scale", monitor.scale);
  }
};

template <>
struct davud_json::Codec<davud_kit::docking::model::Monitor> {
  using Monitor = davud_kit::docking::model::Monitor;
  static void write(Writer& writer, const Monitor& monitor) { write_mapped(writer, monitor); }
  static Result<Monitor> read(Reader& reader) { return read_mapped<Monitor>(reader); }
};

namespace davud_kit::docking::model_json {

// What the payload of each kind of node shares: it is read from an object only.
struct NodePayload {
  static constexpr bool array_form = false;
  static constexpr std::string_view type_expecting = "struct variant";
};

}  // namespace davud_kit::docking::model_json

template <class P>
struct davud_json::Mapping<davud_kit::docking::model::Split<P>> : davud_kit::docking::model_json::NodePayload {
  static constexpr std::string_view expecting = "struct variant Node::Split";
  static void map(auto& io, auto& split) {
    io.required("axis", split.axis);
    io.required("size", split.size);
    io.required("first", *split.first);
    io.required("second", *split.second);
  }
};

template <class P>
struct davud_json::Mapping<davud_kit::docking::model::Tabs<P>> : davud_kit::docking::model_json::NodePayload {
  static constexpr std::string_view expecting = "struct variant Node::Tabs";
  static void map(auto& io, auto& tabs) {
    io.required("panels", tabs.panels);
    io.required("active", tabs.active);
  }
};

template <class P>
struct davud_json::Mapping<davud_kit::docking::model::Stack<P>> : davud_kit::docking::model_json::NodePayload {
  static constexpr std::string_view expecting = "struct variant Node::Stack";
  static void map(auto& io, auto& stack) { io.required("entries", stack.entries); }
};

template <class P>
struct davud_json::Mapping<davud_kit::docking::model::Dock<P>> : davud_kit::docking::model_json::NodePayload {
  static constexpr std::string_view expecting = "struct variant Node::Dock";
  static void map(auto& io, auto& dock) {
    io.required("side", dock.side);
    io.required("columns", dock.columns);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::model::Node<P>> {
  using Node = davud_kit::docking::model::Node<P>;
  using Split = davud_kit::docking::model::Split<P>;
  using Tabs = davud_kit::docking::model::Tabs<P>;
  using Stack = davud_kit::docking::model::Stack<P>;
  using Dock = davud_kit::docking::model::Dock<P>;

  static constexpr std::array<Variant, 4> variants{{
      {"Split", VariantShape::Struct},
      {"Tabs", VariantShape::Struct},
      {"Stack", VariantShape::Struct},
      {"Dock", VariantShape::Struct},
  }};

  static void write(Writer& writer, const Node& node) {
    if (const auto* split = node.template as<Split>()) {
      write_payload(writer, "Split", *split);
    } else if (const auto* tabs = node.template as<Tabs>()) {
      write_payload(writer, "Tabs", *tabs);
    } else if (const auto* stack = node.template as<Stack>()) {
      write_payload(writer, "Stack", *stack);
    } else if (const auto* dock = node.template as<Dock>()) {
      write_payload(writer, "Dock", *dock);
    }
  }

  static Result<Node> read(Reader& reader) {
    Node node;
    auto index = read_variant(reader, variants, [&](std::size_t variant, Reader& r) -> Result<void> {
      switch (variant) {
        case 0: return read_payload<Split>(r, node);
        case 1: return read_payload<Tabs>(r, node);
        case 2: return read_payload<Stack>(r, node);
        default: return read_payload<Dock>(r, node);
      }
    });
    if (!index) return std::unexpected(std::move(index.error()));
    return node;
  }

private:
  template <class Kind>
  static void write_payload(Writer& writer, std::string_view name, const Kind& payload) {
    write_variant(writer, name, [&](Writer& w) { write_mapped(w, payload); });
  }

  template <class Kind>
  static Result<void> read_payload(Reader& reader, Node& node) {
    Kind payload;
    if (auto read = read_mapped_into(reader, payload); !read) return read;
    node = Node(std::move(payload));
    return {};
  }
};

namespace davud_kit::docking::model_json {

// A floating window as stored: its tree in one of three forms (the tree
// itself, the panels of a tab group with the active one, or the side-dock
// groups, which are only read), and its id when it has one.
template <class P>
struct StoredWindow {
  std::optional<std::uint64_t> id;
  std::optional<model::Node<P>> root;
  std::optional<std::vector<dock_model::Group<P>>> groups;
  std::optional<std::vector<P>> panels;
  std::optional<std::uint64_t> active;  // a number whenever given
  Rect rect{};
  std::optional<Rect> native;
  std::optional<model::Monitor> monitor;
  std::optional<std::array<float, 2>> monitor_size;
  bool minimized = false;
};

// The active tab of the short form: null is no number.
struct ActiveTab {
  static void write(davud_json::Writer& writer, const std::optional<std::uint64_t>& active) {
    davud_json::write_json(writer, *active);
  }
  static davud_json::Result<std::optional<std::uint64_t>> read(davud_json::Reader& reader) {
    auto active = davud_json::read_json<std::uint64_t>(reader);
    if (!active) return std::unexpected(std::move(active.error()));
    return *active;
  }
};

}  // namespace davud_kit::docking::model_json

// Only what a window's form holds is written. In an array, `id` and `active`
// may be left out before `root` and `rect`, and everything after `rect` may be
// left off the end.
template <class P>
struct davud_json::Mapping<davud_kit::docking::model_json::StoredWindow<P>> {
  static constexpr std::string_view expecting = "struct Repr";
  static void map(auto& io, auto& window) {
    constexpr FieldOptions in_array{.in_array = FieldOptions::InArray::Required};
    io.omissible("id", window.id);
    io.omissible("root", window.root, in_array);
    io.omissible("groups", window.groups, in_array);
    io.omissible("panels", window.panels, in_array);
    io.omissible("active", window.active, as<davud_kit::docking::model_json::ActiveTab>);
    io.required("rect", window.rect);
    io.omissible("native", window.native);
    io.omissible("monitor", window.monitor);
    io.omissible("monitor_size", window.monitor_size);
    io.omissible("minimized", window.minimized);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::model::Floating<P>> {
  using Floating = davud_kit::docking::model::Floating<P>;
  using Stored = davud_kit::docking::model_json::StoredWindow<P>;
  using Node = davud_kit::docking::model::Node<P>;
  using Tabs = davud_kit::docking::model::Tabs<P>;

  static void write(Writer& writer, const Floating& window) { write_mapped(writer, stored(window)); }

  static Result<Floating> read(Reader& reader) {
    auto read = read_mapped<Stored>(reader);
    if (!read) return std::unexpected(std::move(read.error()));
    Stored& stored = *read;
    Floating window;
    window.rect = stored.rect;
    window.native = stored.native;
    window.monitor = std::move(stored.monitor);
    window.monitor_size = stored.monitor_size;
    window.minimized = stored.minimized;
    if (stored.root) {
      if (stored.panels || stored.groups) return std::unexpected(reader.fail(duplicate_field("root")));
      window.root = std::move(*stored.root);
    } else if (!stored.groups) {
      if (!stored.panels) return std::unexpected(reader.fail(missing_field("root")));
      window.root = Node(Tabs{std::move(*stored.panels), stored.active.value_or(0)});
    } else {
      if (stored.panels) return std::unexpected(reader.fail(duplicate_field("root")));
      if (stored.groups->empty()) return std::unexpected(reader.fail(invalid_length(0, "at least one group")));
      bool all_minimized = true;
      for (const auto& group : *stored.groups) all_minimized = all_minimized && group.minimized;
      if (all_minimized) window.minimized = true;
      window.root = std::move(*davud_kit::docking::model::stack_tree(*stored.groups));
    }
    window.id = stored.id ? *stored.id : davud_kit::docking::fresh_window_id();
    return window;
  }

private:
  // The short form for a tab group shown in the docking area, else the tree.
  static Stored stored(const Floating& window) {
    Stored out{.id = window.id, .rect = window.rect};
    if (davud_kit::docking::model_json::short_form(window)) {
      const Tabs& tabs = *window.root.template as<Tabs>();
      out.panels = tabs.panels;
      out.active = tabs.active;
    } else {
      out.root = window.root;
      out.native = window.native;
      out.monitor = window.monitor;
      out.monitor_size = window.monitor_size;
      out.minimized = window.minimized;
    }
    return out;
  }
};

namespace davud_kit::docking::model {

// A layout's floating windows, read in order, with distinct ids: the first
// window with an id keeps it, a later one with the same id takes fresh ids
// until one is unused.
template <class P>
davud_json::Result<std::vector<Floating<P>>> unique_ids(davud_json::Reader& reader) {
  auto windows = davud_json::read_json<std::vector<Floating<P>>>(reader);
  if (!windows) return windows;
  std::unordered_set<std::uint64_t> seen;
  for (auto& window : *windows) {
    while (seen.contains(window.id)) window.id = fresh_window_id();
    seen.insert(window.id);
  }
  return windows;
}

}  // namespace davud_kit::docking::model

namespace davud_kit::docking::model_json {

// A layout's floating windows, read with distinct ids.
template <class P>
struct UniqueWindows {
  static void write(davud_json::Writer& writer, const std::vector<model::Floating<P>>& windows) {
    davud_json::write_json(writer, windows);
  }
  static davud_json::Result<std::vector<model::Floating<P>>> read(davud_json::Reader& reader) {
    return model::unique_ids<P>(reader);
  }
};

}  // namespace davud_kit::docking::model_json

template <class P>
struct davud_json::Mapping<davud_kit::docking::model::Layout<P>> {
  static constexpr std::string_view expecting = "struct Layout";
  static constexpr bool array_needs_every_field = true;
  static void map(auto& io, auto& layout) {
    io.optional("root", layout.root);
    io.required("floating", layout.floating, as<davud_kit::docking::model_json::UniqueWindows<P>>);
  }
};

template <class P>
struct davud_json::Codec<davud_kit::docking::model::Layout<P>> {
  using Layout = davud_kit::docking::model::Layout<P>;
  static void write(Writer& writer, const Layout& layout) { write_mapped(writer, layout); }
  static Result<Layout> read(Reader& reader) { return read_mapped<Layout>(reader); }
};
