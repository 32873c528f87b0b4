#pragma once
// Finds a control of a tool window by the name it announces, as a screen
// reader or the control server would.

#include <optional>
#include <string_view>

#include <imgui.h>

#include "davud/kit/ui/kit.h"

namespace window_nodes {

// The centre of the `nth` node announced with `label` in the last pass.
inline std::optional<ImVec2> centre_of(davud_kit::ui::Context& kit, std::string_view label, std::size_t nth = 0) {
  for (const auto& node : kit.access().nodes()) {
    if (node.label != label) continue;
    if (nth-- == 0) {
      return ImVec2((node.rect.left + node.rect.right) / 2.0F, (node.rect.top + node.rect.bottom) / 2.0F);
    }
  }
  return std::nullopt;
}

}  // namespace window_nodes
