#pragma once
// The Buses & Outputs page of the Settings window: the session's buses (rename,
// delete, add) and the main output's format with the output paths.

#include <string>
#include <string_view>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

void io_body(AppCore& core, davud_kit::ui::Context& kit);

// "Bus n" from n = buses + 1 up, the first that no bus or track is named
// (ASCII case ignored), so "New Bus" always adds a bus.
std::string new_bus_name(const davud_model::session::Session& session);
// The formats the main output may take (2 to 16 channels), in the model's order.
std::vector<davud_model::mixer::ChannelFormat> main_formats();

}  // namespace davud_ui::panels::windows
