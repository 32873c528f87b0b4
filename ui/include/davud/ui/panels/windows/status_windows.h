#pragma once
// The small read-only status windows: Project Audio Health (the engine's
// check of the audio clips, kept until refreshed or closed), Performance and
// Background Tasks.

#include <cstddef>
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
class SoundApp;
}

namespace davud_ui::panels::windows {

// The health report's summary line and its end-time line.
std::string health_summary(const nlohmann::ordered_json& report);
std::string health_end_line(const nlohmann::ordered_json& report);
// The first line of an issue: track / clip set / clip, with a mark for another version.
std::string health_issue_title(const nlohmann::ordered_json& issue);

// Insert slots holding a processor, over all tracks.
std::size_t plugin_instances(const davud_model::session::Session& session);

void audio_health(SoundApp& app, widgets::Kit& kit);
void system_usage(SoundApp& app, widgets::Kit& kit);
void task_manager(SoundApp& app, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
