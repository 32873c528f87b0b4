/*
 * Carries meter readings from a shared snapshot into a reader's own. A take copies the levels only
 * when fresh is set, then starts the shared ones over, so that the next take shows only what came
 * after.
 */
#include "davud/playback/meters.h"

namespace davud_playback {

void MeterSnapshot::reset_levels() noexcept {
  master.reset_levels();
  for (auto& [id, meter] : strips) meter.reset_levels();
  fresh = false;
}

void MeterSnapshot::silence() noexcept {
  reset_levels();
  fresh = true;
}

void MeterSnapshot::forget(std::span<const davud_model::TrackId> tracks) {
  for (auto id : tracks) strips.erase(id);
}

namespace {

void drop_missing(const MeterSnapshot& from, MeterSnapshot& into) {
  std::erase_if(into.strips, [&](const auto& entry) { return !from.strips.contains(entry.first); });
}

}  // namespace

void copy_meter_snapshot(const MeterSnapshot& from, MeterSnapshot& into) {
  drop_missing(from, into);
  for (const auto& [id, meter] : from.strips) into.strips[id].copy_from(meter);
  into.master.copy_from(from.master);
}

void take_meter_snapshot(MeterSnapshot& shared, MeterSnapshot& out) {
  if (!shared.fresh) {
    // The reader's levels stay as they were; only strips gone from the shared snapshot leave.
    drop_missing(shared, out);
    return;
  }
  copy_meter_snapshot(shared, out);
  shared.reset_levels();
}

}  // namespace davud_playback
