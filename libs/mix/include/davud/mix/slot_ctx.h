#pragma once
// What one synchronisation of the engine needs to make and retire processor
// slots: the instances prepared off the audio thread, the list through which
// retired instances leave it, and how new instances are to be made.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "davud/mix/instances.h"
#include "davud/mix/strip.h"

namespace davud_model::mixer {
struct Insert;
}

namespace davud_mix::strip {

using PreparedKey = std::pair<davud_model::TrackId, std::size_t>;
using PreparedMap = std::map<PreparedKey, instances::PreparedInstance>;
using Retired = std::vector<std::unique_ptr<davud_dsp::Plugin>>;

struct SlotCtx {
  std::size_t max_block = 0;
  PreparedMap* prepared = nullptr;  // the engine's adopted instances
  Retired* retired = nullptr;       // instances waiting to be dropped off this thread
  float sample_rate = 48000.0F;
  bool awaits_prepared = false;  // hosted instances come only from `prepared`
  bool offline = false;          // instances are made for offline rendering
  davud_plugin_guard::Guardian* guardian = nullptr;  // guards hosted instances made in place

  // A slot for the insert's processor prepared for `channels`; none when no
  // instance could be made or a prepared one is still awaited.
  std::optional<PluginSlot> make(davud_model::TrackId track, std::size_t slot,
                                 const davud_model::mixer::Insert& insert, std::size_t channels);
  // Hands the slot's instance to `retired`; an empty slot is ignored.
  void retire(std::optional<PluginSlot>&& slot);
  // A newer prepared instance waits for (track, slot).
  bool waiting(davud_model::TrackId track, std::size_t slot) const;
};

}  // namespace davud_mix::strip
