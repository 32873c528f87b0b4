#include "davud/mix/fader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <optional>

#include "davud/mix/automation.h"
#include "davud/mix/block_kernels.h"
#include "davud/mix/routing.h"
#include "davud/mix/strip.h"
#include "davud/mix/strip_process.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_mix::strip {

namespace {

using davud_model::automation::AutoParam;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationMode;
using davud_model::automation::LaneStretch;
using davud_model::track::Track;

struct Levels {
  float start = 0.0F;
  float end = 0.0F;
};

// A lane's value at pos, through the stretch of it the last lookup fell in
// (found again once pos leaves it).
float value_in_stretch(const AutomationLane& lane, LaneStretch& stretch, std::int64_t pos, float fallback) noexcept {
  if (!stretch.holds(pos)) stretch = lane.stretch_at(pos, fallback);
  return stretch.value_at(pos);
}

// A lane's values at both block ends.
Levels lane_levels(const AutomationLane& lane, LaneStretch& stretch, std::int64_t start, std::int64_t end,
                   float fallback) noexcept {
  const float first = value_in_stretch(lane, stretch, start, fallback);
  return {first, value_in_stretch(lane, stretch, end, fallback)};
}

// A track's own volume at both block ends: its Volume lane (found playing),
// read through `stretch`, else the fader.
Levels own_volume(const Track& track, const AutomationLane* lane, LaneStretch& stretch, std::int64_t start,
                  std::int64_t end) noexcept {
  const float fader = track.mixer.volume_db;
  if (lane != nullptr) return lane_levels(*lane, stretch, start, end, fader);
  return {fader, fader};
}

bool has_pre_fader_send(const Track& track) {
  return std::any_of(track.mixer.sends.begin(), track.mixer.sends.end(),
                     [](const auto& send) { return send && send->pre_fader; });
}

void copy_pre_fader(Strip& strip, std::size_t frames) {
  const std::size_t channels = strip.buffers.size();
  if (strip.pre_fader.size() != channels) strip.pre_fader.resize(channels);
  for (std::size_t k = 0; k < channels; ++k) {
    const auto& from = strip.buffers[k];
    auto& to = strip.pre_fader[k];
    if (from.size() < frames) {
      to.clear();
      continue;
    }
    // Same length every block once sized, so this reuses the buffer.
    to.assign(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(frames));
  }
}

void ramp(Strip& strip, std::size_t frames, float start, float end, const double* positions) {
  if (start == end) {
    // start + 0 * t is start exactly: the steady fader is one multiply a sample.
    if (start == 1.0F) return;
    for (auto& channel : strip.buffers) kernels::scale(channel.data(), start, std::min(frames, channel.size()));
    return;
  }
  auto& buffers = strip.buffers;
  if (frames > 1 && buffers.size() == 2 && buffers[0].size() >= frames && buffers[1].size() >= frames &&
      frames <= static_cast<std::size_t>(INT32_MAX)) {
    // A stereo strip: each gain of the move is worked out once for both sides.
    if (positions != nullptr) {
      kernels::scale_along_pair(buffers[0].data(), buffers[1].data(), start, end - start, positions, frames);
    } else {
      kernels::scale_ramped_pair(buffers[0].data(), buffers[1].data(), start, end - start,
                                 static_cast<double>(frames - 1), static_cast<std::int32_t>(frames));
    }
    return;
  }
  for (auto& channel : buffers) {
    const std::size_t n = std::min(frames, channel.size());
    if (frames == 1) {
      if (n == 1) channel[0] *= start;
      continue;
    }
    if (positions != nullptr) {
      // The same positions, divided once for the whole block.
      kernels::scale_along(channel.data(), start, end - start, positions, n);
      continue;
    }
    const double span = static_cast<double>(frames - 1);
    if (n <= static_cast<std::size_t>(INT32_MAX)) {
      // A 32-bit position converts to the same double, in vector lanes.
      kernels::scale_ramped(channel.data(), start, end - start, span, static_cast<std::int32_t>(n));
      continue;
    }
    for (std::size_t j = 0; j < n; ++j) {
      channel[j] *= static_cast<float>(start + (end - start) * (static_cast<double>(j) / span));
    }
  }
}

void silence_range(std::vector<std::vector<float>>& buffers, std::size_t from, std::size_t to) {
  for (auto& channel : buffers) {
    const std::size_t end = std::min(to, channel.size());
    if (from < end) std::fill_n(channel.begin() + static_cast<std::ptrdiff_t>(from), end - from, 0.0F);
  }
}

// The first position after `at` where a stepping lane's value can change, or
// nothing: its value before and at its first point is the first point's,
// after that each point's own up to the next point.
std::optional<std::int64_t> next_step(const AutomationLane& lane, std::int64_t at) {
  const auto& points = lane.points;
  if (points.size() < 2) return std::nullopt;
  if (at <= points.front().at) {
    if (points.front().at == INT64_MAX) return std::nullopt;
    return points.front().at + 1;
  }
  const auto after = std::upper_bound(points.begin(), points.end(), at,
                                      [](std::int64_t p, const auto& point) { return p < point.at; });
  if (after == points.end()) return std::nullopt;
  return after->at;
}

// Silences the samples where the mute lane is on. A mute lane steps, so it
// is looked up once for each of its steps the block meets, not per sample.
void silence_muted(const AutomationLane& mute, Strip& strip, std::int64_t position, std::size_t frames) {
  davud_model::automation::LaneCursor cursor;
  std::size_t j = 0;
  while (j < frames) {
    const auto at = davud_time::sat_add(position, static_cast<std::int64_t>(j));
    const bool on = mute.value_at(at, 0.0F, cursor) >= 0.5F;
    std::size_t end = j + 1;
    if (mute.is_mute_like()) {
      const std::optional<std::int64_t> change = next_step(mute, at);
      const auto distance = change ? static_cast<std::uint64_t>(davud_time::sat_sub(*change, at)) : UINT64_MAX;
      end = j + static_cast<std::size_t>(std::min<std::uint64_t>(distance, frames - j));
    }
    if (on) {
      silence_range(strip.buffers, j, end);
      silence_range(strip.pre_fader, j, end);
    }
    j = end;
  }
}

}  // namespace

