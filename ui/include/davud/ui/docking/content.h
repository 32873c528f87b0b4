#pragma once
// What the dock area asks of the main window about its panels: titles,
// icons, size limits and bodies. The document view is the one panel every
// layout holds; the others are lists and editors around it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "davud/kit/docking/content.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/panel.h"

namespace davud_ui::docking {

using davud_kit::docking::surface::PanelLimits;
using davud_kit::ui::Color;

// The panel's title as the dock area shows it ("Timeline" for the document view).
std::string title(const Panel& panel);
// Least width and height, greatest width and height, in points.
PanelLimits panel_limits(const Panel& panel);
// The icon a panel shows in its tab; none for the document view, markers and history.
std::optional<std::string_view> icon_name(const Panel& panel);

// The document view's fill behind the edit window or the mixer.
Color document_fill(bool light);

// Draws one panel's view into the current drawing area, for the edit
// window's dock area or the console's: the program hands in its own views
// (the frame wires them), a test its stand-ins.
using PanelViews = std::function<void(Panel panel, bool edit)>;

// The kit memory slot where the NoteGrid body leaves its rectangle for the frame.
davud_kit::ui::Id midi_body_id();

// Draws `draw` directly when the space left is at least min_width by
// min_height, otherwise inside a scroll area whose content has at least that
// size, moved by its bars only: the wheel is the view's own.
void minimum_body(float min_width, float min_height, const std::function<void()>& draw);

// The content object of one frame of one dock area.
class Content final : public davud_kit::docking::surface::DockContent<Panel> {
 public:
  Content(Color fill, bool edit, PanelViews views) : fill_(fill), edit_(edit), views_(std::move(views)) {}

  void body(davud_kit::ui::Region& region, const Panel& panel) override;
  bool paint_icon(davud_kit::ui::Painter& painter, const davud_kit::layout::Rect& rect, const Panel& panel,
                  Color color) override;
  // A panel's tab and menu entry in the interface language; its logical
  // label (the panel's title) stays as the code writes it.
  std::string label(const Panel& panel, std::string default_text) override;

  Color fill() const { return fill_; }
  bool edit() const { return edit_; }

 private:
  Color fill_;
  bool edit_;
  PanelViews views_;
};

}  // namespace davud_ui::docking
