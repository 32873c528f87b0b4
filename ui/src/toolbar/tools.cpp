// The edit tools, the zoom row, the re-time tools and the re-time actions.

#include "davud/ui/toolbar/tools.h"

#include <imgui.h>

#include <array>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/state/edit_scroll.h"
#include "davud/ui/toolbar/key_hover.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::toolbar {

namespace {

using davud_model::session::Tool;

// Joins a tool to its wording, its id and its key texts. The id does double duty: run_tool sends
// it as the "tool" parameter of "edit.tool", and the toolbar buttons pass it to icon_button, so a
// renamed id changes both.
struct ToolRow {
  Tool tool;
  std::string_view label;
  std::string_view id;
  std::string_view key;        // reaper and pro_tools
  std::string_view logic_key;  // logic
};
// Order matters in one place: tool_row_of falls back to index 6, so the Multi Tool has to stay
// seventh. The three re-time tools have no key in either column.
constexpr std::array<ToolRow, 11> tool_rows{{
    {Tool::Zoom, "Zoom", "zoom", "F5", "T, Y"},
    {Tool::Trim, "Trim", "trim", "F6", "T, Z"},
    {Tool::Selector, "Select", "selector", "F7", "T, R"},
    {Tool::HandTool, "Move", "hand_tool", "F8", "T, H"},
    {Tool::ScrubTool, "Scrub", "scrub_tool", "F9", "T, S"},
    {Tool::Pencil, "Draw", "pencil", "F10", "T, P"},
    {Tool::Smart, "Multi Tool", "smart", "V", "T, T"},
    {Tool::Split, "Split", "split", "B", "T, I"},
    {Tool::TimePoint, "Time Point", "time_point", "", ""},
    {Tool::TimeAnchor, "Anchor", "time_anchor", "", ""},
    {Tool::TimeStretch, "Stretch Between Points", "time_stretch", "", ""},
}};

// Searches the table from the top and returns a reference into it. The table is a constant, so the
// reference and the views in its row stay valid for the whole run.
const ToolRow& tool_row_of(Tool tool) {
  for (const auto& row : tool_rows) {
    if (row.tool == tool) return row;
  }
  // A tool with no row is treated as the Multi Tool, so callers get a usable label and id and need
  // no check of their own.
  return tool_rows[6];
}

// A hover text as written for one key map, and the key it names there.
struct ZoomHover {
  std::string_view whole;
  // Empty where the key map has no key for the command, as for the taller waveforms in the reaper
  // and logic maps.
  std::string_view key;
};
struct ZoomRow {
  std::string_view icon;
  std::string_view name;
  std::string_view command;
  // Words that come after the key in the hover; zoom_key passes "; " as their joint.
  std::string_view after;
  ZoomHover reaper;
  ZoomHover pro_tools;
  ZoomHover logic;
};
// A row's index is its identity: zoom_key chooses the command by it, and tools() gives the
// right-click to index 3. If the rows change places, both must change with them.
constexpr std::array<ZoomRow, 4> zoom_rows{{
    {"minus", "Zoom out", "view.zoom_out", "", {"Zoom out (-)", "-"}, {"Zoom out (Cmd+[)", "Cmd+["},
     {"Zoom out (Cmd+Left)", "Cmd+Left"}},
    {"plus", "Zoom in", "view.zoom_in", "", {"Zoom in (+)", "+"}, {"Zoom in (Cmd+])", "Cmd+]"},
     {"Zoom in (Cmd+Right)", "Cmd+Right"}},
    {"fit", "Fit the whole project", "view.zoom_fit", "", {"Fit the whole project (Cmd+PageDown)", "Cmd+PageDown"},
     {"Fit the whole project (Alt+A)", "Alt+A"}, {"Fit the whole project (Cmd+PageDown)", "Cmd+PageDown"}},
    {"wave", "Taller waveforms", "view.waveform_zoom", "right-click resets the height",
     {"Taller waveforms; right-click resets the height", ""},
     {"Taller waveforms (Cmd+Alt+]); right-click resets the height", "Cmd+Alt+]"},
     {"Taller waveforms; right-click resets the height", ""}},
}};

struct RetimeRow {
  Tool tool;
  std::string_view hover;
};
// These texts are used whole and do not go through tool_hover, since the three tools have no key
// to show. Each tool here also needs a row in tool_rows; without one its button would get the id
// "smart" and a click would choose the Multi Tool.
constexpr std::array<RetimeRow, 3> retime_rows{{
    {Tool::TimePoint, "Time Point: click a clip to put a point on its audio, drag a point to move it"},
    {Tool::TimeAnchor,
     "Anchor: click a clip to hold its audio there; click a point to make it an anchor, or a time point again"},
    {Tool::TimeStretch, "Stretch: drag over time points to pick them, then drag an end of the part between them"},
}};

// The result is dropped, so a refused tool change shows no message, unlike the actions sent
// through run_reported.
void run_tool(AppCore& core, Tool tool) { (void)core.run("edit.tool", {{"tool", tool_id(tool)}}); }

// A failed re-time action tells the user in the status line.
void run_reported(AppCore& core, std::string_view id, const nlohmann::ordered_json& params) {
  auto result = core.run(id, params);
  // A success leaves the status line as it was, so an earlier message stays until something else
  // replaces it.
  if (!result) core.status = result.error();
}

}  // namespace

