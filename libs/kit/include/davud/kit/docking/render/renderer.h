#pragma once
// The per-frame drawing state of the docking widget: every drawing, proposal
// and completion step is a method of it. It only proposes: actions are
// tested on copies of the layout and returned, never applied here.
// The member bodies live with the kit's sources, one file per role, and are
// compiled once per panel type by a file that instantiates the renderer.

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "davud/kit/docking/anchored_resize.h"
#include "davud/kit/docking/apply.h"
#include "davud/kit/docking/area.h"
#include "davud/kit/docking/render/dock_sizes.h"
#include "davud/kit/docking/render/frame.h"
#include "davud/kit/docking/render/sizes.h"
#include "davud/kit/docking/targets.h"

namespace davud_kit::docking::render {

using layout::Rect;
using model::Node;
using model::TreePath;
using surface::DockArea;
using surface::DockOutput;
using ui::Id;

enum class HostKind : std::uint8_t { Tree, Dock, Window };

struct GroupHost {
  HostKind kind = HostKind::Tree;
  Rect window;  // for Window hosts
};

template <class P>
struct GroupContext {
  std::vector<P> panels;
  P active_panel;
  Rect rect;
  GroupHost host;
  bool collapsed = false;
};

struct DrawnDivider {
  TreePath path;
  model::SplitAxis axis;
  Rect rect;
};

template <class P>
struct CurrentWindow {
  P first;
  Rect rect;
  std::size_t index = 0;
};

// The open flyout of an iconic column.
template <class P>
struct Flyout {
  P panel;
};

// The flyout panel last reported to the application.
template <class P>
struct FlyoutReported {
  std::optional<P> panel;
};

inline docking::Rect to_model(const Rect& r) { return {r.left, r.top, r.width(), r.height()}; }
inline Rect from_model(const docking::Rect& r) { return {r[0], r[1], r[0] + r[2], r[1] + r[3]}; }

template <class P>
class Renderer {
 public:
  using Act = model::Action<P>;

  // The flyout an iconic column asks for this frame.
  struct FlyoutRequest {
    model::Group<P> group;
    Rect icons;
    Rect column;
    float width = 0.0F;
    bool mirrored = false;
  };

  // One whole frame of the docking widget (what `surface::show_content` does):
  // validates the layout, draws it with a renderer and keeps what the next
  // frame needs in the kit's memory.
  static DockOutput<P> show(DockArea<P> area, ui::Context& kit, const model::Layout<P>& layout,
                            const surface::DockStyle& style, surface::DockContent<P>& content);

  Renderer(ui::Context& kit, const DockArea<P>& area, const surface::DockStyle& style, surface::DockContent<P>& content,
           const model::Layout<P>& layout, const Rect& area_rect, const Rect& bounds,
           const model::Layout<P>* drawn = nullptr, frame::FrameState<P> state = {});

  // One frame, in the order the docking widget calls these: the last frame's
  // measurements and a cancelled window's place, the tree, the open flyout, the
  // floating windows, then the ends of group and tab drags and the flyout report.
  void carry_measurements(std::vector<surface::Measurement<P>> previous);
  void restore_window(const surface::GroupDrag<P>& drag);
  void tree(const Node<P>& root, const Rect& rect);
  void flyout();
  void floating();
  void finish_group_drag();
  void finish_drag();
  void report_flyout();

  // What the frame produced.
  DockOutput<P>& output() { return out_; }
  const std::vector<Id>& owned() const { return owned_; }
  const std::vector<targets::DropTarget<P>>& drop_targets() const { return targets_; }
  const std::vector<std::pair<Id, Rect>>& hit_rects() const { return hit_rects_; }
  surface::ViewFloatSpace<P>& float_space() { return space_; }
  std::optional<model::Place> place(const P& panel) const;

  // Where panels can go and where they would land, as the drags and menus
  // ask; open so that each can be checked on its own.

  // Panels other than `panel` that may take tabs and lie elsewhere, in the
  // layout's order.
  std::vector<P> move_targets(const P& panel) const;

  // One panel per destination group, never one of `members`.
  std::vector<P> group_targets(const std::vector<P>& members) const;

  // Where a window is drawn: its stored size within its limits (the greatest
  // winning over the least), kept inside the bounds.
  Rect window_rect(const model::Floating<P>& window) const;

  // The part of a window below its title bar. Beside and below it lie the
  // resize handles of a resizable window, which the body keeps clear of.
  Rect window_body(const model::Floating<P>& window) const;

