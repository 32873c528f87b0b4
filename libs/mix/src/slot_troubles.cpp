/*
 * Collects the processors that have failed or report more delay than the mixer can make up for, by
 * walking the engine's strips and checking the instrument, the curve and then each insert slot.
 */
#include "davud/mix/slot_troubles.h"

#include "davud/mix/delay_line.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/strip.h"

namespace davud_mix {

namespace {

void note(std::vector<SlotTrouble>& troubles, davud_model::TrackId track, std::int64_t index,
          const std::optional<strip::PluginSlot>& slot) {
  if (!slot || !slot->instance) return;
  const std::size_t latency = slot->instance->latency();
  const bool too_late = latency > strip::kMaxDelay;
  // A latency equal to kMaxDelay is still accepted. A slot can have both troubles at once; they
  // share one entry, where only the fields that apply are filled.
  if (!slot->failed && !too_late) return;
  SlotTrouble trouble;
  trouble.track = track;
  trouble.slot = index;
  trouble.plugin = slot->instance->info().name;
  // The slot's id stands in when the plug-in reports no name.
  if (trouble.plugin.empty()) trouble.plugin = slot->id;
  if (slot->failed) {
    trouble.failure = slot->failure;
    trouble.failed_at = slot->failed_at;
  }
  if (too_late) trouble.latency = latency;
  troubles.push_back(std::move(trouble));
}

}  // namespace

std::vector<SlotTrouble> slot_troubles(const MixEngine& engine) {
  std::vector<SlotTrouble> troubles;
  for (const auto& [track, s] : engine.strips()) {
    note(troubles, track, strip::kInstrumentFailed, s.instrument);
    note(troubles, track, strip::kCurveFailed, s.curve);
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
      note(troubles, track, static_cast<std::int64_t>(i), s.slots[i]);
    }
  }
  return troubles;
}

}  // namespace davud_mix
