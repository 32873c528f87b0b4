#pragma once
// What the docking view asks of the application about panels: bodies,
// labels, permissions, limits and the optional custom pieces. Every
// operation but `body` has a default that says "nothing special".

#include <array>
#include <cmath>
#include <initializer_list>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "davud/kit/docking/apply.h"
#include "davud/kit/docking/style.h"
#include "davud/kit/layout/rect.h"

namespace davud_kit::ui {
struct Region;
struct Painter;
}  // namespace davud_kit::ui

namespace davud_kit::docking::surface {

using model_permissions = davud_kit::docking::model::Permissions;

// Least width, least height, greatest width, greatest height, in points.
struct PanelLimits {
  float min_width = 0.0F;
  float min_height = 0.0F;
  float max_width = 1'000'000.0F;
  float max_height = 1'000'000.0F;
  friend bool operator==(const PanelLimits&, const PanelLimits&) = default;

  // Finite bounds, minimums not negative nor above their maximum, maximums at
  // most 1,000,000.
  bool valid() const {
    for (float v : {min_width, min_height, max_width, max_height}) {
      if (!std::isfinite(v)) return false;
    }
    return min_width >= 0.0F && min_height >= 0.0F && min_width <= max_width && min_height <= max_height &&
           max_width <= 1'000'000.0F && max_height <= 1'000'000.0F;
  }
};

enum class WindowKind : std::uint8_t { Tool, Document };

struct HandleColors {
  Color hover;
  Color drag;
  Color focus;
};

template <class P>
struct GroupView {
  const std::vector<P>& panels;
  std::size_t active = 0;
};

// A drag of the docking widget, offered to the application before the widget
// resolves it: a tab (`group` false, `members` the panel alone) or a group,
// column or window (`group` true).
template <class P>
struct DragOffer {
  P panel{};
  std::vector<P> members;
  bool group = false;
  float x = 0.0F;
  float y = 0.0F;
  layout::Rect area;
  bool drop_now = false;
  std::optional<layout::Rect> float_rect;
};

// The application's claim of a drag: the widget then proposes nothing and
// shows the highlight (a drop box) and the marker (a filled bar) instead.
struct DragClaim {
  std::optional<layout::Rect> highlight;
  std::optional<layout::Rect> marker;
};

template <class P>
class DockContent {
public:
  virtual ~DockContent() = default;

  virtual void body(ui::Region& region, const P& panel) = 0;
  virtual void column_rect(const layout::Rect& /*column*/, std::size_t /*column_index*/) {}
  virtual bool custom_iconic(const P& /*first*/) { return false; }
  virtual void iconic_column(ui::Region& /*region*/, const layout::Rect& /*rect*/) {}
  virtual bool custom_group(ui::Region& /*region*/, GroupView<P> /*group*/, const layout::Rect& /*rect*/,
                            bool /*floating*/) {
    return false;
  }
  virtual HandleColors resize_handle_style(HandleColors colors) { return colors; }
  virtual bool group_collapsed(GroupView<P> /*group*/) { return false; }
  virtual void split_separator(ui::Region& /*region*/, const layout::Rect& /*divider*/) {}
  virtual bool lock_window_width(const P& /*first*/) { return false; }
  virtual bool lock_window_splits(const P& /*first*/) { return false; }
  // Replaced by Overrides; plain defaults for a content used alone.
  virtual std::string logical_label(const P& /*panel*/) { return {}; }
  virtual model_permissions permissions(const P& /*panel*/) { return {}; }
  virtual PanelLimits limits(const P& /*panel*/) { return {}; }
  virtual std::optional<DockHeights> dock_heights(const P& /*panel*/) { return std::nullopt; }
  virtual std::optional<std::array<float, 2>> floating_size(const P& /*panel*/) { return std::nullopt; }
  virtual std::optional<int> icon(const P& /*panel*/) { return std::nullopt; }
  virtual bool paint_icon(ui::Painter& /*painter*/, const layout::Rect& /*rect*/, const P& /*panel*/,
                          Color /*color*/) {
    return false;
  }
  virtual bool allow_native(const P& /*panel*/) { return true; }
  virtual WindowKind window_kind(const P& /*panel*/) { return WindowKind::Tool; }
  virtual void window_drawn(std::size_t /*window*/) {}
  virtual std::string label(const P& /*panel*/, std::string default_text) { return default_text; }
  virtual std::string action_label(std::string default_text) { return default_text; }
  virtual void panel_menu(ui::Region& /*region*/, const P& /*panel*/) {}
  virtual float group_header_width(GroupView<P> /*group*/, bool /*floating*/, float /*available*/) { return 0.0F; }
  virtual void group_header(ui::Region& /*region*/, GroupView<P> /*group*/, bool /*floating*/) {}
  virtual float group_extra_tabs_width(GroupView<P> /*group*/, bool /*floating*/, float /*available*/) {
    return 0.0F;
  }
  virtual void group_extra_tabs(ui::Region& /*region*/, GroupView<P> /*group*/, bool /*floating*/) {}
  virtual std::optional<DragClaim> resolve_drag(const DragOffer<P>& /*offer*/) { return std::nullopt; }
};

// The application's content with logical label, permissions and limits
// given by three plain functions; everything else is the content's own.
template <class P, class C>
class Overrides final : public DockContent<P> {
public:
  Overrides(const std::function<std::string(const P&)>& logical_label,
            const std::function<model_permissions(const P&)>& permissions,
            const std::function<PanelLimits(const P&)>& limits, C& content)
      : logical_label_(logical_label), permissions_(permissions), limits_(limits), content_(content) {}

