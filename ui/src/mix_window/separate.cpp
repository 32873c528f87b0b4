#include "davud/ui/mix_window/separate.h"

#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "davud/kit/imgui/windows.h"
#include "davud/model/session.h"
#include "davud/ui/docking/floating.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/state/ui_requests.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::mix_window {

namespace {

davud_kit::ui::Id drawn_id() { return davud_kit::ui::derive(0, std::string_view("davud.mix.drawn")); }

// Asks the window system to give the window being drawn the keyboard; false
// while its OS window does not exist yet (it is made after the frame).
bool take_focus(bool own_window) {
  ImGui::SetWindowFocus();
  if (!own_window) return true;
  ImGuiViewport* viewport = ImGui::GetWindowViewport();
  if (viewport == nullptr || viewport == ImGui::GetMainViewport()) return false;
  if (!viewport->PlatformWindowCreated) return false;
  if (auto focus = ImGui::GetPlatformIO().Platform_SetWindowFocus) focus(viewport);
  return true;
}

}  // namespace

std::string separate_title(std::string_view session_name) {
  std::string title(session_name);
  title += " - ";
  title += i18n::tr("Console");
  return title;
}

void separate_closed(UiState& state) {
  state.mix_separate = false;
  state.window = state::MainWindow::Mix;
}

void show_separate(const Host& host, davud_kit::ui::Context& kit, const docking::PanelViews& views) {
  if (!host.core.state.mix_separate) return;
  const bool own_window = floating::native();
  const std::string name = separate_title(host.core.engine.session().name) + std::string(kSeparateName);

  const ImGuiViewport* main = ImGui::GetMainViewport();
  // In the main window the title bar comes on top of the same inner size.
  const float title_bar = own_window ? 0.0F : ImGui::GetFrameHeight();
  if (own_window) {
    // Its own OS window with the system's frame and title, never merged back
    // into the main window when moved over it.
    ImGuiWindowClass window_class;
    window_class.ViewportFlagsOverrideSet = ImGuiViewportFlags_NoAutoMerge;
    window_class.ViewportFlagsOverrideClear = ImGuiViewportFlags_NoDecoration | ImGuiViewportFlags_NoTaskBarIcon;
    ImGui::SetNextWindowClass(&window_class);
  }
  // Placed and sized when it opens; the user moves and sizes it from then on.
  ImGui::SetNextWindowPos(main->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
  ImGui::SetNextWindowSize(ImVec2(kSeparateSize[0], kSeparateSize[1] + title_bar), ImGuiCond_Appearing);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kSeparateLeast[0], kSeparateLeast[1] + title_bar), ImVec2(FLT_MAX, FLT_MAX));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDocking |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  if (own_window) flags |= ImGuiWindowFlags_NoTitleBar;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, own_window ? 0.0F : 1.0F);
  bool open = true;
  const bool visible = ImGui::Begin(name.c_str(), &open, flags);
  ImGui::PopStyleVar(3);
  if (visible) {
    if (host.ui_requests.console_focus && take_focus(own_window)) host.ui_requests.console_focus = false;
    // In a window of its own the program's keys work as in the main window;
    // inside the main window that window's own handling has them already.
    if (own_window) host.handle_away(kit);
    docking::show(host.core, true, views);
    // A drag that starts here may end in another window.
    if (own_window && davud_kit::ui::dragged_id(kit) != 0) floating::leave_hand(kit);
    const ImVec2 self_pos = davud_kit::imgui::current_window_pos();
    const ImVec2 self_size = davud_kit::imgui::current_window_size();
    SeparateDrawn drawn;
    drawn.rect = {self_pos.x - main->Pos.x, self_pos.y - main->Pos.y, self_size.x, self_size.y};
    drawn.frame = ImGui::GetFrameCount();
    drawn.own_window = own_window && davud_kit::imgui::current_window_viewport() != ImGui::GetMainViewport();
    kit.memory().insert(drawn_id(), drawn);
    widgets::announce(kit, davud_kit::ui::derive(0, std::string_view("davud.mix")), davud_kit::ui::Role::Window,
                      separate_title(host.core.engine.session().name),
                      {self_pos.x, self_pos.y, self_pos.x + self_size.x, self_pos.y + self_size.y});
  }
  ImGui::End();
  // The OS window's close button (or the title bar's cross inside the main window).
  if (!open) separate_closed(host.core.state);
}

std::optional<SeparateDrawn> separate_drawn(davud_kit::ui::Context& kit) {
  auto drawn = kit.memory().get<SeparateDrawn>(drawn_id());
  if (!drawn || drawn->frame + 1 < ImGui::GetFrameCount()) return std::nullopt;
  return drawn;
}

nlohmann::ordered_json separate_report(AppCore& core) {
  if (!core.gui_context || ImGui::GetCurrentContext() == nullptr) return nullptr;
  const auto drawn = separate_drawn(*core.gui_context);
  if (!drawn) return nullptr;
  return {{"rect", drawn->rect}, {"own_window", drawn->own_window}};
}

}  // namespace davud_ui::mix_window