std::string_view tool_label(davud_model::session::Tool tool) { return tool_row_of(tool).label; }
std::string_view tool_id(davud_model::session::Tool tool) { return tool_row_of(tool).id; }

// Only the logic map has a column of its own; every other flavour reads the shared one. Trim gives
// "T, Z" for logic and "F6" otherwise.
std::string_view tool_key(davud_model::session::Tool tool, keymap::Keymap flavour) {
  const auto& row = tool_row_of(tool);
  return flavour == keymap::Keymap::Logic ? row.logic_key : row.key;
}

std::string tool_hover(davud_model::session::Tool tool, keymap::Keymap flavour) {
  // No tool has a command of its own: its key is gone once the user gave it to another.
  const std::string label(i18n::tr(tool_label(tool)));
  // Yields no value when there is no key to show, and the hover is then the translated label
  // alone. With "F6" in effect, Trim reads "Trim (F6)" if its label translates to itself.
  const auto key = keymap::key_in_effect("", tool_key(tool, flavour));
  return key ? label + " (" + *key + ")" : label;
}

// Tells whether a tool's button is lit, which is wider than being the current tool.
bool tool_key_selected(davud_model::session::Tool key, davud_model::session::Tool current) {
  using davud_model::session::Tool;
  if (key == current) return true;
  // The Multi Tool lights Trim, Select and Move together, the three buttons its bar spans. It does
  // not work the other way: with Trim current, only Trim is lit.
  return current == Tool::Smart && (key == Tool::Trim || key == Tool::Selector || key == Tool::HandTool);
}

// Builds what one zoom button shows and sends, for the key map in use. The toolbar asks for it
// again on each pass, so a change of key map shows at once.
ZoomKey zoom_key(std::size_t index, keymap::Keymap flavour) {
  // at() throws for an index past the last row, so the default case below can only mean index 3.
  const auto& row = zoom_rows.at(index);
  const ZoomHover& hover = flavour == keymap::Keymap::ProTools ? row.pro_tools
                                         : flavour == keymap::Keymap::Logic  ? row.logic
                                                                             : row.reaper;
  const std::string text =
      keyed_text({.whole = hover.whole, .name = row.name, .key = hover.key, .command = row.command, .after = row.after,
                  .joint = "; "});
  ZoomKey key{row.icon, text, "", nlohmann::ordered_json::object()};
  switch (index) {
    case 0:
      key.command = "view.zoom_out";
      break;
    case 1:
      key.command = "view.zoom_in";
      break;
    case 2:
      // No width of its own: the command runner gives it the timeline's,
      // as it does the key. The window's width less a fixed allowance for
      // the headers showed 28 minutes of a 40-minute project beside a wide
      // header or a panel.
      key.command = "view.zoom_fit";
      break;
    default:
      key.command = "view.waveform_zoom";
      // Each click sends a factor of 2.0, while the right-click in tools() sends an absolute value
      // of 1.0 to the same command.
      key.params["factor"] = 2.0;
      break;
  }
  return key;
}

