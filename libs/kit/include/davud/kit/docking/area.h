#pragma once
// The docking widget's value, its per-frame result and the records it keeps
// in the toolkit's memory from one frame to the next.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "davud/kit/docking/action.h"
#include "davud/kit/docking/error.h"
#include "davud/kit/docking/model.h"
#include "davud/kit/docking/places.h"
#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"

namespace davud_kit::docking::surface {

using layout::Rect;
using model::Action;
using model::Layout;
using model::Place;

template <class P>
struct PanelFilter {
  enum class Kind : std::uint8_t { None, Fixed, FixedAndChosen };
  Kind kind = Kind::None;
  std::function<bool(const P&)> chosen;
};

template <class P>
struct DockArea {
  PanelFilter<P> filter;
  std::vector<Rect> keep_clear;
  ui::Id id = 0;
  std::optional<Rect> bounds;
  bool locked = false;
  bool auto_close_flyouts = false;
  bool input_blocked = false;
  std::optional<P> reveal;
  std::optional<P> maximized;
};

enum class EventKind : std::uint8_t { ToggleMaximized = 0, FlyoutChanged = 2 };

template <class P>
struct DockEvent {
  EventKind kind = EventKind::ToggleMaximized;
  std::optional<P> panel;
  friend bool operator==(const DockEvent&, const DockEvent&) = default;
};

struct WindowFiles {
  std::vector<std::string> files;
};

template <class P>
struct DockOutput {
  std::vector<Action<P>> actions;
  std::vector<DockEvent<P>> events;
  std::vector<int> window_input;  // native floating windows only; never filled here
  std::vector<WindowFiles> window_files;
  std::optional<std::pair<P, std::pair<float, float>>> window_drop;
  std::optional<P> focused;
  std::optional<P> dragged_group;
  std::optional<DockError> error;
};

template <class P>
struct Drag {
  Rect rect;                   // the grabbed tab when the drag began
  std::pair<float, float> start;
  std::pair<float, float> grab;  // pointer offset inside rect
  P panel;
  bool undocked = false;
  bool undock = false;  // latched at the start: the tab floats wherever it is dropped
};

enum class GroupDragKind : std::uint8_t { Window, Group, Column };

template <class P>
struct GroupDrag {
  std::vector<P> members;
  GroupDragKind kind = GroupDragKind::Group;
  P panel;       // stands for the set
  Rect rect;     // the set when the drag began
  Rect source;
  std::pair<float, float> grab;
};

template <class P>
struct DragFrame {
  Layout<P> layout;
  std::vector<Action<P>> actions;
};

template <class P>
struct TabFocus {
  P panel;
  std::optional<Place> place;
  bool had_actions = false;
};

template <class P>
struct SizeEntry {
  P panel;
  float width = 0.0F;
  float height = 0.0F;
};

template <class P>
struct Measurement {
  P panel;
  bool flag = false;
  float height = 0.0F;
};

// What a frame measured, for sizing panels floated later.
template <class P>
struct ViewFloatSpace {
  std::vector<SizeEntry<P>> floating_sizes;
  std::vector<SizeEntry<P>> docked_sizes;
  std::vector<SizeEntry<P>> dock_sizes;
  std::vector<Measurement<P>> measurements;
  Rect area;
  bool fixed_zones = false;

  // Updates the body measurement of `panel`, reusing the entry at `index`
  // when it is that panel's; returns the entry's index.
  std::size_t record_content(bool reuse, std::size_t index, const P& panel, float needed, float available) {
    const float measured = std::isfinite(needed) ? std::fmax(needed, 0.0F) : 0.0F;
    const float room = available - 1.0F;
    const bool reusable = reuse && index < measurements.size() && measurements[index].panel == panel;
    bool flag = room > measured;
    if (reusable && measurements[index].flag && measurements[index].height >= room) flag = true;
    if (reusable) {
      measurements[index].flag = flag;
      measurements[index].height = measured;
      return index;
    }
    measurements.push_back({panel, flag, measured});
    return measurements.size() - 1;
  }
};

struct Keys {
  static ui::Id of(ui::Id area, std::string_view salt) { return ui::derive(area, salt); }
};

inline ui::Id tab_focus_key(ui::Id area) { return ui::derive(area, "tab-focus"); }
inline ui::Id drag_frame_key(ui::Id area) { return ui::derive(area, "drag-frame"); }
inline ui::Id float_space_key(ui::Id area) { return ui::derive(area, "float-space"); }

struct OwnedIds {
  std::vector<ui::Id> ids;
};
struct PointerResize {
  ui::Id id = 0;
};
struct PointerAnchor {
  Rect rect;
  std::pair<float, float> pointer;
};

// Starts a tab drag; false and nothing recorded without a pointer position or
// with an unusable rectangle.
template <class P>
bool begin_drag(ui::Context& kit, ui::Id area, const P& panel, const Rect& rect) {
  const auto pointer = ui::pointer();
  if (!pointer || !std::isfinite(pointer->first) || !std::isfinite(pointer->second) || !layout::usable(rect)) {
    return false;
  }
  Drag<P> drag;
  drag.rect = rect;
  drag.start = *pointer;
  drag.grab = {std::clamp(pointer->first - rect.left, 0.0F, rect.width()),
               std::clamp(pointer->second - rect.top, 0.0F, rect.height())};
  drag.panel = panel;
  kit.memory().insert(ui::derive(area, "drag"), std::move(drag));
  return true;
}

template <class P>
bool is_dragging(ui::Context& kit, ui::Id area) {
  return kit.memory().get<Drag<P>>(ui::derive(area, "drag")).has_value();
}

// Ends any drag of the area; true when the toolkit's own pointer drag
// belonged to it (and was stopped).
template <class P>
bool cancel_drag(ui::Context& kit, ui::Id area) {
  auto& memory = kit.memory();
  memory.remove<Drag<P>>(ui::derive(area, "drag"));
  memory.remove<GroupDrag<P>>(ui::derive(area, "group-drag"));
  const auto owned = memory.take<OwnedIds>(ui::derive(area, "owned-interactions")).value_or(OwnedIds{});
  const auto resize = memory.take<PointerResize>(ui::derive(area, "pointer-resize"));
  for (ui::Id id : owned.ids) memory.remove<PointerAnchor>(ui::derive(id, "pointer-anchor"));
  if (resize) memory.remove<PointerAnchor>(ui::derive(resize->id, "pointer-anchor"));
  const ui::Id dragged = ui::dragged_id(kit);
  const bool ours = dragged != 0 && ((resize && resize->id == dragged) ||
                                     std::find(owned.ids.begin(), owned.ids.end(), dragged) != owned.ids.end());
  if (ours) ui::stop_dragging();
  return ours;
}

namespace hits {

inline ui::Id key(ui::Id area) { return ui::derive(area, "hit-rects"); }

template <class P>
struct HitRects {
  Layout<P> layout;
  std::vector<std::pair<ui::Id, Rect>> rects;
};

}  // namespace hits

}  // namespace davud_kit::docking::surface
