#pragma once
// The layout tree of a docking area: the tree that fills it (splits, tab
// groups, stacks and side docks) and the floating windows above it. Plain
// values, generic over the panel id type P (copyable, comparable, with a JSON
// form). Nothing here checks sizes or geometry; validation does.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "davud/kit/docking/dock_model.h"
#include "davud/kit/docking/error.h"
#include "davud/kit/layout/geometry.h"

namespace davud_kit::docking::model {

using dock_model::Column;
using dock_model::Group;
using dock_model::Side;
using layout::geometry::SplitAxis;
using layout::geometry::SplitSize;

// An owned value on the heap that copies deeply: how a node holds its
// children.
template <class T>
class Box {
public:
  Box() : value_(std::make_unique<T>()) {}
  Box(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& other) : value_(std::make_unique<T>(*other.value_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) value_ = std::make_unique<T>(*other.value_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  friend bool operator==(const Box& a, const Box& b) { return *a.value_ == *b.value_; }

private:
  std::unique_ptr<T> value_;
};

template <class P>
struct Node;

template <class P>
struct Split {
  SplitAxis axis = SplitAxis::Horizontal;
  SplitSize size;
  Box<Node<P>> first;
  Box<Node<P>> second;
  friend bool operator==(const Split&, const Split&) = default;
};

template <class P>
struct Tabs {
  std::vector<P> panels;
  std::uint64_t active = 0;
  friend bool operator==(const Tabs&, const Tabs&) = default;
};

template <class P>
struct StackEntry {
  P panel{};
  bool open = true;
  std::optional<float> height;
  friend bool operator==(const StackEntry&, const StackEntry&) = default;
};

template <class P>
struct Stack {
  std::vector<StackEntry<P>> entries;
  friend bool operator==(const Stack&, const Stack&) = default;
};

template <class P>
struct Dock {
  Side side = Side::Start;
  std::vector<Column<P>> columns;
  friend bool operator==(const Dock&, const Dock&) = default;
};

template <class P>
struct Node {
  std::variant<Split<P>, Tabs<P>, Stack<P>, Dock<P>> value;

  Node() : value(Tabs<P>{}) {}
  Node(Split<P> split) : value(std::move(split)) {}  // NOLINT: a node is any of its variants
  Node(Tabs<P> tabs) : value(std::move(tabs)) {}      // NOLINT
  Node(Stack<P> stack) : value(std::move(stack)) {}   // NOLINT
  Node(Dock<P> dock) : value(std::move(dock)) {}      // NOLINT

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  template <class V>
  V* as() {
    return std::get_if<V>(&value);
  }
  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }

  friend bool operator==(const Node&, const Node&) = default;
};

struct Monitor {
  std::optional<std::string> name;
  Rect rect{};
  float scale = 1.0F;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

template <class P>
struct Floating {
  std::uint64_t id = 0;
  Node<P> root;
  Rect rect{};
  std::optional<Rect> native;  // the native window's rectangle while shown as one
  std::optional<Monitor> monitor;
  std::optional<std::array<float, 2>> monitor_size;
  bool minimized = false;

