#pragma once
// The UI-thread half of the render callback. Before a session is handed to
// the audio side, prepare() makes the hosted plug-in instances it needs (ids
// starting "vst3:", "clap:" or "au:"), so that nothing is loaded on the audio
// thread; the editor links and state readers of those instances stay here
// for the UI. What the audio side hands back (replaced sessions, retired
// instances and other objects) is freed here.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "davud/dsp/editor.h"
#include "davud/dsp/plugin.h"
#include "davud/mix/instances.h"
#include "davud/mix/guarded_plugin.h"
#include "davud/mix/slot_troubles.h"
#include "davud/playback/cmd.h"

namespace davud_plugin_guard {
class Guardian;
}

namespace davud_playback::callback {

// (track, slot): an insert slot, or the largest value for the instrument.
using InstanceKey = std::pair<davud_model::TrackId, std::size_t>;

struct InstanceKeyHash {
  std::size_t operator()(const InstanceKey& key) const noexcept {
    return std::hash<std::uint64_t>{}(key.first.value) * 31 + std::hash<std::size_t>{}(key.second);
  }
};

struct CapturedState {
  davud_model::TrackId track;
  std::size_t slot = 0;
  std::vector<std::uint8_t> state;
};

class Side {
 public:
  Side(float rate, HandBackReceiver retired);

  // Loads hosted plug-ins and opens their editors under this guardian's watch
  // from the next prepare() on; none turns the watch off. The guardian is not
  // owned and must outlive the Side.
  void set_guardian(davud_plugin_guard::Guardian* guardian) noexcept { guardian_ = guardian; }
  davud_plugin_guard::Guardian* guardian() const noexcept { return guardian_; }

  std::vector<davud_mix::instances::PreparedInstance> prepare(const davud_model::session::Session& session);
  std::vector<davud_model::TrackId> gone_tracks(const davud_model::session::Session& session);
  void forget(davud_model::TrackId track, std::size_t slot);
  void return_old_sessions(CmdSender& commands);
  void collect_garbage();

  std::expected<void, std::string> open_editor(davud_model::TrackId track, std::size_t slot);
  davud_dsp::PluginEditor* editor(davud_model::TrackId track, std::size_t slot);
  const std::unordered_map<InstanceKey, std::unique_ptr<davud_dsp::PluginEditor>, InstanceKeyHash>& editors() const {
    return editors_;
  }
  std::vector<CapturedState> capture_states();
  std::vector<CapturedState> capture_states_of(const std::vector<InstanceKey>& keys);
  std::vector<InstanceKey> changed_states();
  // The live instances that reported, when they were made, more latency than
  // the engine compensates (failure None), in key order.
  std::vector<davud_mix::SlotTrouble> latency_troubles() const;
  // The live instances whose processing took longer than the audio it made
  // at this look and the one before (each over at least a quarter of a
  // second of audio), with that share as `load`, in key order.
  std::vector<davud_mix::SlotTrouble> overrun_troubles();
  // While the program's memory grows faster than kFastGrowth at three looks
  // in a row (a second apart, as the Guardian's hang watch measures it), the
  // live instances that processed audio through all three, with the growth
  // as `growth`, in key order: the memory grew while they ran. Where the
  // Guardian's heap counts name the plug-ins whose own calls took the
  // growth, only their instances are found. One found alone is kept by the
  // Guardian as the one growing it. One look a second:
  // called more often, it answers what the last look found.
  std::vector<davud_mix::SlotTrouble> growth_troubles();
  static constexpr double kFastGrowth = 20.0e6;  // bytes a second

  bool refused(const InstanceKey& key) const { return refused_.contains(key); }
  float rate() const { return rate_; }

 private:
  struct Prepared {
    std::string id;
    std::size_t channels = 0;
    bool created = false;
    std::uint64_t guardian_revision = 0;  // when it was made or refused
  };

  bool set_aside(const InstanceKey& key) const;
  void note_latency(const InstanceKey& key, davud_dsp::Plugin& instance);

  HandBackReceiver retired_;
  std::optional<SessionReceiver> returned_;
  std::unordered_map<InstanceKey, Prepared, InstanceKeyHash> prepared_;
  std::unordered_map<InstanceKey, std::unique_ptr<davud_dsp::PluginEditor>, InstanceKeyHash> editors_;
  std::unordered_set<InstanceKey, InstanceKeyHash> refused_;
  std::unordered_set<davud_model::TrackId> tracks_;
  std::map<InstanceKey, std::unique_ptr<davud_dsp::PluginStateReader>> readers_;
  std::map<InstanceKey, davud_mix::SlotTrouble> late_;
  struct Loaded {
    std::shared_ptr<const davud_mix::guarded_plugin::CallLoad> load;
    std::uint64_t nanos_seen = 0;
    std::uint64_t frames_seen = 0;
    int looks_over = 0;  // looks in a row that found it over its share
    std::string name;
    std::string id;
    std::uint64_t frames_at_growth_look = 0;
    int looks_growing = 0;  // growth looks in a row that found it playing while the memory grew fast
  };
  std::map<InstanceKey, Loaded> loads_;
  double growth_looked_at_ = -1.0;  // steady-clock seconds of the last growth look
  std::vector<davud_mix::SlotTrouble> growing_;  // what it found
  float rate_ = 48000.0F;
  davud_plugin_guard::Guardian* guardian_ = nullptr;
};

}  // namespace davud_playback::callback
