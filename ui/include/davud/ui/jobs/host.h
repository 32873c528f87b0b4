#pragma once
// What the long jobs use of the application besides its core: their own
// state, the plug-in states an export or a conversion renders with, the
// transport they stop and start, and the share list a finished export goes
// to. The frame fills it over the application.

#include <cstdint>
#include <functional>
#include <optional>

#include "davud/ui/share/link_command.h"

namespace davud_ui::jobs {

struct LongJobs;

struct Host {
  LongJobs& jobs;
  // Stores the live plug-in states into the document; nothing while no plug-in is hosted.
  std::function<void()> capture_plugin_states;
  // Starts playback at `start`, up to `end` (none: to the end).
  std::function<void(std::int64_t start, std::optional<std::int64_t> end)> start_play;
  // Stops playback; a running recording is finished and its takes placed.
  std::function<void()> stop_play;
  share::Sharing sharing;
};

}  // namespace davud_ui::jobs
