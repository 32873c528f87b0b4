/*
 * Drives the open dialog one frame at a time: input is queued for a frame, and the dialog host is
 * drawn in that same frame. Lookups by label read the nodes the last drawn frame announced, so a
 * frame has to run before a click can find its target.
 */
#include "dialog_frames.h"

#include "davud/ui/dialogs/host.h"
#include "davud/ui/frame/hosts_dialogs.h"

namespace dialog_frames {

namespace hosts = davud_ui::frame;

void DialogFrames::frame(const std::function<void(ImGuiIO&)>& queue) {
  frames.frame(
      [&] {
        if (queue) queue(frames.io());
      },
      {}, [&] { davud_ui::dialogs::show(app.core, hosts::dialogs_host(app)); });
}

void DialogFrames::key(ImGuiKey key) {
  frame([&](ImGuiIO& io) { io.AddKeyEvent(key, true); });
  frame([&](ImGuiIO& io) { io.AddKeyEvent(key, false); });
}

std::optional<ImVec2> DialogFrames::centre_of(std::string_view label) {
  const auto& nodes = davud_ui::docking::kit_context(app.core).access().nodes();
  for (const auto& node : nodes) {
    if (node.label == label) return ImVec2(node.rect.center_x(), node.rect.center_y());
  }
  return std::nullopt;
}

std::optional<bool> DialogFrames::enabled(std::string_view label) {
  const auto& nodes = davud_ui::docking::kit_context(app.core).access().nodes();
  for (const auto& node : nodes) {
    if (node.label == label) return node.enabled;
  }
  return std::nullopt;
}

void DialogFrames::click_at(ImVec2 at) {
  // Move, press and release get a frame each, so the toolkit has the pointer over the control
  // before the button goes down.
  frame([&](ImGuiIO& io) { io.AddMousePosEvent(at.x, at.y); });
  frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
  frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
}

void DialogFrames::click(std::string_view label) {
  const auto at = centre_of(label);
  ASSERT_TRUE(at.has_value()) << label << " was not drawn";
  click_at(*at);
}

}  // namespace dialog_frames
