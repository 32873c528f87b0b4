#pragma once
// What the plug-in scan, its window and the plug-in guard use of the
// application besides its core: the menu layer's state, the Guardian with
// what its watch keeps between looks, the side holding the hosted instances
// and handing the session to the audio side again. The frame fills it over
// the application.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace davud_plugin_guard {
class Guardian;
struct BlockedPlugin;
}  // namespace davud_plugin_guard

namespace davud_ui {
class AudioSide;
struct MenuState;
}  // namespace davud_ui

namespace davud_ui::menus {

struct Host {
  MenuState& menus;
  // None until it started.
  std::unique_ptr<davud_plugin_guard::Guardian>& guardian;
  // Input time of the next look for a stuck plug-in.
  double& guard_next_look;
  // The plug-ins set aside at this start while the first is known by its id
  // alone, and the status text that named them.
  std::vector<std::pair<std::string, std::string>>& guard_found_unnamed;
  std::string& guard_found_said;
  // The track each hosted plug-in was last seen on.
  std::map<std::string, std::string, std::less<>>& guard_seen_on;
  // The project whose set-aside plug-ins were last told as it opened.
  std::optional<std::string>& guard_told_open;
  // The plug-in told as too slow for the audio cycle while this playback runs.
  std::string& guard_told_overrun;
  // The plug-ins told as playing while the memory grew fast, in this playback.
  std::string& guard_told_growth;
  // Starts the Guardian on a folder with the stored blocked list; the plug-ins it set aside now.
  std::function<std::vector<davud_plugin_guard::BlockedPlugin>(const std::filesystem::path&,
                                                               std::vector<davud_plugin_guard::BlockedPlugin>)>
      start_guardian;
  // The side that holds the session's hosted instances; none without one.
  std::function<AudioSide*()> instance_side;
  // Hands the session to the audio side now.
  std::function<void()> publish_now;
};

}  // namespace davud_ui::menus
