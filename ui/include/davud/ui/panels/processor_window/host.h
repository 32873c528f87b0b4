#pragma once
// What the processor windows use of the application besides its core: the
// frame passes' parameter touches, hosted editors, meters and presets, the
// file pickers and the presets folder, and applying an insert's effect.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "davud/model/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/services.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::app {
struct FramePasses;
}

namespace davud_ui::panels::plugins {

struct Host {
  AppCore& core;
  app::FramePasses& passes;
  const services::Services& services;
  const std::optional<std::filesystem::path>& presets_dir;
  // Prints the effect of that insert into the selected audio of its track
  // and takes it off the track, as one undo step.
  std::function<void(davud_model::TrackId track, std::uint64_t slot)> apply_effect;
  // Announces for this frame a place that takes an audio file dropped from
  // the desktop into that track's sampler; true while files hover over it.
  std::function<bool(const widgets::Rect& rect, davud_model::TrackId track)> drop_target;
};

}  // namespace davud_ui::panels::plugins
