#pragma once
// What a processor window draws: its 40-point header (close, Apply, power,
// title, subtitle, category badge, the hosted editor's button and the
// preset bar row with the key input chooser) and its body (the sampler's
// strip and the generic parameter columns); and the pass that draws every
// open processor window of the main window. UI thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/editor.h"
#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/processor_window/key_input.h"
#include "davud/ui/panels/processor_window/slot_ref.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/panels/processor_window/host.h"

namespace davud_ui::panels::plugins {

// The badge text of a category: "EQ", "Dynamics", ... "Utility".
std::string_view category_badge(davud_dsp::Category category);

// The preset bar as the row reads it.
struct BarView {
  std::string preset_label;
  std::vector<davud_dsp::BarItem> items;
  bool can_step = false;
  int compare = 2;  // 0 off, 1 comparing, 2 unavailable
  bool can_paste = false;
  std::string compare_label;
  std::string copy_label;
  std::string paste_label;
};
BarView bar_view(const davud_dsp::EditorBar& bar);

// What one frame of the row reported.
struct RowOutcome {
  std::optional<davud_dsp::BarAction> action;
  std::optional<KeyPick> key;
};

// One step key: 24 x 22, a triangle pointing in `direction` (-1 or +1).
widgets::Response step_key(widgets::Kit& kit, float direction, bool enabled);
// The preset bar row, laid out right to left from 2 points inside `area`'s right edge.
RowOutcome preset_bar_row(widgets::Kit& kit, const widgets::Rect& area, const BarView& bar,
                          const std::optional<KeyChoices>& keys);

// Draws the header and runs its actions; true when its close button was clicked.
bool faceplate_header(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                      std::string_view subtitle, widgets::Rgba accent);

// The window body of a slot without a face; clears `open` when closed from inside.
void plugin_window_body(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot,
                        const davud_dsp::PluginInfo& info, std::string_view subtitle, bool& open);

// Draws every open processor window; windows closed from inside leave the list.
void processor_windows(const Host& host, widgets::Kit& kit);

}  // namespace davud_ui::panels::plugins