float db_to_gain(float db) noexcept {
  if (std::isnan(db) || db <= -144.0F) return 0.0F;
  // 10^0 is 1 exactly; unity is the usual trim and send level.
  if (db == 0.0F) return 1.0F;
  return std::pow(10.0F, std::min(db, 200.0F) / 20.0F);
}

namespace {

// The fader stage through the track's lanes as found for this block.
void run_fader(const davud_model::session::Session& session, const Track& track, Strip& strip, std::int64_t position,
               std::size_t frames, const routing::SoloState* solo, const double* positions,
               automation::StripLanes& fader) {
  const auto& mixer = track.mixer;
  const std::int64_t start = position;
  const std::int64_t end =
      frames == 0 ? position : davud_time::sat_add(position, static_cast<std::int64_t>(frames) - 1);

  strip.muted = mixer.mute || (solo != nullptr && solo->active && !mixer.solo && !mixer.solo_safe &&
                               !routing::receives_solo(session, track, *solo));

  const bool pre_fader_send =
      strip.finds.holds(track, position) ? strip.finds.pre_fader_sends : has_pre_fader_send(track);
  if (pre_fader_send) copy_pre_fader(strip, frames);

  Levels level = own_volume(track, fader.volume, fader.volume_stretch, start, end);
  if (const AutomationLane* trim = fader.trim) {
    const Levels trimmed = lane_levels(*trim, fader.trim_stretch, start, end, 0.0F);
    level.start += trimmed.start;
    level.end += trimmed.end;
  }
  if (mixer.vca) {
    const Track* vca = session.track(davud_model::TrackId{*mixer.vca});
    if (vca != nullptr && vca->kind == davud_model::track::TrackKind::Vca) {
      // (Looked up afresh: the strip keeps the stretches of its own lanes.)
      LaneStretch stretch;
      const Levels master = own_volume(*vca, automation::strip_lanes(*vca).volume, stretch, start, end);
      level.start += master.start;
      level.end += master.end;
      if (vca->mixer.mute) strip.muted = true;
    }
  }

  const auto gain_of = [&strip](float db) {
    if (std::bit_cast<std::uint32_t>(db) != std::bit_cast<std::uint32_t>(strip.fader_db)) {
      strip.fader_db = db;
      strip.fader_gain = db_to_gain(db);
    }
    return strip.fader_gain;
  };
  const float start_gain = strip.muted ? 0.0F : gain_of(std::min(level.start, kMaxFaderDb));
  const float end_gain = strip.muted ? 0.0F : gain_of(std::min(level.end, kMaxFaderDb));
  strip.fader_read = {};
  if (fader_reads_block(strip, frames, positions)) {
    // One pass scales the pair, checks what it was given and reads what it
    // leaves; a steady gain takes no positions (start + 0 * t is start).
    auto& buffers = strip.buffers;
    const kernels::ScaledPairRead read =
        start_gain == end_gain
            ? kernels::scale_pair_read(buffers[0].data(), buffers[1].data(), start_gain, frames, kFailureMagnitude,
                                       strip.wants_levels)
            : kernels::scale_along_pair_read(buffers[0].data(), buffers[1].data(), start_gain, end_gain - start_gain,
                                             positions, frames, kFailureMagnitude, strip.wants_levels);
    strip.fader_read = {true, read.input_below, true, read.output[0].below && read.output[1].below};
    if (strip.wants_levels) strip.levels.take_pair(read.output, frames);
  } else if (frames > 0) {
    ramp(strip, frames, start_gain, end_gain, positions);
  }

  if (fader.mute != nullptr) {
    silence_muted(*fader.mute, strip, position, frames);
    // The pass read the block before the mute lane changed it.
    strip.fader_read.output_known = false;
    strip.levels.fresh = false;
  }
}

}  // namespace

void apply_fader(const davud_model::session::Session& session, const Track& track, Strip& strip,
                 std::int64_t position, std::size_t frames, const routing::SoloState* solo,
                 const double* positions, automation::StripLanes* lanes) {
  // A strip's block gives its lanes; they are found here only when none were
  // given (an optional of them would be cleared on every call).
  if (lanes != nullptr) {
    run_fader(session, track, strip, position, frames, solo, positions, *lanes);
    return;
  }
  automation::StripLanes found = automation::strip_lanes(track);
  run_fader(session, track, strip, position, frames, solo, positions, found);
}

}  // namespace davud_mix::strip
