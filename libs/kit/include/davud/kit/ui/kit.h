#pragma once
// The kit's thin layer over Dear ImGui: one context with the kit's per-id
// memory, interaction responses of explicitly identified widgets, painting
// through draw lists, child regions, cursors, elided text and an inert
// accessibility adapter that only records what widgets announce.

#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/memory.h"
#include "davud/kit/ui/visuals.h"

struct ImGuiContext;
struct ImDrawList;

namespace davud_kit::ui {

using layout::Rect;

enum class Role : std::uint8_t { Button, Tab, Splitter, Slider, Label, ComboBox, ListBox, Window, Other, CheckBox, TextField, RadioButton };

struct AccessNode {
  Id id = 0;
  Role role = Role::Other;
  std::string label;
  std::string value;
  bool enabled = true;
  bool selected = false;
  Id labelled_by = 0;
  // Where the widget lies this pass (tests find widgets by name and role).
  Rect rect{};
  bool checked = false;
};

// Records the nodes announced in the current pass; nothing reads them but
// tests and a platform adapter a later program may attach.
class Access {
public:
  void announce(AccessNode node) { nodes_.push_back(std::move(node)); }
  const std::vector<AccessNode>& nodes() const { return nodes_; }
  const AccessNode* find(Id id) const {
    for (const auto& n : nodes_) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }
  void clear() { nodes_.clear(); }

private:
  std::vector<AccessNode> nodes_;
};

// ImGui keeps its hover, press, keyboard focus, popup and key-owner state
// under 32-bit ids. Each kit id that reaches ImGui through the kit is given
// a 32-bit id no other kit id holds: its low half, unless another kit id
// took that first. So two kit ids that agree in their low 32 bits never
// share ImGui's state, and ImGui's focused or pressed element reads back as
// the one kit id it stands for. An id whose high half is 0 was made by
// ImGui and stands for itself. A kit id not handed to ImGui for `keep`
// passes gives its 32-bit id back, so ids made from positions do not pile
// up. Used on the UI thread only, as ImGui is.
class ImGuiIds {
public:
  static constexpr std::uint64_t keep = 3600;

  std::uint32_t to_imgui(Id id, std::uint64_t pass);
  Id to_kit(std::uint32_t imgui) const;
  std::size_t size() const { return given_.size(); }

private:
  struct Given {
    std::uint32_t value = 0;
    std::uint64_t pass = 0;  // the last pass that handed it to ImGui
  };
  void sweep(std::uint64_t pass);

  std::unordered_map<Id, Given> given_;
  std::unordered_map<std::uint32_t, Id> holders_;
  std::uint64_t swept_ = 0;
};

class Context {
public:
  explicit Context(ImGuiContext* imgui) : imgui_(imgui) {}
  ImGuiContext* imgui() const { return imgui_; }
  Memory& memory() { return memory_; }
  Access& access();
  // The toolkit's cumulative pass number.
  std::uint64_t pass() const;
  // The id ImGui knows `id` by, and the kit id an ImGui id stands for.
  std::uint32_t imgui_id(Id id) { return ids_.to_imgui(id, pass()); }
  Id kit_id(std::uint32_t imgui) const { return ids_.to_kit(imgui); }
  const ImGuiIds& imgui_ids() const { return ids_; }
  // A widget still moving (an animation under way) asks for the frame after
  // this one; the program's frame takes the ask when it ends, so the motion
  // goes on without waiting for input.
  void ask_frame() { frame_asked_ = true; }
  bool take_frame_asked() { return std::exchange(frame_asked_, false); }

private:
  ImGuiContext* imgui_;
  bool frame_asked_ = false;
  Memory memory_;
  Access access_;
  std::uint64_t access_pass_ = 0;
  ImGuiIds ids_;
};

struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;
  bool overlappable = false;  // a widget submitted later over it takes the pointer
  // Takes clicks beneath a popup that lets them through (let_clicks_through_popup)
  // and leaves that popup open.
  bool through_popup = false;
  static Sense none() { return {}; }
  static Sense clicks() { return {true, false, true}; }
  static Sense drags() { return {false, true, true}; }
  static Sense clicks_and_drags() { return {true, true, true}; }
  Sense overlapped() const {
    Sense s = *this;
    s.overlappable = true;
    return s;
  }
  Sense passing_popups() const {
    Sense s = *this;
    s.through_popup = true;
    return s;
  }
};

