/*
 * Works out which values a track's mixer controls have at a sample position: the stored value, or
 * what a lane of the track's automation says there. Lookups come in two forms: some search the
 * track's lanes on each call, while others take lanes that `strip_lanes` gathered in one pass.
 * Both let the first lane for a parameter decide, and hand the stored value to the lane as its
 * fallback. `pan_segment` tells a caller how far one pan reading holds, so that a block can be
 * rendered in pieces. `transport_at` is separate: it turns a position into tempo, meter and bar
 * data through the session's tempo map.
 */
#include "davud/mix/automation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_mix::automation {

namespace {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using Kind = AutoParam::Kind;

std::uint8_t index_byte(std::size_t index) noexcept { return index < 256 ? static_cast<std::uint8_t>(index) : 0; }

// The lane that plays this parameter, or null when the stored value plays.
// The lane's own enabled switch is not consulted here.
const AutomationLane* playing_lane(const Track& track, Kind kind, std::size_t index) noexcept {
  if (track.mixer.automation_mode == AutomationMode::Off) return nullptr;
  const std::uint8_t i = index_byte(index);
  for (const AutomationLane& lane : track.automation) {
    if (lane.param.kind == kind && lane.param.index == i && lane.param.param.empty()) {
      // A matching lane without points ends the search, so a later duplicate that has points does
      // not play.
      return lane.points.empty() ? nullptr : &lane;
    }
  }
  return nullptr;
}

const AutomationLane* volume_lane(const Track& track) noexcept {
  if (track.mixer.automation_mode == AutomationMode::Off) return nullptr;
  for (const AutomationLane& lane : track.automation) {
    if (lane.param == AutoParam{Kind::Volume, 0, {}}) return lane.points.empty() ? nullptr : &lane;
  }
  return nullptr;
}

// Broader than `playing_lane`: a pan lane with points counts whatever its index or parameter
// string. An extra hit only makes `pan_segment` cut at the grid; it changes no pan value.
bool any_pan_lane(const Track& track) noexcept {
  if (track.mixer.automation_mode == AutomationMode::Off) return false;
  return std::ranges::any_of(track.automation, [](const AutomationLane& lane) {
    return lane.param.kind == Kind::Pan && !lane.points.empty();
  });
}

std::int64_t floor_to_grid(std::int64_t p) noexcept {
  const std::int64_t q = p / kPanGrid;
  // Division truncates toward zero, so a negative remainder has to step one cell down. Position -1
  // gives q = 0 and r = -1, hence -kPanGrid; without the step it would land on 0, after the
  // position.
  const std::int64_t r = p % kPanGrid;
  return (r < 0 ? q - 1 : q) * kPanGrid;
}

}  // namespace

float volume_db_at(const Track& track, std::int64_t position) noexcept {
  const float stored = track.mixer.volume_db;
  const AutomationLane* lane = volume_lane(track);
  return lane != nullptr ? lane->value_at(position, stored) : stored;
}

float pan_at(const Track& track, std::size_t channel, std::int64_t position) noexcept {
  const auto& pans = track.mixer.pan;
  // A channel without a stored pan gets 0 if it is the first, and 1 otherwise.
  const float stored = channel < pans.size() ? pans[channel] : (channel == 0 ? 0.0F : 1.0F);
  const AutomationLane* lane = playing_lane(track, Kind::Pan, channel);
  return lane != nullptr ? lane->value_at(position, stored) : stored;
}

std::pair<float, float> stereo_pans(const Track& track, std::int64_t position) noexcept {
  const auto& pans = track.mixer.pan;
  float a = pans.empty() ? 0.0F : pans[0];
  if (const AutomationLane* lane = playing_lane(track, Kind::Pan, 0)) a = lane->value_at(position, a);
  if (pans.size() > 1) {
    float b = pans[1];
    if (const AutomationLane* lane = playing_lane(track, Kind::Pan, 1)) b = lane->value_at(position, b);
    return {a, b};
  }
  // One stored pan places a stereo pair: e is its centre and w its half width, which shrinks so
  // that neither side passes ±1. Pan 0 gives (-1, 1), 0.5 gives (0, 1) and 1 gives (1, 1). NaN is
  // tested first because clamp would let it through.
  const float e = std::isnan(a) ? 0.0F : std::clamp(a, -1.0F, 1.0F);
  const float w = 1.0F - std::fabs(e);
  return {e - w, e + w};
}