  // Where the flyout of a request lies inside `c`: as wide as its column
  // asks, as tall as its panel asks (or its last measured body allows), level
  // with the group's icons and pushed up to stay inside.
  Rect flyout_rect(const FlyoutRequest& request, const Rect& c) const;

  // Where the panels would appear after the action: the smallest rectangle
  // around the groups, or whole side-dock columns, that would hold them.
  std::optional<Rect> result_rect(const Act& action, const std::vector<P>& members) const;

  // The height a set of panels gets when it floats (the width stays `w`):
  // the tallest floating size its panels ask for (320 in a side dock), held
  // to what the group's active panel last needed.
  std::array<float, 2> group_float_size(const std::vector<P>& members, float w, float h) const;

 private:
  using EdgeAreaOf = frame::EdgeArea<P>;

  model::Permissions perms(const P& panel) const;
  model::PermissionFunction<P> permission_function() const;

  // Whether the action applies to a copy of the given layout.
  bool accepted(const Act& action) const;

  void node(const Node<P>& n, const Rect& rect, TreePath& path);

  // ---- Bodies ----

  void contents(const P& panel, const Rect& rect);

  // ---- Splits ----

  // The path in the real layout of a split drawn at `shown`.
  TreePath original_path(const TreePath& shown) const;

  sizes::Sizer<P> sizer() const { return {style_, content_, &limits_cache_}; }
  std::vector<Act> divider_actions(const TreePath& path, float delta) const;
  void draw_split(const Node<P>& n, const Rect& rect, TreePath& path);

  // ---- Stacks ----

  void draw_stack(const model::Stack<P>& stack, const Rect& rect);

  // ---- Tab groups ----

  bool group(const std::vector<P>& panels, std::size_t active, bool force_collapsed, const Rect& r,
             const GroupHost& host);
  Rect mirror(const Rect& span, const Rect& r) const;

  // Whether a group has a minimized state, and what it is.
  std::optional<bool> minimized_state(const GroupContext<P>& ctx) const;

  bool window_root(const P& panel) const;
  void tab(const P& p, const Rect& t, bool is_active, const Rect& g, const GroupContext<P>* ctx);
  struct ExpandedAt {
    double time = 0.0;
  };
  void latch_undock();
  bool menu_action(const std::string& text);
  bool menu_label(const P& p) { return ImGui::MenuItem(content_.label(p, content_.logical_label(p)).c_str()); }
  Rect floating_rect(const Rect& g, std::array<float, 2> size) const;
  void tab_menu(const P& p, const Rect& g, const GroupContext<P>* ctx);
  void overflow_button(const Rect& button, const std::vector<P>& panels, const std::vector<std::size_t>& hidden,
                       const P& active_panel);

  // A child region over `rect` handed to the content; a press inside it
  // engages the group's active panel.
  template <class F>
  void content_area(Id id, const Rect& rect, const P& active, F&& fill);

  // The mouse wheel over the header steps through the tabs: up towards the
  // first, down towards the last; fractions of a step are kept.
  struct WheelSteps {
    float acc = 0.0F;
  };

  void tab_wheel(const std::vector<P>& panels, std::size_t active, const Rect& region,
                 const std::optional<Rect>& extra);

  // Whether focus outlines of group handles show: after a key press, until
  // the next pointer press.
  bool keyboard_chrome();

  // A handle that moves the group: the drag bar after the tabs ("drag-bar",
  // which also takes clicks and opens the group menu) or the thin border
  // along the header's top ("drag-border").
  bool group_handle(std::string_view salt, const Rect& h, const GroupContext<P>& ctx, bool movable, bool focusable);

  void group_menu(const GroupContext<P>& ctx, const P& q);
  void start_group_drag(const std::vector<P>& members, surface::GroupDragKind kind, const Rect& source,
                        std::optional<std::pair<float, float>> press);

  // ---- Side docks ----

  void draw_dock(const model::Dock<P>& dock, const Rect& rect);
  struct ColumnPlacement {
    std::size_t index = 0;
    float width = 0.0F;
    Rect rect;
  };
  struct DockColumns {
    std::vector<std::pair<float, float>> bounds;
    std::vector<dock::WidthEntry> input;
    std::vector<float> widths;
    std::vector<ColumnPlacement> placements;
  };