void tools(AppCore& core, davud_kit::ui::Context& kit, davud_model::session::Tool current, float box_top,
           widgets::Rgba accent, widgets::Rgba idle_bar, const edit_window::layout::Rect& timeline) {
  const keymap::Keymap flavour = core.state.keymap;
  // Takes away the horizontal gap, since SameLine sets its own, and leaves 5 between the rows.
  // PopStyleVar at the end must match it on every path.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 5.0F));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2.0F);
  // Read before the first button moves the cursor, because the Multi Tool bar is placed from this
  // left edge.
  const float row_left = ImGui::GetCursorScreenPos().x;

  // The button is lit for as long as the session holds a stored zoom_toggle value, whatever set
  // it.
  const bool quick_zoom_on = core.engine.session().edit.zoom_toggle.has_value();
  const bool pro_tools = flavour == keymap::Keymap::ProTools;
  const std::string quick_hover = keyed_text({.whole = pro_tools ? "Quick Zoom (E)" : "Quick Zoom",
                                              .name = "Quick Zoom",
                                              .key = pro_tools ? "E" : "",
                                              .command = "view.zoom_toggle",
                                              .after = ""});
  if (widgets::icon_button(kit, 29.25F, 26.0F, "zoom_toggle", quick_zoom_on, quick_hover).clicked) {
    const Rect content = davud_kit::ui::screen_content_rect();
    // The sides come from the timeline, but the top and bottom come from the whole content area of
    // the screen.
    const edit_window::layout::Rect edges{timeline.left, content.top, timeline.right, content.bottom};
    const auto call = edit_window::scroll::zoom_toggle_command(widgets::modifiers().alt, edges);
    (void)core.run(call.id, call.params);
  }
  // The order fixes where the Multi Tool bar sits. With Quick Zoom first, buttons 29.25 wide and
  // gaps of 4, Trim starts at 2 x 33.25 = 66.5 and Move ends at 4 x 33.25 + 29.25 = 162.25, the
  // two offsets used for the bar. Changing a width, a gap or the order means working them out
  // again.
  constexpr std::array<Tool, 7> row{Tool::Zoom, Tool::Trim,      Tool::Selector, Tool::HandTool,
                                    Tool::Split, Tool::ScrubTool, Tool::Pencil};
  for (Tool tool : row) {
    ImGui::SameLine(0.0F, 4.0F);
    const std::string hover = tool_hover(tool, flavour);
    if (widgets::icon_button(kit, 29.25F, 26.0F, tool_id(tool), tool_key_selected(tool, current), hover).clicked) {
      run_tool(core, tool);
    }
  }

  // The Multi Tool bar above Trim, Select and Move, in the box's top margin.
  const Rect bar{row_left + 66.5F, box_top - 0.5F, row_left + 162.25F, box_top + 6.0F};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The false means this clip replaces the current one instead of being cut by it, so the bar can
  // be drawn above the row.
  painter.PushClipRect(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), false);
  painter.AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom),
                        widgets::packed(current == Tool::Smart ? accent : idle_bar), 1.0F);
  painter.PopClipRect();
  // The bar is painted by hand, so it needs its own id, press area, hover text and announcement,
  // which icon_button handles for the other tools.
  const widgets::Id bar_id = widgets::region_id("smart");
  const widgets::Response bar_response = widgets::sense(kit, bar, bar_id, widgets::Sense::clicks());
  const std::string smart_hover = tool_hover(Tool::Smart, flavour);
  widgets::tooltip(bar_response, smart_hover);
  widgets::announce(kit, bar_id, davud_kit::ui::Role::Button, smart_hover, bar, {}, current == Tool::Smart);
  if (bar_response.clicked) run_tool(core, Tool::Smart);

  for (std::size_t i = 0; i < zoom_rows.size(); ++i) {
    // The first button skips SameLine and so starts a new line. Four buttons of 62.5 with three
    // gaps of 4 make 262, the same width as the eight tool buttons above: 8 x 29.25 + 7 x 4.
    if (i > 0) ImGui::SameLine(0.0F, 4.0F);
    const ZoomKey key = zoom_key(i, flavour);
    const widgets::Response response = widgets::icon_button(kit, 62.5F, 20.0F, key.icon, false, key.hover);
    if (response.clicked) (void)core.run(key.command, key.params);
    if (i == 3 && response.secondary_clicked) (void)core.run("view.waveform_zoom", {{"value", 1.0}});
  }
  ImGui::PopStyleVar();
}

// Draws three tool buttons over four action buttons. Both rows come to 108 wide: three thirds of
// 100 plus two gaps of 4, and four times 24 plus three gaps of 4.
void retime_tools(AppCore& core, davud_kit::ui::Context& kit, davud_model::session::Tool current) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 5.0F));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2.0F);
  bool first = true;
  for (const auto& row : retime_rows) {
    if (!first) ImGui::SameLine(0.0F, 4.0F);
    first = false;
    // Compares with the current tool directly, as no re-time tool belongs to the group that the
    // Multi Tool lights.
    if (widgets::icon_button(kit, 100.0F / 3.0F, 26.0F, tool_id(row.tool), row.tool == current, row.hover).clicked) {
      run_tool(core, row.tool);
    }
  }
  // No clip is picked for re-timing from here, so each action takes the
  // selection (an empty target).
  const auto empty = nlohmann::ordered_json::object();
  if (widgets::icon_button(kit, 24.0F, 20.0F, "time_attacks", false,
                           "Time Points at Attacks: a point on every attack of the clip, or of the selection")
          .clicked) {
    run_reported(core, "clip.retime_attacks", empty);
  }
  ImGui::SameLine(0.0F, 4.0F);
  if (widgets::icon_button(kit, 24.0F, 20.0F, "time_quantize", false,
                           "Quantize: the attacks of the clip, or the picked time points, go to the nearest line of "
                           "the Grid (Alt: halfway)")
          .clicked) {
    // Alt is read at the click and halves the strength from 1.0 to 0.5.
    run_reported(core, "clip.retime_quantize", {{"strength", widgets::modifiers().alt ? 0.5 : 1.0}});
  }
  ImGui::SameLine(0.0F, 4.0F);
  // Time points are picked on the timeline; with none picked there is
  // nothing to remove, so the key only shows its hover text.
  (void)widgets::icon_button(kit, 24.0F, 20.0F, "time_remove", false,
                             keyed_text({.whole = "Remove the picked time points (Delete)",
                                         .name = "Remove the picked time points",
                                         .key = "Delete",
                                         .command = "",
                                         .after = ""}));
  ImGui::SameLine(0.0F, 4.0F);
  if (widgets::icon_button(kit, 24.0F, 20.0F, "time_clear", false,
                           "Remove Re-time: the clip plays its audio as it was")
          .clicked) {
    run_reported(core, "clip.retime_clear", empty);
  }
  ImGui::PopStyleVar();
}

}  // namespace davud_ui::toolbar