  // Windows are equal whatever their ids.
  friend bool operator==(const Floating& a, const Floating& b) {
    return a.root == b.root && a.rect == b.rect && a.native == b.native && a.monitor == b.monitor &&
           a.monitor_size == b.monitor_size && a.minimized == b.minimized;
  }
};

template <class P>
struct Layout {
  std::optional<Node<P>> root;
  std::vector<Floating<P>> floating;
  friend bool operator==(const Layout&, const Layout&) = default;
};

// A path from a tree's root through Split nodes: false takes `first`, true
// `second`. The empty path names the root.
using TreePath = std::vector<bool>;

// ---- Tree helpers ----

inline constexpr std::size_t max_panels = 4096;
inline constexpr std::size_t max_nodes = 8192;

// Panels in leaf order, `first` before `second`, at most 4096.
template <class P>
std::vector<P> tree_panels(const Node<P>& root) {
  std::vector<P> panels;
  auto add = [&](const P& panel) {
    if (panels.size() < max_panels) panels.push_back(panel);
  };
  std::vector<const Node<P>*> pending{&root};
  while (!pending.empty() && panels.size() < max_panels) {
    const Node<P>* node = pending.back();
    pending.pop_back();
    if (const auto* split = node->template as<Split<P>>()) {
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    } else if (const auto* tabs = node->template as<Tabs<P>>()) {
      for (const P& panel : tabs->panels) add(panel);
    } else if (const auto* stack = node->template as<Stack<P>>()) {
      for (const auto& entry : stack->entries) add(entry.panel);
    } else if (const auto* dock = node->template as<Dock<P>>()) {
      for (const auto& column : dock->columns) {
        for (const auto& group : column.groups) {
          for (const P& panel : group.panels) add(panel);
        }
      }
    }
  }
  return panels;
}

// Whether the panel occurs in the window's tree.
template <class P>
bool contains(const Floating<P>& window, const P& panel) {
  const auto members = tree_panels(window.root);
  return std::find(members.begin(), members.end(), panel) != members.end();
}

template <class P>
struct Leaf {
  TreePath path;
  const Node<P>* node = nullptr;
};

// The non-Split nodes with their paths, in tree order; the walk stops after
// 8192 visited nodes and gives what it found until then.
template <class P>
std::vector<Leaf<P>> leaves(const Node<P>& root) {
  std::vector<Leaf<P>> found;
  std::vector<std::pair<const Node<P>*, TreePath>> pending;
  pending.emplace_back(&root, TreePath{});
  std::size_t visited = 0;
  while (!pending.empty() && visited < max_nodes) {
    auto [node, path] = std::move(pending.back());
    pending.pop_back();
    ++visited;
    if (const auto* split = node->template as<Split<P>>()) {
      TreePath second = path;
      second.push_back(true);
      path.push_back(false);
      pending.emplace_back(&*split->second, std::move(second));
      pending.emplace_back(&*split->first, std::move(path));
    } else {
      found.push_back(Leaf<P>{std::move(path), node});
    }
  }
  return found;
}

// Side-dock groups as one node: each group a Tabs node, chained top to bottom
// into Vertical splits whose ratios keep the groups' heights in proportion.
// A group without a usable height weighs the mean of the usable ones (1.0
// when there are none).
template <class P>
std::optional<Node<P>> stack_tree(const std::vector<Group<P>>& groups) {
  if (groups.empty()) return std::nullopt;
  auto usable = [](const std::optional<float>& height) {
    return height && *height > 0.0F && std::isfinite(*height);
  };
  float sum_valid = 0.0F;
  std::size_t valid = 0;
  for (const auto& group : groups) {
    if (usable(group.height)) {
      sum_valid += *group.height;
      ++valid;
    }
  }
  const float fallback = valid == 0 ? 1.0F : sum_valid / static_cast<float>(valid);
  auto weight = [&](const Group<P>& group) { return usable(group.height) ? *group.height : fallback; };
  auto tabs_of = [](const Group<P>& group) { return Node<P>(Tabs<P>{group.panels, group.active}); };

  Node<P> chain = tabs_of(groups.back());
  float sum = weight(groups.back());
  for (std::size_t i = groups.size() - 1; i-- > 0;) {
    const float w = weight(groups[i]);
    sum += w;
    float ratio = w / sum;
    if (!(ratio >= 0.0F)) ratio = 0.0F;
    if (ratio > 1.0F) ratio = 1.0F;
    chain = Node<P>(Split<P>{SplitAxis::Vertical, SplitSize::ratio(ratio), tabs_of(groups[i]), std::move(chain)});
  }
  return chain;
}

}  // namespace davud_kit::docking::model
