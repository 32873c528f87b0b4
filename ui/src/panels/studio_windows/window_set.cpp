// The studio window set.

#include "davud/ui/panels/studio_windows/window_set.h"

#include <imgui.h>

#include "davud/ui/panels/studio_windows/automation.h"
#include "davud/ui/panels/studio_windows/disk_space.h"
#include "davud/ui/panels/studio_windows/keyboard.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"
#include "davud/ui/panels/studio_windows/host.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::studio_windows {

namespace {

// The title also yields the window's id, so renaming a window gives it a new identity. The window
// keeps the pointer to open, so that bool has to outlive the call to show.
widgets::Window titled(widgets::Kit& kit, std::string_view title, bool* open) {
  widgets::Window window = widgets::window_with_id(kit, title, davud_kit::ui::derive(0, title)).resizable(false);
  window.open = open;
  return window;
}

}  // namespace

// Of the windows here, the disk window alone asks for a further frame without input; nullopt asks
// for none.
std::optional<double> frame_within(const UiState& state) {
  if (state.show_disk_usage) return 2.0;
  return std::nullopt;
}

void show(const Host& host, widgets::Kit& kit) {
  if (host.core.state.show_disk_usage) {
    // Made when the window is first shown and kept after it closes, so reopening uses the same
    // watch.
    if (!host.disk_watch) host.disk_watch = std::make_shared<DiskWatch>();
    const auto rows = watched_disks(host.disk_watch);
    bool open = true;
    widgets::Window window = titled(kit, "Disk Space", &open);
    window.fit_height = true;
    std::move(window).show(kit, [&] { disk_space(host.core, kit, rows); });
    // The state is written only on closing, so a change the window's own content makes to the flag
    // is not overwritten.
    if (!open) host.core.state.show_disk_usage = false;
  }
  if (host.core.state.show_automation) {
    bool open = true;
    std::move(titled(kit, "Automation", &open).default_width(330.0F)).show(kit, [&] { automation(host.core, kit); });
    if (!open) host.core.state.show_automation = false;
  }
  if (host.core.state.show_midi_keyboard) {
    bool open = true;
    widgets::Window window = titled(kit, "MIDI Keyboard", &open);
    window.fit_height = true;
    std::move(window).show(kit, [&] { keyboard(host, kit, kKeyboardWidth); });
    if (!open) host.core.state.show_midi_keyboard = false;
  }
  // With the keyboard hidden, its code no longer runs to notice a key being let go. Testing after
  // the windows catches a close made in this same frame.
  if (!host.core.state.show_midi_keyboard && host.keyboard.down) {
    host.keyboard.down = false;
    audition_stop(host);
  }
  // A short click still sounds: the note ends once the pointer is up and it had its moment.
  audition_tick(host, ImGui::GetTime(), ImGui::IsAnyMouseDown());
}

}  // namespace davud_ui::panels::studio_windows
