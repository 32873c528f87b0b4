/*
 * Gathers the drawing settings into one value that callers build, adjust field by field and pass
 * to the view by const reference. Texts, sizes and switches start with usable defaults, while
 * strokes and colours are left to their own types or to the two factories that derive a style from
 * the toolkit. Assigning a field checks nothing, so valid() has to be asked after changes.
 * DockHeights stands apart from the style and has its own check.
 */
#pragma once
// Every size, colour, text and switch the docking view draws with.

#include <array>
#include <optional>
#include <string>

#include "davud/kit/ui/visuals.h"

namespace davud_kit::docking::surface {

using ui::Color;
using ui::Stroke;

struct FontSpec {
  float size = 12.0F;  // the proportional family
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct DockStyle {
  FontSpec font;
  std::string float_panel = "Float Panel";
  std::string close_panel = "Close Panel";
  std::string move_panel_to_group = "Move Panel to Group";
  std::string panels_menu = "Panels";
  std::string resize_panels = "Resize panels";
  std::string resize_panel_window = "Resize panel window";
  std::string move_tab_group = "Move tab group";
  std::string close_tab_group = "Close Tab Group";
  std::string minimize = "Minimize";
  std::string expand = "Expand";
  std::string float_tab_group = "Float Tab Group";
  std::string move_group_to = "Move Group To";
  std::string auto_collapse_iconic = "Auto-Collapse Iconic Panels";
  std::string move_panel_column = "Move panel column";
  std::string collapse_to_icons = "Collapse to Icons";
  std::string expand_panels = "Expand Panels";
  std::string collapse_column = "Collapse column to icons";
  std::string expand_column = "Expand column";
  std::string move_panel_window = "Move panel window";
  std::string close_panel_window = "Close panel window";
  std::string close_others = "Close Other Panels in Group";
  std::string maximize_frame = "Maximize Frame";
  std::string restore_frame = "Restore Frame Size";
  // The braces mark the spot for the key's name, so a replacement text needs the same {key}
  // marker.
  std::string undock_hint = "Hold {key} to undock";

  float header_height = 26.0F;
  float gap = 4.0F;
  float min_panel_size = 40.0F;
  float handle_reserve = 40.0F;
  float min_tab_width = 54.0F;
  float window_title_height = 14.0F;
  float edge_threshold = 28.0F;
  // A share and not a length, hence the cap of 0.5 in valid(): two opposite zones of more than
  // half each would overlap.
  float zone_fraction = 1.0F / 3.0F;
  float drop_line = 4.0F;
  float column_bar_height = 14.0F;
  float boundary_zone = 28.0F;
  float column_edge_zone = 28.0F;
  float empty_dock_zone = 28.0F;
  float icon_size = 20.0F;
  // This and the next field form a range, so raising the minimum above 240 means raising the
  // maximum too.
  float iconic_min_width = 36.0F;
  float iconic_max_width = 240.0F;
  float icon_label_width = 96.0F;

  // A style made with DockStyle{} has just the default values of Stroke and Color from here to
  // `shade`.
  Stroke border;
  Stroke window_stroke;
  Color body_fill;
  Color header_fill;
  Color active_fill;
  Color text;
  Color weak_text;
  Color accent;
  Color window_fill;
  Color shade;

  // Same order as targets::Edges, so the two arrays can be matched index by index.
  std::array<bool, 4> zone_edges{true, true, true, true};  // left, right, top, bottom
  bool fixed_zones = false;
  bool dock_edges = true;
  bool mirrored = false;
  bool close_others_item = false;
  bool maximize_item = false;
  bool float_hint = false;
  bool hold_to_undock = false;
  bool tear_off = true;
  bool dock_from_window = true;
  bool close_items = true;
  bool window_close = true;
  bool tab_wheel = false;
  bool middle_click_close = false;

  // Absent is distinct from 0: an unset value says that no gap was chosen for docks, while 0 is a
  // chosen gap.
  std::optional<float> dock_gap;

  static DockStyle from_visuals(const ui::Visuals& visuals);
  // `from_visuals` of the toolkit's current style.
  static DockStyle from_ui();

  // Sizes finite in 0..4,096, zone_fraction at most 0.5, drop line, font and
  // header above 0, iconic widths ordered.
  bool valid() const;
};

// What a panel asks of its height inside a side-dock group.
struct DockHeights {
  float preferred = 0.0F;
  float least = 0.0F;
  float fill = 0.0F;
  bool valid() const;
};

}  // namespace davud_kit::docking::surface
