#pragma once
// The contents of the "VST3 Plug-ins" tool window: what the scan is doing or
// what it found, a Stop button while it runs, and the list of plug-ins set
// apart below. The window itself is drawn while `UiState::show_vst3_scan` is set.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace davud_ui {
struct AppCore;
struct MenuState;
}  // namespace davud_ui

namespace davud_ui::menus {

struct Host;
struct ScanResult;

inline constexpr const char* kVst3WindowTitle = "VST3 Plug-ins";

// The result lines: the totals, the line about new plug-ins (none when every
// class is new), and whether the line saying where they are follows.
struct ResultLines {
  std::string totals;
  std::optional<std::string> fresh;
  bool where = false;
};
ResultLines result_lines(const ScanResult& result);
// "3 of 12 · Name" while bundle `done` + 1 of `total` is probed; empty when total is 0.
std::string progress_line(std::size_t done, std::size_t total, const std::optional<std::string>& name);

// What the window shows, for programs that drive it: whether it is open, the
// state it is in, the progress or the result, and the number of rows set apart.
nlohmann::ordered_json vst3_scan_view(const AppCore& core, MenuState& menus);

// Notes where the last button lay ("VST3 Plug-ins > " and its name), for
// scripts that aim at it, among the items `menus` lists.
void note_button(MenuState& menus, std::string_view name);

// Draws the contents into the current window.
void vst3_scan_window(AppCore& core, const Host& host, ImU32 weak_text);
// The window for this frame (until the dialog host draws it): a tool window
// while the flag is set; closing it clears the flag.
void show_vst3_window(AppCore& core, const Host& host);

}  // namespace davud_ui::menus