  // A column takes part in the layout when its first group has a panel.
  static bool takes_part(const model::Column<P>& column);

  static std::vector<P> column_panels(const model::Column<P>& column);

  // The least and greatest width of an expanded column from its panels.
  std::pair<float, float> column_bounds(const model::Column<P>& column) const;

  // The columns side by side from the dock's start edge, shrunk to fit.
  DockColumns dock_columns(model::Side side, const std::vector<model::Column<P>>& columns, const Rect& r) const;

  struct ColumnResize {
    std::size_t index = 0;
    P first{};
    float width = 0.0F;
    float edge = 0.0F;
  };
  void draw_column(const model::Dock<P>& dock, std::size_t index, const Rect& c, const Rect& dock_rect, bool mirrored);

  // The bar above a column: a collapse button at its start end and a drag
  // bar with the column's menu.
  void column_bar(const model::Column<P>& column, const Rect& b, const Rect& c, bool mirrored);

  // The heights of an expanded column's groups in its body.
  std::vector<float> column_heights(const model::Column<P>& column, float body) const;

  // An expanded column's groups; when they are taller than the body, inside
  // a scroll area whose offset is kept for the drag previews.
  void expanded_body(const model::Column<P>& column, const Rect& body);

  void column_groups(const model::Column<P>& column, const std::vector<float>& heights, const Rect& k, const Rect& v);

  // The handles at the columns' end edges. A column may take what the others
  // leave; a resize also settles squeezed columns at the width they show.
  void column_resizes(const model::Dock<P>& dock, const DockColumns& placed, const std::vector<ColumnResize>& resizes,
                      const Rect& r, float used, bool unchanged, bool mirrored);

  surface::HandleColors colors_of() const;

  // The drops between, on and below the groups of an expanded column whose
  // groups lie stacked in `rects` inside the visible rectangle `v`.
  void record_group_drops(const model::Column<P>& column, const std::vector<Rect>& rects,
                          const std::vector<bool>& custom, const Rect& v, float content_top);

  // ---- Iconic columns and flyouts ----

  Id flyout_key() const { return ui::derive(area_.id, "flyout"); }
  std::optional<P> open_flyout_panel() const;
  void open_flyout(const P& panel) { kit_.memory().insert(flyout_key(), Flyout<P>{panel}); }
  void close_flyout() { kit_.memory().template remove<Flyout<P>>(flyout_key()); }

  // An iconic column's body: its icons, scrolled when they do not fit.
  void iconic_body(const model::Column<P>& column, const Rect& body, bool mirrored);

  // One icon per panel, group below group, laid out in `l` and visible in
  // `v`; a click opens the panel's flyout, a grip above each group drags it.
  void icon_groups(const model::Column<P>& column, const Rect& l, const Rect& v, bool mirrored);

  // Escape (outside a drag), or a press away from the flyout, its column and
  // any popup or tooltip, dismisses the flyout.
  bool flyout_dismissed(const FlyoutRequest& request, const std::string& name) const;

  // ---- Floating windows ----

  static int window_flags();
  static std::string window_name(Id wid) { return "##davud-floating-" + std::to_string(wid); }
  void floating_window(std::size_t index);

  // The eight handles of a floating frame: the grabbed edge follows the
  // pointer, the opposite one stays.
  void frame_handles(Id frame, const Rect& r, const P& first, const resize::SizeLimits& window, bool top_strip);

  // ---- Drags ----

  targets::ZoneSettings zone_settings() const;
  targets::Edges allowed_edges() const;
  bool kept_clear(float x, float y) const;

  // The size a panel gets as a floating window: the content's floating size,
  // else its docked width and a height from its measured body, at most 320.
  std::array<float, 2> float_size(const P& panel, const Rect& group_rect) const;

  bool cancelled();
  struct Proposal {
    Act action;
    Rect preview;
    std::optional<Rect> marker;
    bool dock = false;  // a side-dock drop, previewed by its line
  };

  // ---- Side-dock drops ----

  using DockKind = typename targets::DockSpot<P>::Kind;
  struct EdgeSpot {
    targets::DockSpot<P> spot;
    Rect line;
  };

  // What a side-dock drop would do: nothing (no value), leave the layout as
  // it is (`unchanged`), or the tested action.
  struct DockProposal {
    std::optional<Act> action;
    bool unchanged = false;
    targets::DockDrop<P> drop;
  };

