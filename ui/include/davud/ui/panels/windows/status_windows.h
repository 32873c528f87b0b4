#pragma once
// The small read-only status windows: Project Audio Health (the engine's
// check of the audio clips, kept until refreshed or closed), Performance and
// Background Tasks.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/ui/widgets/region.h"

namespace davud_engine {
class Engine;
}
namespace davud_model::session {
struct Session;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

// The health report's summary line and its end-time line.
std::string health_summary(const nlohmann::ordered_json& report);
std::string health_end_line(const nlohmann::ordered_json& report);
// The first line of an issue: track / clip set / clip, with a mark for another version.
std::string health_issue_title(const nlohmann::ordered_json& issue);

// Insert slots holding a processor, over all tracks.
std::size_t plugin_instances(const davud_model::session::Session& session);

// `report` is the last check, made when there is none; it is kept until refreshed.
void audio_health(AppCore& core, std::optional<nlohmann::ordered_json>& report, widgets::Kit& kit);
// `frame_ms` is the smoothed frame time (NaN before the first frame).
void system_usage(const AppCore& core, double frame_ms, widgets::Kit& kit);
void task_manager(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
