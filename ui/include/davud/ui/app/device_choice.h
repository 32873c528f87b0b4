#pragma once
// Which of the machine's audio systems the device settings pick: the one
// they name, else the one marked default, else the first. The settings
// pages, the Audio Interface window and the device following all read the
// same choice.

#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/app/audio_side.h"

namespace davud_ui::app::devices {

// The system the settings' "system" names (ASCII case ignored), else the
// first default one, else the first; null for an empty list.
const DeviceSystem* current_system(const std::vector<DeviceSystem>& list, const nlohmann::ordered_json& audio);

}  // namespace davud_ui::app::devices
