#pragma once
// The part of the application its transport, recording, audio device and
// device-following passes work on: the engine, the UI state, the audio side
// and the status line, what these passes keep between frames, the autosave a
// recording's plan goes into, the surface desk that records MIDI, and the
// calls into the rest of the application they make. The application object
// holds one over its own members and hands it to every function that takes
// a `Stage&`.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "davud/engine/engine.h"
#include "davud/ui/app/audio_side.h"
#include "davud/ui/app/player.h"
#include "davud/ui/ui_state.h"

namespace davud_ui::meters {
struct MeterBoard;
}

namespace davud_ui::surface {
struct Desk;
}

namespace davud_ui::app::audio_session {
struct Published;
}

namespace davud_ui::app::autosave {
struct State;
}

namespace davud_ui::app::devices {
struct Following;
}

namespace davud_ui::app::playback {
struct Live;
}

namespace davud_ui::app {

struct Stage {
  davud_engine::Engine& engine;
  UiState& state;
  // The audio side; none while the program runs without an audio device.
  std::unique_ptr<AudioSide>& player;
  std::string& status;
  // A pass asked for another frame.
  bool& repaint_wanted;
  bool& prefs_save_requested;
  playback::Live& live;
  devices::Following& device_following;
  // What was last handed to the audio side (revision 0: nothing yet).
  audio_session::Published& published;
  std::optional<std::filesystem::path>& autosave_dir;
  autosave::State& autosave;
  surface::Desk& desk;
  // Hands the document to the autosave writer; `folder` is used only by the first job.
  std::function<void(const std::filesystem::path& folder)> queue_autosave;
  // Hands the session to the audio side now.
  std::function<void()> publish_now;
  // The device list the audio settings show (the shared device cache, listed anew when empty).
  std::function<DeviceList()> shown_systems;
  // The meters the frame passes keep.
  std::function<meters::MeterBoard&()> meters;
};

}  // namespace davud_ui::app
