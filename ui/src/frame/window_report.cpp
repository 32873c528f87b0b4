// What the window shows, for programs that drive it: the transport, the
// playhead, the open dialog, the audio device, the status text and the
// message on the edit window's status line, and the settings document. Read only.

#include <cmath>
#include <string_view>

#include <imgui.h>

#include "davud/kit/imgui/context.h"
#include "davud/kit/imgui/windows.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/edit_window/status_line.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/sound_app.h"

namespace davud_ui {

namespace {

nlohmann::ordered_json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

// The message the status line shows now, if any.
nlohmann::ordered_json status_line(const SoundApp& app, ImGuiContext* context) {
  if (!context || !app.gui_context || app.gui_context->imgui() != context) return nullptr;
  const auto line = app.gui_context->memory().get<edit_window::StatusLine>(edit_window::status_line_key());
  if (!line) return nullptr;
  const auto shown = edit_window::status_text(*line, davud_kit::imgui::time(*context), false);
  return shown ? nlohmann::ordered_json(shown->text) : nlohmann::ordered_json(nullptr);
}

// The pending dialog's window as drawn in the last frame: [x, y, width, height]
// in the main window's points.
nlohmann::ordered_json dialog_window(ImGuiContext* context) {
  if (!context) return nullptr;
  const ImGuiViewport* main = davud_kit::imgui::main_viewport(*context);
  const ImVec2 corner = main == nullptr ? ImVec2(0.0F, 0.0F) : main->Pos;
  for (const davud_kit::imgui::WindowSummary& window : davud_kit::imgui::windows_of(*context)) {
    const bool top = (window.flags & ImGuiWindowFlags_ChildWindow) == 0;
    if (top && (window.active || window.was_active) && std::string_view(window.name).find("###dialog_") != std::string_view::npos) {
      return nlohmann::ordered_json::array(
          {window.pos.x - corner.x, window.pos.y - corner.y, window.size.x, window.size.y});
    }
  }
  return nullptr;
}

}  // namespace

nlohmann::ordered_json SoundApp::inspect(ImGuiContext* context) const {
  float width = 0.0f;
  float height = 0.0f;
  if (context) {
    // The main viewport's work area: the window's content in points.
    if (const ImGuiViewport* viewport = davud_kit::imgui::main_viewport(*context)) {
      width = viewport->Size.x;
      height = viewport->Size.y;
    }
  }
  const auto& transport = engine.transport();
  nlohmann::ordered_json dialog = nullptr;
  if (const auto name = dialogs->open_name()) dialog = std::string(*name);
  if (const auto job = jobs::dialog_name(*long_jobs); job && dialog.is_null()) dialog = std::string(*job);
  nlohmann::ordered_json audio_device = nullptr;
  if (player) audio_device = player->device().name;

  nlohmann::ordered_json ui = to_json_value(state);

  // Keys in byte order.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["audio_device"] = std::move(audio_device);
  const bool dialog_pending = !dialog.is_null();
  out["dialog"] = std::move(dialog);
  out["dialog_window"] = dialog_pending ? dialog_window(context) : nlohmann::ordered_json(nullptr);
  // Frames run since the start: how often the window draws shows in how fast this grows.
  out["frame_count"] = context ? nlohmann::ordered_json(davud_kit::imgui::frame_count(*context)) : nlohmann::ordered_json(nullptr);
  out["frame_ms"] = finite_or_null(frame_ms);
  out["playing"] = transport.playing;
  out["position"] = transport.playing ? transport.position : engine.session().edit.playhead;
  out["status"] = status;
  out["status_line"] = status_line(*this, context);
  out["ui"] = std::move(ui);
  out["window_size"] = nlohmann::ordered_json::array({finite_or_null(width), finite_or_null(height)});
  return out;
}

}  // namespace davud_ui
