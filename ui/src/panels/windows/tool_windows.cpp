// The tool window set: draws each open setup and utility window in its fixed place.

#include "davud/ui/panels/windows/tool_windows.h"

#include "davud/ui/panels/windows/audio_interface.h"
#include "davud/ui/panels/windows/browser.h"
#include "davud/ui/panels/windows/clip_effects.h"
#include "davud/ui/panels/windows/color_palette.h"
#include "davud/ui/panels/windows/configurations.h"
#include "davud/ui/panels/windows/event_list.h"
#include "davud/ui/panels/windows/metadata.h"
#include "davud/ui/panels/windows/status_windows.h"

namespace davud_ui::panels::windows {

namespace {

// These adapters give every window the one signature a table row can store, and each passes on
// just the parts of the host its window needs. The health report goes in by reference, so the copy
// kept by the host is the one filled and later reset.
void health_content(const Host& host, widgets::Kit& kit) { audio_health(host.core, host.health_report, kit); }
void palette_content(const Host& host, widgets::Kit& kit) { color_palette(host.core, kit); }
void usage_content(const Host& host, widgets::Kit& kit) { system_usage(host.core, host.frame_ms, kit); }
void tasks_content(const Host& host, widgets::Kit& kit) { task_manager(host.core, kit); }
void metadata_content(const Host& host, widgets::Kit& kit) { metadata(host.core, kit); }
void events_content(const Host& host, widgets::Kit& kit) { event_list(host.core, kit); }
void browser_content(const Host& host, widgets::Kit& /*kit*/) { workspace(host.core, host.open_path); }
void layouts_content(const Host& host, widgets::Kit& kit) { configurations(host.core, host.prefs_save_requested, kit); }
void chain_content(const Host& host, widgets::Kit& kit) { clip_effects(host.core, kit); }

// Draws one row if its flag is set. The flag is a pointer to a member of UiState, so the same code
// serves every row and reads the state as it is now, including one that an earlier window in this
// pass has just replaced.
void show_row(const Host& host, widgets::Kit& kit, const ToolWindowRow& row) {
  UiState& state = host.core.state;
  if (!(state.*row.flag)) return;
  // The window gets a local flag instead of the state's own. It lives until show returns, which
  // covers the pointer handed over below.
  bool open = true;
  // The ID is derived from the title in the table, so changing a title also changes the window's
  // identity, and two rows must not share one.
  widgets::Window window =
      widgets::window_with_id(kit, row.title, davud_kit::ui::derive(0, row.title)).default_size(row.size);
  window.open = &open;
  std::move(window).show(kit, [&] { row.content(host, kit); });
  // Writes back only a close. Content may have changed the flag while drawing, as recalling a
  // configuration does, and copying "open" back every time would overwrite that.
  if (!open) state.*row.flag = false;
}

}  // namespace

// The order of the rows is the order of drawing, and show relies on the position of some of them.
// The table is built on first use and shared afterwards. A null content marks a window that show
// draws itself, so such a row must not reach show_row.
const std::array<ToolWindowRow, 10>& tool_window_rows() {
  static const std::array<ToolWindowRow, 10> rows = {{
      {"Project Audio Health", &UiState::show_audio_health, {620, 360}, &health_content},
      {"Color Palette", &UiState::show_color_palette, {332, 250}, &palette_content},
      {"Performance", &UiState::show_system_usage, {320, 140}, &usage_content},
      {"Background Tasks", &UiState::show_task_manager, {320, 120}, &tasks_content},
      {"Metadata Inspector", &UiState::show_metadata, {380, 260}, &metadata_content},
      {"MIDI Event List", &UiState::show_event_list, {420, 360}, &events_content},
      {"Browser", &UiState::show_workspace, {460, 420}, &browser_content},
      {"Layouts", &UiState::show_configurations, {320, 240}, &layouts_content},
      {"Audio Interface", &UiState::show_playback_engine, {460, 360}, nullptr},
      {"Clip Chain", &UiState::show_clip_effects, {560, 420}, &chain_content},
  }};
  return rows;
}

// Walks the table once per frame, with the other window groups slotted in at fixed points: the
// studio windows before the Browser row, then the assistant windows and the articulations window
// after the last row.
void show(const Host& host, widgets::Kit& kit) {
  for (const ToolWindowRow& row : tool_window_rows()) {
    // This row is called whether or not its flag is set, unlike the others, which show_row skips
    // while closed. The continue keeps the null pointer from being called.
    if (row.content == nullptr) {
      // The Audio Interface window builds its own frame: it keeps a draft while open.
      playback_engine(host.devices, kit);
      continue;
    }
    // The studio windows come between the MIDI Event List and the Browser.
    if (row.flag == &UiState::show_workspace) host.studio_windows(kit);
    show_row(host, kit, row);
    // A closed health window forgets its report, so opening it checks again.
    if (row.flag == &UiState::show_audio_health && !host.core.state.show_audio_health) host.health_report.reset();
  }
  host.assistant_windows(kit);
  // The NoteGrid's Articulations window ends the pass.
  host.articulations_window(kit);
}

}  // namespace davud_ui::panels::windows