  // Whether the pointer lies in the tab strip of the topmost group under it
  // that could take a tab and does not hold one of the moving panels.
  bool in_tab_strip_past(float x, float y, const std::vector<P>& moving) const;

  // The side-dock drop under the pointer, if any.
  std::optional<targets::DockDrop<P>> dock_drop(float x, float y, const std::vector<P>& moving) const;

  // The action applied to a copy: refused, unchanged, or the action itself.
  std::optional<DockProposal> checked(const Act& action, const targets::DockDrop<P>& drop) const;

  static model::Placement<P> dock_placement(const targets::DockSpot<P>& spot);

  // The anchor of a drop beside `anchor` for the moving panels: a member of
  // the same column or group that is not moving. No value: no proposal; a
  // value without a panel: every member moves (unchanged).
  std::optional<std::optional<P>> dock_anchor(const targets::DockSpot<P>& spot, const std::vector<P>& moving) const;

  std::optional<DockProposal> dock_tab_proposal(const P& panel, float x, float y) const;
  std::optional<DockProposal> dock_group_proposal(const surface::GroupDrag<P>& drag, float x, float y) const;
  bool in_flyout(float x, float y) const { return flyout_rect_ && targets::inside(*flyout_rect_, x, y); }
  bool in_window(float x, float y) const;

  // ---- Outer edges ----

  // Every outer edge formed by the node drawn at `path` takes its rectangle.
  void note_edge(const TreePath& path, const Rect& rect);

  const std::optional<frame::Edges<P>>& edges() const { return frame_.edges; }
  bool hidden(const P& panel) const;
  static bool among(const std::vector<P>& set, const P& panel);
  Act edge_action(const std::vector<P>& moving, const P& anchor, model::Zone side) const;

  // Whether docking the moving panels at `anchor` on that side puts them
  // beside the whole edge, not beside a part of it.
  bool edge_accepts(const std::vector<P>& moving, const P& anchor, model::Zone side, const EdgeAreaOf& area) const;

  // The drop that floating windows and the outer edges of the area give
  // before any target: over a window, its own targets decide and its title,
  // frame and gaps keep everything where it is; near an enabled outer edge,
  // the moving panels dock along it.
  std::optional<targets::TabDrop<P>> extra_proposal(const std::vector<P>& moving, float x, float y,
                                                    bool window_drag) const;

  // ---- Room for a new split ----

  using Tree = std::pair<const Node<P>*, Rect>;
  using DrawnGroup = typename sizes::Sizer<P>::Drawn;

  // A sizer for layouts other than the drawn one: nothing cached by node.
  sizes::Sizer<P> fresh_sizer() const { return {style_, content_, nullptr}; }

  // Whether a floating window may be resized and moved: the area is not
  // locked and every panel of it may move.
  bool window_resizable(const model::Floating<P>& window) const;

  // The resize strip above the title bar: 4 points on a resizable window
  // with a title bar.
  float window_strip(const model::Floating<P>& window) const;

  // A window's least and greatest size: its tree's, with the title bar and
  // the resize strip; a minimized window keeps only those and, for a single
  // tab group, its tab strip.
  resize::SizeLimits window_limits(const model::Floating<P>& window) const;

  // The root tree in the area, then every open floating window's tree.
  std::vector<Tree> drawn_trees(const model::Layout<P>& l) const;

  std::vector<DrawnGroup> drawn_groups(const model::Layout<P>& l) const;
  static std::optional<P> first_panel(const Node<P>& node);

  // Whether after the action every group either keeps its size or keeps its
  // minimum with dividers free to move. An action that cannot be made is not
  // refused here: its test application refuses it.
  bool leaves_room(const Act& action) const;

  // The drop with `unchanged` settled by a test application.
  targets::TabDrop<P> settled(targets::TabDrop<P> drop, const P& panel) const;

  // An explicit size for a new edge split next to `anchor` that keeps the
  // anchor's group as it is on screen and takes the room from the nearest
  // neighbour along the drop's axis.
  std::optional<model::Placement<P>> sized_split(const P& panel, const P& anchor, model::Zone z) const;

  // The drop over the given targets, corrected so that a new split leaves
  // every group room: sized when it can be, else a join of the hovered group.
  std::optional<targets::TabDrop<P>> resolve_roomy(const P& panel, float x, float y,
                                                   const std::vector<targets::DropTarget<P>>& candidates) const;

