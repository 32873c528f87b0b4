#pragma once
// The meters the UI draws: the raw block readings of the audio side folded,
// frame by frame, into falling peaks, held peaks, clip lamps, RMS and
// gain-reduction readings. Everything here is plain arithmetic on the UI
// thread; only a new track's display allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "davud/mix/meter.h"
#include "davud/model/ids.h"

namespace davud_ui {

// One meter as shown; levels are linear amplitude unless said otherwise.
struct MeterDisplay {
  std::array<float, 2> peak{};               // falling peak, left and right
  std::array<float, 2> hold{};               // held peak
  float hold_age = 0.0F;                     // seconds since a hold was last raised
  float clip_age = 0.0F;                     // seconds since the clip lamp was last lit
  float reduction = 0.0F;                    // dB, from the strip's processors
  std::array<float, 2> rms{};                // RMS since the previous snapshot, times sqrt 2
  std::array<float, 2> console_reduction{};  // the console channel's two readings (positive dB)
  std::uint32_t failures_seen = 0;           // the strip's plug-in failure count last seen
  std::array<float, 10> sends{};             // send levels a to j
  bool clip = false;                         // the clip lamp

  friend bool operator==(const MeterDisplay&, const MeterDisplay&) = default;
};

}  // namespace davud_ui

namespace davud_ui::meters {

inline constexpr float kHoldSeconds = 2.0F;
inline constexpr float kClipSeconds = 3.0F;
inline constexpr float kFloor = 0.00001F;
inline constexpr float kMaxStep = 0.25F;
// The drawing pass keeps asking for frames while a left peak is above this.
inline constexpr float kRestLevel = 0.0001F;

// The frame step clamped to 0 .. 0.25 s (not a number counts as 0).
float clamp_step(float dt) noexcept;
// The fall of the peaks over a step: 26 dB per second.
float fall(float dt) noexcept;
// The release of the console readings: e^(-9 dt).
float release(float dt) noexcept;

// Folds one peak pair and one gain-reduction reading into a display.
void feed_meter(MeterDisplay& display, std::array<float, 2> peaks, float reduction, float dt) noexcept;
// Folds send levels into the ten send meters: slot i reads levels[i] when i
// is below `count` and the value is finite, else 0.
void feed_send_meters(MeterDisplay& display, std::span<const float> levels, std::size_t count, float dt) noexcept;
// A track's strip reading, all of it. Answers true when the strip's plug-in
// failure count changed since the display last saw it.
bool feed_strip(MeterDisplay& display, const davud_mix::meter::StripMeter& strip, float dt) noexcept;
// The master's reading: peaks, holds, clip, RMS; its reduction only falls.
void feed_master(MeterDisplay& display, const davud_mix::meter::StripMeter& strip, float dt) noexcept;
// A display falling as if fed silence (the transport stands still).
void stand_still(MeterDisplay& display, float dt, bool master) noexcept;
// Ages a lit clip lamp; it goes out 3 s after its last full-scale reading.
void age_clip(MeterDisplay& display, float dt) noexcept;
// Puts the clip lamp out.
void put_out(MeterDisplay& display) noexcept;

// The meters of the program: one display per track and the master's.
struct MeterBoard {
  std::map<davud_model::TrackId, MeterDisplay> tracks;
  MeterDisplay master;
  // Frame-clock seconds of the last snapshot taken.
  std::optional<double> last_snapshot_at;

  // Whether a new snapshot is due at `now`: every 1/60 s while the mixer is
  // the main window, every 0.05 s otherwise.
  bool snapshot_due(double now, bool mixer_shown) const noexcept;

  // One frame: the strips (when a snapshot exists), then standing still
  // when `at_rest`, then the clip lamps. `failed` is called for every track
  // whose plug-in failure count changed, with the strip's failed slot.
  void frame(const std::map<davud_model::TrackId, davud_mix::meter::StripMeter>* strips,
             const davud_mix::meter::StripMeter* master_strip, float dt, bool at_rest,
             const std::function<void(davud_model::TrackId, std::int64_t)>& failed);
  // The display of a track (the master's own for the master); a track
  // without one reads as all zero.
  const MeterDisplay& of(davud_model::TrackId track, bool master) const noexcept;
  // "Reset Peak Lights": every lamp out, the master's included.
  void clear_clips() noexcept;
  // Another frame is wanted while any left peak is above the rest level or a lamp is lit.
  bool falling() const noexcept;
};

}  // namespace davud_ui::meters
