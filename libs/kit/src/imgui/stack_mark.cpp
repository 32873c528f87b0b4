/*
 * Records the depth of ImGui's stacks on construction and can later close whatever was left open
 * above that mark. The record belongs to the context that was current then, so the same one has to
 * be current when unwinding.
 */
#include "davud/kit/imgui/stack_mark.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

struct StackMark::State {
  ImGuiErrorRecoveryState recovery;
};

StackMark::StackMark() : state_(std::make_unique<State>()) {
  if (ImGui::GetCurrentContext() != nullptr) ImGui::ErrorRecoveryStoreState(&state_->recovery);
}

// Defined here because unique_ptr needs the complete State to delete it.
StackMark::~StackMark() = default;

void StackMark::unwind_quietly() {
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGuiIO& io = ImGui::GetIO();
  const bool asserts = io.ConfigErrorRecoveryEnableAssert;
  const bool tooltip = io.ConfigErrorRecoveryEnableTooltip;
  const bool log = io.ConfigErrorRecoveryEnableDebugLog;
  // These settings belong to the application, so they are silenced only for the recovery and then
  // put back.
  io.ConfigErrorRecoveryEnableAssert = false;
  io.ConfigErrorRecoveryEnableTooltip = false;
  io.ConfigErrorRecoveryEnableDebugLog = false;
  ImGui::ErrorRecoveryTryToRecoverState(&state_->recovery);
  io.ConfigErrorRecoveryEnableAssert = asserts;
  io.ConfigErrorRecoveryEnableTooltip = tooltip;
  io.ConfigErrorRecoveryEnableDebugLog = log;
}

}  // namespace davud_kit::imgui
