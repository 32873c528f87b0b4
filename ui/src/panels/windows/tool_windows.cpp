// The tool window set: draws each open setup and utility window in its fixed place.

#include "davud/ui/panels/windows/tool_windows.h"

#include "davud/ui/assistant/windows.h"
#include "davud/ui/panels/studio_windows/window_set.h"
#include "davud/ui/panels/windows/audio_interface.h"
#include "davud/ui/panels/windows/browser.h"
#include "davud/ui/panels/windows/clip_effects.h"
#include "davud/ui/panels/windows/color_palette.h"
#include "davud/ui/panels/windows/configurations.h"
#include "davud/ui/panels/windows/event_list.h"
#include "davud/ui/panels/windows/metadata.h"
#include "davud/ui/panels/windows/status_windows.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::panels::windows {

namespace tool_windows_detail {

void browser_content(SoundApp& app, widgets::Kit& /*kit*/) { workspace(app); }

void show_row(SoundApp& app, widgets::Kit& kit, const ToolWindowRow& row) {
  if (!(app.state.*row.flag)) return;
  bool open = true;
  widgets::Window window =
      widgets::window_with_id(kit, row.title, davud_kit::ui::derive(0, row.title)).default_size(row.size);
  window.open = &open;
  std::move(window).show(kit, [&] { row.content(app, kit); });
  if (!open) app.state.*row.flag = false;
}

}  // namespace tool_windows_detail

const std::array<ToolWindowRow, 10>& tool_window_rows() {
  static const std::array<ToolWindowRow, 10> rows = {{
      {"Project Audio Health", &UiState::show_audio_health, {620, 360}, &audio_health},
      {"Color Palette", &UiState::show_color_palette, {332, 250}, &color_palette},
      {"Performance", &UiState::show_system_usage, {320, 140}, &system_usage},
      {"Background Tasks", &UiState::show_task_manager, {320, 120}, &task_manager},
      {"Metadata Inspector", &UiState::show_metadata, {380, 260}, &metadata},
      {"MIDI Event List", &UiState::show_event_list, {420, 360}, &event_list},
      {"Browser", &UiState::show_workspace, {460, 420}, &tool_windows_detail::browser_content},
      {"Layouts", &UiState::show_configurations, {320, 240}, &configurations},
      {"Audio Interface", &UiState::show_playback_engine, {460, 360}, nullptr},
      {"Clip Chain", &UiState::show_clip_effects, {560, 420}, &clip_effects},
  }};
  return rows;
}

void show(SoundApp& app, widgets::Kit& kit) {
  for (const ToolWindowRow& row : tool_window_rows()) {
    if (row.content == nullptr) {
      // The Audio Interface window builds its own frame: it keeps a draft while open.
      playback_engine(app, kit);
      continue;
    }
    // The studio windows come between the MIDI Event List and the Browser.
    if (row.flag == &UiState::show_workspace) studio_windows::show(app, kit);
    tool_windows_detail::show_row(app, kit, row);
    // A closed health window forgets its report, so opening it checks again.
    if (row.flag == &UiState::show_audio_health && !app.state.show_audio_health) app.ui_requests.audio_health.reset();
  }
  assistant::windows(app, kit);
  // The NoteGrid's Articulations window ends the pass.
  midi_editor::articulations_window(app, kit);
}

}  // namespace davud_ui::panels::windows
