#pragma once
// What an engine's processors did that the mix a user hears does not show:
// a slot taken out of the signal path (its output was not finite or too
// loud, or its processing threw) and a reported latency beyond what the
// engine compensates. Read after a render, off the audio thread; an offline
// render states them to the user.

#include <cstdint>
#include <string>
#include <vector>

#include "davud/mix/slot_failure.h"
#include "davud/model/ids.h"

namespace davud_mix {

class MixEngine;

struct SlotTrouble {
  davud_model::TrackId track;
  std::int64_t slot = 0;    // as `Strip::last_failed` counts: insert 0.., -1 instrument, -2 curve slot
  std::string plugin;       // the processor's name
  SlotFailure failure = SlotFailure::None;  // None: the trouble is the latency alone
  std::int64_t failed_at = 0;               // first sample of the block it failed in
  std::uint64_t latency = 0;                // reported samples, when above the compensated limit
  // Playing live: how many times the audio's own duration its processing
  // took, when above 1 (it needs more than the whole cycle).
  double load = 0.0;
  // Playing live: how fast the program's memory grew while it played, in
  // bytes a second, when that is fast enough to run the memory out.
  double growth = 0.0;
};

// Every slot of the engine's strips that failed, or that reports more latency
// than kMaxDelay, in track order, then instrument, curve slot and inserts.
// One record per slot.
std::vector<SlotTrouble> slot_troubles(const MixEngine& engine);

}  // namespace davud_mix