PanSpan pan_segment(const Track& track, std::int64_t block_position, std::size_t offset, std::size_t end) noexcept {
  PanLanes lanes;
  // Only `any` is filled in, as the overload called here reads no other field.
  lanes.any = any_pan_lane(track);
  return pan_segment(lanes, block_position, offset, end);
}

PanLanes pan_lanes(const Track& track) noexcept { return strip_lanes(track).pan; }

// The pointers in the result point into `track.automation`, so they hold only while that list is
// left unchanged.
StripLanes strip_lanes(const Track& track) noexcept {
  StripLanes out;
  const bool playing = track.mixer.automation_mode != AutomationMode::Off;
  // Of several lanes for one parameter the first decides, as `Track::lane`
  // and `playing_lane` find it. The parameters are compared field by field:
  // none is built for the comparison.
  bool volume_seen = false;
  bool mute_seen = false;
  bool trim_seen = false;
  bool first_pan_seen = false;
  bool second_pan_seen = false;
  for (const AutomationLane& lane : track.automation) {
    const AutoParam& p = lane.param;
    const bool points = !lane.points.empty();
    switch (p.kind) {
      case Kind::Volume:
      case Kind::Mute: {
        if (p.index != 0 || !p.param.empty()) break;
        const bool volume = p.kind == Kind::Volume;
        bool& seen = volume ? volume_seen : mute_seen;
        if (seen) break;
        // Set even when the lane has no points, so that an empty first lane leaves the stored
        // value in force.
        seen = true;
        (volume ? out.volume : out.mute) = playing && points ? &lane : nullptr;
        break;
      }
      case Kind::Pan: {
        if (!playing) break;
        // Counted before the tests of string and index, to agree with `any_pan_lane`.
        out.pan.any = out.pan.any || points;
        if (!p.param.empty()) break;
        if (p.index == 0 && !first_pan_seen) {
          first_pan_seen = true;
          out.pan.first = points ? &lane : nullptr;
        } else if (p.index == 1 && !second_pan_seen) {
          second_pan_seen = true;
          out.pan.second = points ? &lane : nullptr;
        }
        break;
      }
      case Kind::Plugin:
        // `playing` is not consulted here: a trim lane with points is reported in mode Off too.
        if (p.index == davud_model::automation::kTrimSlot && !trim_seen && p.param == "trim") {
          trim_seen = true;
          out.trim = points ? &lane : nullptr;
        } else if (p.index == davud_model::automation::kConsoleSlot && playing && points) {
          out.console = true;
        }
        break;
      default:
        break;
    }
  }
  return out;
}

float pan_at(const Track& track, const PanLanes& lanes, std::size_t channel, std::int64_t position) noexcept {
  // `PanLanes` holds lanes for the first two channels only; a higher channel searches the track
  // again.
  if (channel > 1) return pan_at(track, channel, position);
  const auto& pans = track.mixer.pan;
  const float stored = channel < pans.size() ? pans[channel] : (channel == 0 ? 0.0F : 1.0F);
  const AutomationLane* lane = channel == 0 ? lanes.first : lanes.second;
  return lane != nullptr ? lane->value_at(position, stored) : stored;
}

std::pair<float, float> stereo_pans(const Track& track, const PanLanes& lanes, std::int64_t position) noexcept {
  const auto& pans = track.mixer.pan;
  float a = pans.empty() ? 0.0F : pans[0];
  if (lanes.first != nullptr) a = lanes.first->value_at(position, a);
  if (pans.size() > 1) {
    float b = pans[1];
    if (lanes.second != nullptr) b = lanes.second->value_at(position, b);
    return {a, b};
  }
  const float e = std::isnan(a) ? 0.0F : std::clamp(a, -1.0F, 1.0F);
  const float w = 1.0F - std::fabs(e);
  return {e - w, e + w};
}

