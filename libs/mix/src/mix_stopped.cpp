/*
 * Sends stored and automated parameter values to third-party plug-ins at a given position without
 * rendering audio. Each track is matched to its strip by id, then its insert slots and its
 * instrument pass through one filter that applies the values and flushes them.
 */
#include "davud/mix/mix_engine.h"

#include "davud/mix/instances.h"
#include "davud/mix/params.h"
#include "davud/model/session.h"

namespace davud_mix {

namespace {

void flush_slot(std::optional<strip::PluginSlot>& held, const std::optional<davud_model::mixer::Insert>& insert,
                const davud_model::track::Track& track, std::size_t index, std::int64_t position) {
  if (!held || !held->instance || held->failed || !insert || !insert->active || insert->bypass) return;
  if (!instances::is_third_party(held->id)) return;
  strip::apply_params(*held, *insert, track, index, position);
  // Comes after apply_params so that values set just now are part of the flush.
  held->instance->flush_params();
}

}  // namespace

void MixEngine::flush_stopped_params(const davud_model::session::Session& session, std::int64_t position) {
  for (const auto& track : session.tracks) {
    const auto found = strips_.find(track.id);
    if (found == strips_.end()) continue;
    strip::Strip& s = found->second;
    const auto& inserts = track.mixer.inserts;
    // Slots pair with inserts by index; the shorter list ends the walk.
    for (std::size_t i = 0; i < s.slots.size() && i < inserts.size(); ++i) {
      flush_slot(s.slots[i], inserts[i], track, i, position);
    }
    flush_slot(s.instrument, track.instrument, track, strip::kInstrumentSlotIndex, position);
  }
}

}  // namespace davud_mix