struct Response {
  Id id = 0;
  Rect rect;
  bool hovered = false;
  bool held = false;  // a pointer button is down on it
  bool clicked = false;
  bool secondary_clicked = false;
  bool middle_clicked = false;
  bool double_clicked = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool has_focus = false;
  bool changed = false;
  float drag_dx = 0.0F;
  float drag_dy = 0.0F;
  std::optional<std::pair<float, float>> press_origin;
};

// Registers a widget with an explicit id over `rect` in the current window
// and reports what the pointer and keyboard did to it this pass.
Response interact(Context& kit, const Rect& rect, Id id, Sense sense);

// Called in a popup's body each pass it is drawn: widgets that sense
// `through_popup` take their clicks beneath it while it is the top popup,
// and it stays open (a control held open while the transport runs).
void let_clicks_through_popup(Context& kit);

void request_focus(Context& kit, Id id);
void surrender_focus(Context& kit, Id id);
bool window_focused();
// The widget that has keyboard focus, 0 when none.
Id focused_id(Context& kit);
// The widget being dragged by the pointer, 0 when none.
Id dragged_id(Context& kit);
void stop_dragging();
std::optional<std::pair<float, float>> pointer();
bool primary_pressed();
bool any_pressed();
bool any_key_pressed();
bool key_pressed_plain(int imgui_key);  // pressed this pass without Ctrl or Command
double time();
// The usable area of the main viewport (its work area).
Rect screen_content_rect();

// ResizeNwSe runs from the top left to the bottom right, ResizeNeSw from the
// top right to the bottom left.
enum class Cursor : std::uint8_t { Default, ResizeHorizontal, ResizeVertical, Move, Grab, Crosshair, ResizeNwSe, ResizeNeSw };
void set_cursor(Cursor cursor);
// The toolkit's number for the crosshair, which its own list of cursors
// lacks: the first number past that list. The window's platform layer shows it.
int crosshair_cursor();

struct Painter {
  ImDrawList* list = nullptr;
  float font_size = 12.0F;

  void fill(const Rect& r, Color c, float rounding = 0.0F) const;
  void stroke_inside(const Rect& r, float width, Color c, float rounding = 0.0F) const;
  void line(float x0, float y0, float x1, float y1, float width, Color c) const;
  void polygon(const std::vector<std::pair<float, float>>& points, Color c) const;
  void text(float x, float y, std::string_view text, Color c) const;
  void push_clip(const Rect& r) const;
  void pop_clip() const;
};

// The painter of the current window.
Painter painter(float font_size);
// The painter of the foreground layer above every window.
Painter foreground(float font_size);

// The toolkit's current style as visuals: borders, fills, text colours and
// the focus colour, premultiplied.
Visuals current_visuals();

float text_width(std::string_view text, float font_size);
float text_height(float font_size);

struct Elided {
  std::string text;
  bool elided = false;
};
// The text cut to fit `width` with "…" at its end when it does not fit.
Elided elide(std::string_view text, float width, float font_size);

// A child region of the current window over `rect`, clipped to the parent's
// clip rectangle; the body runs inside it and the height it used is
// returned.
struct Region {
  Context& kit;
  Id id = 0;
  Rect rect;
  Rect clip;
};

template <class F>
float child_region(Context& kit, Id id, const Rect& rect, F&& body);

// Implementation of child_region without templates.
void begin_child(Context& kit, Id id, const Rect& rect, Rect& clip_out);
float end_child(float top);

template <class F>
float child_region(Context& kit, Id id, const Rect& rect, F&& body) {
  Rect clip;
  begin_child(kit, id, rect, clip);
  Region region{kit, id, rect, clip};
  body(region);
  return end_child(rect.top);
}

}  // namespace davud_kit::ui