PanSpan pan_segment(const PanLanes& lanes, std::int64_t block_position, std::size_t offset, std::size_t end) noexcept {
  // With no pan lane the pan is constant, so a single span reaches to the end.
  if (!lanes.any) return {block_position, end};
  // The offset is capped before the cast, which could otherwise turn a huge one negative.
  const std::int64_t p = davud_time::sat_add(block_position, static_cast<std::int64_t>(
                                                                 std::min<std::size_t>(offset, INT64_MAX)));
  const std::int64_t read = floor_to_grid(p);
  const std::int64_t next = davud_time::sat_add(read, kPanGrid);
  // Normally between 1 and kPanGrid. At the largest position `next` saturates to p itself, and the
  // floor of 1 keeps the span from being empty.
  const std::int64_t distance = std::max<std::int64_t>(next - p, 1);
  // Testing `offset > end` first keeps the unsigned `end - offset` from wrapping.
  const std::size_t span_end =
      offset > end ? end : offset + std::min<std::size_t>(static_cast<std::size_t>(distance), end - offset);
  return {read, span_end};
}

float send_level(const Track& track, std::size_t slot, float stored_db, std::int64_t position) noexcept {
  const AutomationLane* lane = playing_lane(track, Kind::SendLevel, slot);
  if (lane == nullptr) return stored_db;
  // Only the automated level is limited to -144..12 dB; without a lane the stored one is returned
  // as it is.
  return std::clamp(lane->value_at(position, stored_db), -144.0F, 12.0F);
}

float send_pan(const Track& track, std::size_t slot, float stored, std::int64_t position) noexcept {
  const AutomationLane* lane = playing_lane(track, Kind::SendPan, slot);
  if (lane == nullptr) return stored;
  return std::clamp(lane->value_at(position, stored), -1.0F, 1.0F);
}

bool send_muted(const Track& track, std::size_t slot, bool stored, std::int64_t position) noexcept {
  const AutomationLane* lane = playing_lane(track, Kind::SendMute, slot);
  if (lane == nullptr) return stored;
  // The switch passes through the lane as 1 or 0, and exactly 0.5 counts as muted.
  return lane->value_at(position, stored ? 1.0F : 0.0F) >= 0.5F;
}

davud_dsp::Transport transport_at(const Session& session, std::int64_t position, bool playing,
                                  bool recording) noexcept {
  const auto& map = session.tempo;
  const std::uint32_t rate = session.sample_rate.hz;
  double t = map.samples_to_ticks_f(position, rate);
  if (!std::isfinite(t)) t = 0.0;
  std::int64_t n = 0;
  // Floor, not truncation: tick -0.5 belongs to tick -1.
  const double whole = std::floor(t);
  // Casting a double outside the 64-bit range is undefined. This literal rounds up to 2^63, so
  // `>=` catches the first value that no longer fits.
  if (whole >= 9223372036854775807.0) {
    n = std::numeric_limits<std::int64_t>::max();
  } else if (whole <= -9223372036854775808.0) {
    n = std::numeric_limits<std::int64_t>::min();
  } else {
    n = static_cast<std::int64_t>(whole);
  }
  const auto meter = map.meter_at_tick(n);
  const std::int64_t bar = map.bar_beat_at_tick(n).bar;
  davud_dsp::Transport out;
  out.tempo = map.tempo_at_tick(n);
  out.sample_position = position;
  // A rate of 0 is taken as 1 to avoid dividing by zero.
  out.seconds = static_cast<double>(position) / static_cast<double>(std::max<std::uint32_t>(rate, 1));
  // Keeps the fraction that the whole-tick lookups drop: at 960 ticks to a quarter, 1440.5 ticks
  // is just past 1.5 quarters.
  out.quarter_position = t / 960.0;
  out.bar_start = static_cast<double>(map.bar_start_tick(bar)) / 960.0;
  // One less than the map's bar number, so bar 1 becomes index 0; `bar_start_tick` above needs the
  // number as the map gave it.
  out.bar_index = davud_time::sat_sub(bar, std::int64_t{1});
  out.numerator = meter.numerator;
  out.denominator = meter.denominator;
  out.playing = playing;
  out.recording = recording;
  return out;
}

}  // namespace davud_mix::automation