  void body(ui::Region& region, const P& panel) override { content_.body(region, panel); }
  void column_rect(const layout::Rect& column, std::size_t index) override { content_.column_rect(column, index); }
  bool custom_iconic(const P& first) override { return content_.custom_iconic(first); }
  void iconic_column(ui::Region& region, const layout::Rect& rect) override { content_.iconic_column(region, rect); }
  bool custom_group(ui::Region& region, GroupView<P> group, const layout::Rect& rect, bool floating) override {
    return content_.custom_group(region, group, rect, floating);
  }
  HandleColors resize_handle_style(HandleColors colors) override { return content_.resize_handle_style(colors); }
  bool group_collapsed(GroupView<P> group) override { return content_.group_collapsed(group); }
  void split_separator(ui::Region& region, const layout::Rect& divider) override {
    content_.split_separator(region, divider);
  }
  bool lock_window_width(const P& first) override { return content_.lock_window_width(first); }
  bool lock_window_splits(const P& first) override { return content_.lock_window_splits(first); }
  std::string logical_label(const P& panel) override { return logical_label_(panel); }
  model_permissions permissions(const P& panel) override { return permissions_(panel); }
  PanelLimits limits(const P& panel) override { return limits_(panel); }
  std::optional<DockHeights> dock_heights(const P& panel) override { return content_.dock_heights(panel); }
  std::optional<std::array<float, 2>> floating_size(const P& panel) override { return content_.floating_size(panel); }
  std::optional<int> icon(const P& panel) override { return content_.icon(panel); }
  bool paint_icon(ui::Painter& painter, const layout::Rect& rect, const P& panel, Color color) override {
    return content_.paint_icon(painter, rect, panel, color);
  }
  bool allow_native(const P& panel) override { return content_.allow_native(panel); }
  WindowKind window_kind(const P& panel) override { return content_.window_kind(panel); }
  void window_drawn(std::size_t window) override { content_.window_drawn(window); }
  std::string label(const P& panel, std::string default_text) override {
    return content_.label(panel, std::move(default_text));
  }
  std::string action_label(std::string default_text) override { return content_.action_label(std::move(default_text)); }
  void panel_menu(ui::Region& region, const P& panel) override { content_.panel_menu(region, panel); }
  float group_header_width(GroupView<P> group, bool floating, float available) override {
    return content_.group_header_width(group, floating, available);
  }
  void group_header(ui::Region& region, GroupView<P> group, bool floating) override {
    content_.group_header(region, group, floating);
  }
  float group_extra_tabs_width(GroupView<P> group, bool floating, float available) override {
    return content_.group_extra_tabs_width(group, floating, available);
  }
  void group_extra_tabs(ui::Region& region, GroupView<P> group, bool floating) override {
    content_.group_extra_tabs(region, group, floating);
  }
  std::optional<DragClaim> resolve_drag(const DragOffer<P>& offer) override { return content_.resolve_drag(offer); }

private:
  const std::function<std::string(const P&)>& logical_label_;
  const std::function<model_permissions(const P&)>& permissions_;
  const std::function<PanelLimits(const P&)>& limits_;
  C& content_;
};

}  // namespace davud_kit::docking::surface
