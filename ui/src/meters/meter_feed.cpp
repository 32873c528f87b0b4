/*
 * Turns raw mixer readings into the levels a meter shows: they rise at once, fall at a fixed rate,
 * hold peaks and latch a clip light. MeterBoard::frame drives it once per frame: it limits the
 * time step, feeds the strips and the master from the snapshots it is given, lets the displays
 * sink when at rest, and ages the clip lights last. The falls are factors computed from the time
 * step, so the speed doesn't depend on the frame rate. What is remembered between frames lives in
 * MeterDisplay, one per track plus the master.
 */
#include "davud/ui/meters/meter_feed.h"

#include <algorithm>
#include <cmath>

namespace davud_ui::meters {

namespace {

// Snaps small levels to zero, because a level that is multiplied down each frame would otherwise
// creep on without ever reaching it.
float floored(float value) noexcept { return value < kFloor ? 0.0F : value; }

// A falling level: a new reading at or above it takes over, else it falls (never below the reading).
float fallen(float old, float reading, float d) noexcept {
  // With old 0.8 and d 0.5, a reading of 0.9 gives 0.9, 0.6 gives 0.6 and 0.1 gives 0.4. A NaN
  // reading fails both comparisons, so the old level just falls.
  if (reading >= old) return floored(reading);
  return floored(std::max(old * d, reading));
}

float rms_of(double sum_sq, std::uint64_t frames) noexcept {
  // Written as a negation so that NaN also ends up as zero. The caller must have ruled out zero
  // frames.
  if (!(sum_sq > 0.0) || !std::isfinite(sum_sq)) return 0.0F;
  // The factor of root two makes a full-scale sine read 1.0: its mean square is 0.5, the root
  // 0.707, times 1.414 is 1.
  return static_cast<float>(std::sqrt(sum_sq / static_cast<double>(frames)) * std::sqrt(2.0));
}

// Call this after the peaks are updated, since an expired hold copies them. One age serves both
// sides, so a new maximum on either side prolongs both holds.
void age_holds(MeterDisplay& display, float dt) noexcept {
  display.hold_age += dt;
  if (display.hold_age > kHoldSeconds) display.hold = display.peak;
}

void feed_rms(MeterDisplay& display, const davud_mix::meter::StripMeter& strip) noexcept {
  // A strip without frames keeps its last RMS, and rms_of is spared a division by zero.
  if (strip.frames == 0) return;
  display.rms = {rms_of(strip.sum_sq_left, strip.frames), rms_of(strip.sum_sq_right, strip.frames)};
}

}  // namespace

float clamp_step(float dt) noexcept {
  // Catches zero, negative and NaN steps alike; a long stall counts as kMaxStep at most, so the
  // meters don't drop in one jump.
  if (!(dt > 0.0F)) return 0.0F;
  return std::min(dt, kMaxStep);
}

// 26 dB per second as an amplitude factor: half a second is -13 dB, about 0.22. Two short steps
// multiply to the same as one long step.
float fall(float dt) noexcept { return std::pow(10.0F, -26.0F * dt / 20.0F); }

float release(float dt) noexcept { return std::exp(-9.0F * dt); }

void feed_meter(MeterDisplay& display, std::array<float, 2> peaks, float reduction, float dt) noexcept {
  const float d = fall(dt);
  for (std::size_t side = 0; side < 2; ++side) {
    const float x = peaks[side];
    display.peak[side] = fallen(display.peak[side], x, d);
    if (x >= display.hold[side]) {
      display.hold[side] = x;
      display.hold_age = 0.0F;
    }
    // Each reading at full scale restarts the age, so the light's time runs from the latest clip,
    // not the first.
    if (x >= 1.0F) {
      display.clip = true;
      display.clip_age = 0.0F;
    }
  }
  age_holds(display, dt);
  display.reduction = reduction > display.reduction ? reduction : display.reduction * d;
}

void feed_send_meters(MeterDisplay& display, std::span<const float> levels, std::size_t count, float dt) noexcept {
  const float d = fall(dt);
  for (std::size_t slot = 0; slot < display.sends.size(); ++slot) {
    float reading = 0.0F;
    // Slots without a valid reading count as silent, so a send that was removed falls to zero
    // instead of freezing.
    if (slot < count && slot < levels.size() && std::isfinite(levels[slot])) reading = levels[slot];
    display.sends[slot] = fallen(display.sends[slot], reading, d);
  }
}

bool feed_strip(MeterDisplay& display, const davud_mix::meter::StripMeter& strip, float dt) noexcept {
  feed_meter(display, {strip.peak_left, strip.peak_right}, strip.gain_reduction_db, dt);
  feed_send_meters(display, strip.sends, strip.sends.size(), dt);
  feed_rms(display, strip);
  const float r = release(dt);
  const std::array<float, 2> readings{strip.console_reduction_db, strip.limiter_reduction_db};
  for (std::size_t i = 0; i < 2; ++i) {
    display.console_reduction[i] =
        readings[i] > display.console_reduction[i] ? readings[i] : display.console_reduction[i] * r;
  }
  // Tests for a difference rather than an increase, so a counter that started over is reported
  // too.
  if (strip.failures == display.failures_seen) return false;
  display.failures_seen = strip.failures;
  return true;
}

void feed_master(MeterDisplay& display, const davud_mix::meter::StripMeter& strip, float dt) noexcept {
  const float kept = display.reduction;
  feed_meter(display, {strip.peak_left, strip.peak_right}, 0.0F, dt);
  // The master takes no reduction reading from its strip. It falls by one step from the value kept
  // before feed_meter, which has already changed the field.
  display.reduction = std::max(kept * fall(dt), 0.0F);
  feed_rms(display, strip);
}

void stand_still(MeterDisplay& display, float dt, bool master) noexcept {
  const float d = fall(dt);
  for (std::size_t side = 0; side < 2; ++side) {
    const float p = display.peak[side];
    display.peak[side] = floored(p > 0.0F ? p * d : 0.0F);
    if (!(display.hold[side] > 0.0F)) {
      display.hold[side] = 0.0F;
      display.hold_age = 0.0F;
    }
  }
  age_holds(display, dt);
  display.reduction = std::max(display.reduction * d, 0.0F);
  // RMS goes dark at once while peaks fall. For the master the function stops after this, leaving
  // its sends and console reduction untouched.
  display.rms = {};
  if (master) return;
  feed_send_meters(display, {}, 0, dt);
  display.console_reduction = {};
}

void age_clip(MeterDisplay& display, float dt) noexcept {
  if (!display.clip) return;
  display.clip_age += dt;
  if (display.clip_age >= kClipSeconds) put_out(display);
}

void put_out(MeterDisplay& display) noexcept {
  display.clip = false;
  display.clip_age = 0.0F;
}

bool MeterBoard::snapshot_due(double now, bool mixer_shown) const noexcept {
  if (!last_snapshot_at) return true;
  // Sixty snapshots a second while the mixer is shown, otherwise twenty.
  return now - *last_snapshot_at >= (mixer_shown ? 1.0 / 60.0 : 0.05);
}

void MeterBoard::frame(const std::map<davud_model::TrackId, davud_mix::meter::StripMeter>* strips,
                       const davud_mix::meter::StripMeter* master_strip, float dt, bool at_rest,
                       const std::function<void(davud_model::TrackId, std::int64_t)>& failed) {
  dt = clamp_step(dt);
  if (strips) {
    for (const auto& [track, strip] : *strips) {
      // A track seen for the first time gets its display here. feed_strip runs before the callback
      // is tested, so the failure count is marked as seen even when nobody listens.
      if (feed_strip(tracks[track], strip, dt) && failed) failed(track, strip.last_failed);
    }
  }
  if (master_strip) feed_master(master, *master_strip, dt);
  if (at_rest) {
    for (auto& [track, display] : tracks) stand_still(display, dt, false);
    stand_still(master, dt, true);
  }
  for (auto& [track, display] : tracks) age_clip(display, dt);
  age_clip(master, dt);
}

const MeterDisplay& MeterBoard::of(davud_model::TrackId track, bool is_master) const noexcept {
  // An unknown track gets this shared silent display, so asking for it neither fails nor adds an
  // entry.
  static const MeterDisplay silent{};
  if (is_master) return master;
  const auto found = tracks.find(track);
  return found != tracks.end() ? found->second : silent;
}

void MeterBoard::clear_clips() noexcept {
  for (auto& [track, display] : tracks) put_out(display);
  put_out(master);
}

bool MeterBoard::falling() const noexcept {
  const auto lively = [](const MeterDisplay& d) { return d.peak[0] > kRestLevel || d.clip; };
  if (lively(master)) return true;
  return std::any_of(tracks.begin(), tracks.end(), [&](const auto& entry) { return lively(entry.second); });
}

}  // namespace davud_ui::meters
