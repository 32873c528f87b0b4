#pragma once
// What the plug-in scan, its window and the plug-in guard's section use of
// the application besides its core: the menu layer's state, the Guardian,
// the side holding the hosted instances and handing the session to the
// audio side again. The frame fills it over the application.

#include <functional>
#include <memory>

namespace davud_plugin_guard {
class Guardian;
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
  // The side that holds the session's hosted instances; none without one.
  std::function<AudioSide*()> instance_side;
  // Hands the session to the audio side now.
  std::function<void()> publish_now;
};

}  // namespace davud_ui::menus
