#pragma once
// What the edit window uses of the application: the mixer's part (for the
// track headers' mixer columns; it holds the core, the plug-in passes and the
// frame's pointer hand for both windows), the gestures, the edit layout, the
// pending dialog, the toolbar, the video pool, the files dropped from the
// desktop, what the running recording shows in its lane, where the open lane
// menu's items lay, and what only the application answers (starting and
// stopping playback, the labels of its own commands).
// The frame fills one from the application object for the passes that draw
// the edit window.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/time/units.h"
#include "davud/ui/app_core.h"
#include "davud/ui/edit_window/status_words.h"
#include "davud/ui/mix_window/host.h"

namespace davud_engine::io::record {
struct Recording;
}
namespace davud_ui::dialogs {
struct Dialogs;
}
namespace davud_ui::edit_window::drag {
struct GestureState;
}
namespace davud_ui::edit_window::layout {
struct EditLayout;
}
namespace davud_ui::synthetic {
class Feed;
}
namespace davud_ui::toolbar {
struct Toolbar;
}
namespace davud_ui::video_track {
class VideoPool;
}

namespace davud_ui::edit_window {

struct Host {
  // The mixer's part; it also holds the core, the plug-in passes and the
  // pointer hand, which the edit window shares with the mixer.
  mix_window::Host mix;
  // Raised by every warning.
  const std::uint64_t& warnings;
  // Raised by every result a command posts, worded as the last one or not.
  const std::uint64_t& status_posts;
  // The gestures, the pending dialog, the toolbar and the video pool.
  drag::GestureState& gestures;
  dialogs::Dialogs& dialogs;
  toolbar::Toolbar& toolbar;
  video_track::VideoPool& video;
  layout::EditLayout& edit_layout;
  synthetic::Feed& synthetic;
  std::vector<std::filesystem::path>& dropped_files;
  // What the running recording shows in its lane.
  struct Live {
    const std::int64_t& record_start;
    const std::optional<davud_time::Range>& punch;
  } live;
  struct Autosave {
    const std::optional<davud_engine::io::record::Recording>& recording_plan;
  } autosave;
  // Where the items of an open lane menu lay, and in which toolkit frame.
  struct LaneMenuDrawn {
    int& frame;
    std::vector<std::pair<std::string, std::array<float, 4>>>& items;
  } lane_menu_drawn;

  // Starts playback at `start`, up to `end`; stops it.
  std::function<void(std::int64_t start, std::optional<std::int64_t> end)> start_play;
  std::function<void()> stop_play;
  // The labels of the application's own commands, for the status line.
  UiCommandLabel ui_command_label;

  AppCore& core() const { return mix.core; }
  app::FramePasses& passes() const { return mix.passes(); }
  const app::input::MiddleHand& middle_hand() const { return mix.middle_hand; }
};

}  // namespace davud_ui::edit_window