  std::optional<Proposal> tab_proposal(const surface::Drag<P>& drag, float x, float y) const;
  Act group_action(const surface::GroupDrag<P>& drag, model::Target<P> to) const;
  std::optional<Proposal> group_proposal(const surface::GroupDrag<P>& drag, float x, float y) const;

  // The accent colour with every channel, alpha included, scaled.
  ui::Color accent_scaled(float factor) const;

  // With fixed zones, the zones of the target under the pointer where the
  // panel could go, the one of the current proposal stronger.
  void paint_zone_indicators(const P& panel, float x, float y, const std::optional<Proposal>& current);

  // A proposal as the user sees it while dragging: the area where the panels
  // would land outlined, a side-dock or outer-edge drop as its line, a float
  // as an empty box.
  void paint_preview(const Proposal& p, bool floating_preview, const std::vector<P>& members);

  // Offers the drag to the application; a claim is shown while the button is
  // held and ends the widget's own handling of the drag for this frame.
  bool host_drop(const surface::DragOffer<P>& offer);

  // The remembered body height of a panel from the last frame that drew it.
  std::optional<float> remembered_height(const P& panel) const;

  // The rectangle under the pointer that stands for the dragged set: a
  // window at its own size, a group or column at its floating size, held at
  // the grab point and kept inside the bounds.
  Rect group_ghost(const surface::GroupDrag<P>& drag, float x, float y) const;

  // A faint box with the group's label in a header strip.
  void paint_ghost(const surface::GroupDrag<P>& drag, const Rect& ghost) const;

  // "Hold Ctrl to undock" below the pointer, when the style asks for it.
  void paint_float_hint(float x, float y) const;

  // Ctrl (Command on macOS) asks for a plain float instead of a drop.
  static bool float_modifier();

  // A released window drag: into a side dock, onto a target of another
  // group, or left where the title drag moved it.
  void drop_window(const surface::GroupDrag<P>& drag, float x, float y, bool plain_float);

  static const model::Target<P>* target_of(const Act& a);

  // Every panel's place from the leaves of a tree; a panel already indexed
  // keeps its first place.
  void index_places(const Node<P>& root, std::optional<std::size_t> window);

  void own(Id id, const Rect& rect);
  void append(std::vector<Act> actions);
  void push_tested(Act action);
  ui::Context& kit_;
  const DockArea<P>& area_;
  const surface::DockStyle& style_;
  surface::DockContent<P>& content_;
  const model::Layout<P>& layout_;
  const model::Layout<P>* drawn_;
  frame::FrameState<P> frame_;
  Rect area_rect_;
  Rect bounds_;
  DockOutput<P> out_;
  std::vector<targets::DropTarget<P>> targets_;
  std::vector<Id> owned_;
  std::vector<std::pair<Id, Rect>> hit_rects_;
  std::vector<DrawnDivider> dividers_;
  std::unordered_map<P, model::Place> places_;
  std::unordered_map<P, std::size_t> measure_index_;
  surface::ViewFloatSpace<P> space_;
  std::optional<CurrentWindow<P>> window_;
  const Node<P>* tree_root_ = nullptr;
  Rect tree_rect_;
  std::optional<FlyoutRequest> flyout_request_;
  std::optional<bool> keyboard_chrome_;
  bool raise_flyout_ = false;
  std::optional<Rect> flyout_rect_;
  std::vector<Rect> iconic_rects_;
  std::unordered_map<P, float> iconic_widths_;
  std::unordered_map<P, float> scroll_offsets_;
  struct WindowHit {
    Rect rect;
    Rect body;
    std::vector<P> panels;
    std::size_t first_target = 0;
    std::size_t end_target = 0;
  };
  std::vector<WindowHit> window_hits_;

  // The body of a visible dock group and the spots at its four edges.
  struct DockGroupRecord {
    std::optional<EdgeSpot> left, right, top, bottom;
    Rect rect;
    bool joins = false;
  };

  std::vector<DockGroupRecord> dock_groups_;
  std::vector<targets::DockDrop<P>> dock_drops_;
  mutable sizes::LimitsCache<P> limits_cache_;

  // The targets a drop at the pointer may use: those of the topmost floating
  // window under it, else those of the tree and the flyout.
  // A window that holds one of `passing` (a window dragged under the pointer)
  // is looked through.
  std::vector<targets::DropTarget<P>> reachable(float x, float y, const std::vector<P>* passing = nullptr) const;
};

}  // namespace davud_kit::docking::render
