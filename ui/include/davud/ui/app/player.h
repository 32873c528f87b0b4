#pragma once
// The audio side as the application drives it: the transport, the output and
// input devices, the recorder, the meters and the hosted plug-ins. The player
// implements it; without an audio device a holder keeps the hosted instances.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/mix/meter.h"
#include "davud/mix/slot_troubles.h"
#include "davud/ui/app/audio_side.h"
#include "davud/ui/app/plugin_state.h"

namespace davud_plugin_guard {
class Guardian;
}

namespace davud_ui::midi_in {
class Out;
}

namespace davud_ui {

// The audio side as the application sees it; the player implements it.
class AudioSide {
 public:
  virtual ~AudioSide() = default;
  // Stops the transport (recording included).
  virtual void stop() = 0;
  // Hands the engine's newest session to the audio side.
  virtual void publish(const davud_engine::Engine& engine) = 0;
  // Hands over `session`, the engine's or one built from it for the audio side.
  virtual void publish_session(const davud_engine::Engine& engine, const davud_engine::Snapshot& session) {
    (void)session;
    publish(engine);
  }

  // ---- transport: positions in samples, speed in per mille ----
  virtual void play(std::int64_t, std::optional<std::int64_t>, std::optional<davud_time::Range>) {}
  virtual void locate(std::int64_t) {}
  virtual std::int64_t position() const { return 0; }
  // The frame the output plays next, behind `position` by what the audio
  // side rendered ahead: where input arriving now was heard.
  virtual std::int64_t next_out() const { return position(); }
  virtual bool is_playing() const { return false; }
  virtual void set_speed(std::uint32_t) {}
  virtual void set_recording(bool) {}
  virtual void count_in(std::uint64_t, std::uint64_t, std::uint32_t) {}
  // Sounds a note on that track now (velocity 0 ends it), playing or not.
  virtual void audition(davud_model::TrackId, std::uint8_t, std::uint8_t) {}
  // The link through which live MIDI input plays into the running engine, the
  // same one until the output is opened anew; none without an engine.
  virtual std::shared_ptr<midi_in::Out> live_out() { return nullptr; }
  // ---- the output device ----
  virtual std::optional<app::OutputTrouble> trouble() { return std::nullopt; }
  virtual app::OpenDevice device() const { return {}; }
  // Opens the output anew for `audio` (the settings' device choice); the silent clock when it cannot.
  virtual void reopen(const davud_engine::Engine&, const nlohmann::ordered_json&) {}
  // ---- the input recorder ----
  virtual std::expected<void, std::string> open_input(const nlohmann::ordered_json&) {
    return std::unexpected(std::string("no audio input device"));
  }
  virtual bool has_input() const { return false; }
  // The name of the device the open input records from; empty when none is open.
  virtual std::string input_name() const { return {}; }
  virtual void close_input() {}
  virtual std::uint64_t input_channels() const { return 0; }
  virtual std::uint32_t input_rate() const { return 0; }
  virtual std::expected<void, std::string> arm(std::vector<app::ArmTake>) {
    return std::unexpected(std::string("no audio input device"));
  }
  virtual app::FinishedTakes finish_takes() { return {}; }
  virtual std::optional<app::InputTrouble> input_trouble() { return std::nullopt; }
  // Input samples (all channels counted) the recorder lost so far.
  virtual std::uint64_t input_dropped() const { return 0; }
  // Times the audio system itself lost input during the take being recorded.
  virtual std::uint64_t input_overruns() const { return 0; }
  // Clip blocks playback read before their audio was made resident (each may
  // have waited on the disk), since the output was opened.
  virtual std::uint64_t late_reads() const { return 0; }
  // Closes the editor window of the processor in that slot, if one is open.
  virtual void close_editor(davud_model::TrackId, std::uint64_t) {}
  // Whether any hosted plug-in's editor window is open.
  virtual bool any_editor_open() { return false; }
  // ---- meters ----
  // The newest meter readings since the last call: strips by track and the master's.
  virtual void take_meters(std::map<davud_model::TrackId, davud_mix::meter::StripMeter>& strips,
                           davud_mix::meter::StripMeter& master) {
    (void)strips;
    (void)master;
  }
  // ---- the output's loudness meter ----
  // Momentary, short-term and integrated LUFS, range in LU, true peak in dBTP.
  virtual std::array<float, 5> loudness() const { return {-144.0F, -144.0F, -144.0F, 0.0F, -144.0F}; }
  virtual void loudness_start_over() {}
  virtual void set_loudness_restarts_on_play(bool) {}
  // ---- the device watch ----
  // The newest list of the machine's audio systems since the last call; null when none came.
  virtual app::DeviceList take_device_list() { return nullptr; }
  // Lists the machine's audio systems now (may take noticeable time); null when it cannot.
  virtual app::DeviceList list_devices() { return nullptr; }
  // What the user should be told of their own links to our streams since
  // the last call (a port of theirs that went away), oldest first.
  virtual std::vector<std::string> take_device_notices() { return {}; }
  // The states of the live plug-ins that can give one.
  virtual std::vector<app::autosave::PluginState> capture_states() { return {}; }
  // The live hosted plug-ins that report more latency than playback compensates.
  virtual std::vector<davud_mix::SlotTrouble> latency_troubles() { return {}; }
  // The live instances whose processing took longer than the audio it made since the last look.
  virtual std::vector<davud_mix::SlotTrouble> overrun_troubles() { return {}; }
  // The live instances that played while the program's memory grew fast.
  virtual std::vector<davud_mix::SlotTrouble> growth_troubles() { return {}; }
  // Loads hosted plug-ins and opens their editors under this guardian's watch
  // (not owned: the application's own outlives its audio side).
  virtual void set_guardian(davud_plugin_guard::Guardian*) {}
  // Hands the session it holds over again: a plug-in the user allowed again
  // is made now, not at the next edit.
  virtual void remake_instances() {}
};

}  // namespace davud_ui
