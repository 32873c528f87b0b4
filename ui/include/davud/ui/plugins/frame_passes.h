#pragma once
// The state the application keeps for plug-in presets and editors, hand-
// written automation, meters and stem jobs, and the one call per logic pass
// that runs their frame work: editor edits and bars, the automation pass,
// the meter ballistics and the stem job's messages.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/automation/touch_passes.h"
#include "davud/ui/meters/meter_feed.h"
#include "davud/ui/plugins/editor_edits.h"
#include "davud/ui/plugins/preset_bar.h"
#include "davud/ui/plugins/stems_job.h"
#include "davud/ui/services.h"

namespace davud_ui {
struct AppCore;
class Window;
}  // namespace davud_ui

namespace davud_ui::app {

// What the passes use of the application besides its core: the file
// pickers of the preset bars and the folders of presets and stem jobs.
struct PassServices {
  const services::Services& services;
  const std::optional<std::filesystem::path>& presets_dir;
  const std::optional<std::filesystem::path>& autosave_dir;
};

struct FramePasses {
  preset_bar::Presets presets;
  std::vector<preset_bar::SlotKey> editor_states;   // states changed in editors, not yet captured
  std::optional<preset_bar::SlotKey> editor_request;  // an editor to open next frame
  playback::TouchPasses touch;
  playback::HandState hands;  // the frame's hands, set by the views that drag
  meters::MeterBoard meters;
  stems_ui::StemsJobs stems;

  // ---- what the audio side lends, when it offers it ----
  // The hosted plug-ins' editor windows; none without audio.
  preset_bar::EditorHost* editors = nullptr;
  // Fills the newest meter readings (strips by track, the master); none without audio.
  std::function<void(std::map<davud_model::TrackId, davud_mix::meter::StripMeter>&, davud_mix::meter::StripMeter&)>
      take_meters;
  // Whether the mixer is the main window (meters are read more often then).
  bool mixer_shown = false;

  // One logic pass of the application.
  void frame(AppCore& core, const PassServices& more, Window& window);
  // Another document replaced the open one: nothing kept for its slots or passes stays.
  void document_replaced();

  // The document the passes last saw, to notice one replaced by another.
  davud_engine::Snapshot seen_document;
  std::optional<double> last_frame_at;
  double clock = 0.0;  // frame-clock seconds since the first frame
  std::map<davud_model::TrackId, davud_mix::meter::StripMeter> meter_strips;
  davud_mix::meter::StripMeter meter_master;
  bool have_meters = false;
};

// Whether the engine now holds another document than `seen`: a document
// that was just opened, made, closed or reverted is its own saved state with
// no undo or redo history.
bool document_was_replaced(const davud_engine::Engine& engine, const davud_engine::Snapshot& seen);

// Stores captured plug-in states in the session, inside a gesture being
// merged when one is open; a state that cannot be stored is logged.
void store_captured_states(davud_engine::Engine& engine, const std::vector<preset_bar::EditorHost::Captured>& states);

}  // namespace davud_ui::app
