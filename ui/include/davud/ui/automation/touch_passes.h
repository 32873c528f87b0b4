#pragma once
// Automation written by hand while playback runs: the value a control shows
// (the automation, unless the hand holds it), the touch that opens a pass
// and writes a point, control-surface batches, and the per-frame pass that
// keeps passes alive, writes by mode and ends them with a return to the old
// automation. All points of one playback are one undo step, merged under
// the key "automation_pass". UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/mixer.h"
#include "davud/model/track.h"
#include "davud/ui/automation/pass_rules.h"

namespace davud_ui::app::playback {

inline constexpr std::string_view kPassMergeKey = "automation_pass";

// What the frame knows of the user's hands, lent for one call.
struct HandState {
  double ui_time = 0.0;       // seconds, the time of the frame
  bool pointer_down = false;  // any pointer button held
  // A timeline volume drag: the track and its dragged volume.
  std::optional<std::pair<davud_model::TrackId, float>> volume_drag;
  // The grouped faders moving with a drag, led by `group_leader`.
  std::optional<davud_model::TrackId> group_leader;
  std::vector<std::pair<davud_model::TrackId, float>> group;
  // A send-level drag: the track and the send slot.
  std::optional<std::pair<davud_model::TrackId, std::uint8_t>> send_drag;
  // Whether a control surface holds (track, parameter id) at `ui_time`.
  std::function<bool(davud_model::TrackId, std::string_view)> surface_holds;
  // Every (track, parameter id) a control surface holds now.
  std::function<std::vector<std::pair<davud_model::TrackId, std::string>>()> surface_held;

  // Whether a pointer button is held this frame; the drags' hands let go
  // with the release, whichever window drew the control.
  void follow_pointer(bool down);
};

class TouchPasses {
 public:
  using Key = std::pair<davud_model::TrackId, std::string>;

  std::map<Key, PassControl> passes;
  std::map<davud_model::TrackId, davud_model::mixer::Mixer> pass_mixers;
  // Where the per-frame pass last processed; none before the first processing.
  std::optional<std::int64_t> pass_clock;

  // ---- shown values ----
  float shown(const davud_engine::Engine& engine, const davud_model::track::Track& track, std::string_view id,
              const davud_model::automation::AutoParam& param, float value) const;
  float shown_volume(const davud_engine::Engine& engine, const HandState& hands,
                     const davud_model::track::Track& track) const;
  float shown_pan(const davud_engine::Engine& engine, const davud_model::track::Track& track, std::size_t channel) const;
  bool shown_mute(const davud_engine::Engine& engine, const davud_model::track::Track& track) const;
  float shown_send(const davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                   std::string_view kind, float value) const;
  float shown_send_level(const davud_engine::Engine& engine, const HandState& hands, davud_model::TrackId track,
                         std::size_t slot, float value) const;
  float shown_plugin_param(const davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                           std::string_view param, float value) const;

  // ---- the hand ----
  bool hand_writes(const davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id) const;
  bool hand_writes_send(const davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                        std::string_view kind) const;
  bool hand_writes_plugin_param(const davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                                std::string_view param) const;
  // The control of (track, id) was moved to `value` while playing.
  void touch_automation(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id, float value);
  void touch_send(davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot, std::string_view kind,
                  float value);
  void touch_plugin_param(davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot,
                          std::string_view param, float value);
  // A control surface's values of one frame, each with its timeline position.
  void surface_write(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id, float value,
                     std::span<const std::pair<std::int64_t, float>> points);

  // ---- passes ----
  // Opens the pass of (track, id) when none is open; true when one exists afterwards.
  bool pass_take(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id, bool hand,
                 float value);
  // Writes one point, merged into the playback's undo step.
  static void pass_point(davud_engine::Engine& engine, davud_model::TrackId track, std::string_view id,
                         std::int64_t at, float value, bool connect, std::optional<std::int64_t> from);
  // Whether moves of that recording class are recorded.
  static bool records(const davud_engine::Engine& engine, std::string_view recorded_class);

  // The per-frame automation pass.
  void frame(davud_engine::Engine& engine, const HandState& hands);

  // Another document replaced the open one.
  void document_replaced();
};

// Timing of the passes at a sample rate, in samples.
struct PassTiming {
  std::int64_t throttle;      // 20 ms between processings
  std::int64_t ramp;          // 150 ms to the return point, at least 2
  std::int64_t touch_window;  // 400 ms a released touch stays held
  std::int64_t gap;           // 500 ms: closer touches connect
  static PassTiming at(std::uint32_t rate) noexcept;
};

}  // namespace davud_ui::app::playback
