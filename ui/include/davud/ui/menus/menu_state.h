#pragma once
// What the menu bar keeps between frames: the cached effects list, whether
// the menus changed since the application last looked, the VST3 scan's state
// and where the menu bar's items lay.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/menus/vst3_scan.h"

namespace davud_ui {

struct MenuState {
  std::optional<nlohmann::ordered_json> vst3_effects;
  bool changed = false;
  // How often the start-up and focus rules asked for a scan.
  std::uint64_t launch_scans = 0;
  std::uint64_t return_scans = 0;
  // The VST3 scan's state between frames.
  menus::ScanRecords scan;
  // Where the menu bar's buttons and the items of its open menus lay in the
  // last frame, by menu path: (x, y, width, height) in screen points.
  std::vector<std::pair<std::string, std::array<float, 4>>> drawn;
};

}  // namespace davud_ui
