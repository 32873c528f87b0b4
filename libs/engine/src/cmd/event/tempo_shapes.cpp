// Tempo ramps, tempo stretch and the song start.

#include "davud/engine/cmd/event/tempo_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/tempo.h"
#include "davud/engine/cmd/event/tick_clips.h"
#include "davud/engine/cmd/event/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event {

namespace {

using Json = nlohmann::ordered_json;

// Returns a reference where `tempo_member` copies, because `tempo_curve` passes the address on to
// `note_ticks`. The static null gives a missing key an address that stays valid; a found member
// lives as long as `params`.
const Json& member_of(const Json& params, std::string_view key) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  const auto found = params.find(key);
  return found == params.end() ? kNull : *found;
}

// `along` runs from 0 at the start of the range towards 1 at its end, and `span` is negative for a
// slowdown. From 100 with a span of 40, halfway gives 120 for Linear and SCurve, and 110 for
// Parabolic with exponent 2.
double ramp(TempoShape shape, double from, double span, double along, double exponent) {
  switch (shape) {
    case TempoShape::Linear:
      return from + span * along;
    case TempoShape::Parabolic:
      return from + span * std::pow(along, exponent);
    case TempoShape::SCurve:
      return from + span * (0.5 - 0.5 * std::cos(std::numbers::pi * along));
  }
  return from;
}

bool has_clips(davud_model::track::TrackKind kind) {
  using davud_model::track::TrackKind;
  return kind == TrackKind::Audio || kind == TrackKind::Midi || kind == TrackKind::Instrument ||
         kind == TrackKind::Video;
}

}  // namespace

// Writes the ramp as a staircase of constant tempos. From 100 to 140 over 1920 ticks with a step
// of 480, it writes 100, 110, 120 and 130 at 0, 480, 960 and 1440. The end tempo is approached but
// not written: from the end tick on, the tempo that held there before goes on.
CommandResult tempo_curve(Engine& engine, const nlohmann::ordered_json& params, TempoShape shape,
                          std::string_view id) {
  const auto range = event_more::selection_ticks(engine, params, id);
  if (!range) return std::unexpected(range.error());
  const std::int64_t s = range->start_tick;
  const std::int64_t e = range->end_tick;
  // A step of 0 would divide by zero in the check below and keep the loop from advancing, so it is
  // at least 1.
  const std::int64_t step = std::max<std::int64_t>(event_more::note_ticks(&member_of(params, "resolution"), 480), 1);
  // Checked before any list is built or the session is changed. The loop makes at most one step
  // more than this quotient, as a remainder adds a last, shorter step.
  if (davud_time::sat_sub(e, s) / step > kMaxTempoSteps) {
    return std::unexpected(bad(id, "too many tempo events: use a coarser resolution"));
  }
  auto& session = engine.session_mut();
  const auto before = session.tempo;
  auto& map = session.tempo;
  // Without `start_bpm` the ramp begins at the tempo already in force at the start tick, so there
  // is no jump there.
  const double start_bpm = std::isfinite(real_number(member_of(params, "start_bpm")))
                               ? real_number(member_of(params, "start_bpm"))
                               : tempo_in_force(map, s);
  const double end_bpm = real_number(member_of(params, "end_bpm"));
  if (!std::isfinite(end_bpm)) return std::unexpected(bad(id, "`end_bpm` required"));
  double curvature = real_number(member_of(params, "curvature"));
  if (std::isnan(curvature)) curvature = 0.5;
  // Maps curvature to a power of two: -1 gives 0.25, 0 gives 1 (a straight line), the default 0.5
  // gives 2 and 1 gives 4. Above 1 the tempo changes slowly at first, below 1 quickly. Parabolic
  // alone uses it.
  const double exponent = std::exp2(2.0 * std::clamp(curvature, -1.0, 1.0));

  // Has to come before the steps are written, since the last of them would otherwise be the tempo
  // found at the end tick.
  const EndKeeping keep = EndKeeping::note(map, e);
  std::vector<std::int64_t> inner;
  for (const auto& event : map.tempos) {
    if (s < event.tick && event.tick < e) inner.push_back(event.tick);
  }
  // Old events need not fall on the grid of the new steps, so `set_tempos` would not replace them,
  // and they would interrupt the ramp.
  remove_tempos_at(map, inner);
  const auto span = static_cast<double>(e - s);
  std::vector<std::pair<std::int64_t, double>> steps;
  // The body runs just when the start lies before the end, so `span` is above 0 wherever it
  // divides.
  for (std::int64_t offset = 0; s + offset < e; offset += step) {
    steps.emplace_back(s + offset, ramp(shape, start_bpm, end_bpm - start_bpm, static_cast<double>(offset) / span, exponent));
  }
  const auto events = static_cast<std::int64_t>(steps.size());
  if (auto written = set_tempos(map, std::move(steps)); !written) return std::unexpected(tempo_error(id, written.error()));
  if (auto kept = keep.restore(map); !kept) return std::unexpected(tempo_error(id, kept.error()));
  keep_clips_on_ticks(session, before);
  return Json{{"end_tick", e}, {"events", events}, {"start_tick", s}};
}

CommandResult tempo_linear(Engine& engine, const nlohmann::ordered_json& params) {
  return tempo_curve(engine, params, TempoShape::Linear, "event.tempo_linear");
}
CommandResult tempo_parabolic(Engine& engine, const nlohmann::ordered_json& params) {
  return tempo_curve(engine, params, TempoShape::Parabolic, "event.tempo_parabolic");
}
CommandResult tempo_s_curve(Engine& engine, const nlohmann::ordered_json& params) {
  return tempo_curve(engine, params, TempoShape::SCurve, "event.tempo_s_curve");
}

// Changes how long the range lasts by dividing its tempos, while its ticks stay where they are.
// Stretching 96000 samples to 192000 gives a factor of 2, and 120 BPM becomes 60.
CommandResult tempo_stretch(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.tempo_stretch";
  // "length" is the new length here, not the length of the range.
  Json without_length = params;
  if (without_length.is_object()) without_length.erase("length");
  const auto range = event_more::selection_ticks(engine, without_length, kId);
  if (!range) return std::unexpected(range.error());
  const auto new_length = position_param(engine, kId, params, "length");
  if (!new_length) return std::unexpected(new_length.error());
  double factor = 0.0;
  // A `length` of at least 1 wins over `factor`; a missing, zero or negative one falls back to it.
  if (*new_length && **new_length >= 1) {
    factor = static_cast<double>(**new_length) / static_cast<double>(davud_time::sat_sub(range->end, range->start));
  } else {
    factor = real_number(member_of(params, "factor"));
  }
  // Written as a negated test so that NaN, the result of a missing `factor`, is refused as well.
  // So is the infinity that comes from dividing by a range of no length.
  if (!(std::isfinite(factor) && factor >= 0.05 && factor <= 20.0)) {
    return std::unexpected(bad(kId, "give `factor` (0.05..20) or a new `length`"));
  }
  auto& session = engine.session_mut();
  const auto before = session.tempo;
  auto& map = session.tempo;
  const EndKeeping keep = EndKeeping::note(map, range->end_tick);
  std::vector<std::pair<std::int64_t, double>> rescaled;
  for (const auto& event : map.tempos) {
    if (range->start_tick < event.tick && event.tick < range->end_tick) rescaled.emplace_back(event.tick, event.bpm);
  }
  // The start gets an event of its own even if it had none, so the tempo before the range is not
  // rescaled. Its place at the end of the list does not matter, since `set_tempos` sorts.
  rescaled.emplace_back(range->start_tick, tempo_in_force(map, range->start_tick));
  const std::size_t events = rescaled.size();
  for (auto& change : rescaled) change.second /= factor;
  if (auto written = set_tempos(map, std::move(rescaled)); !written) {
    return std::unexpected(tempo_error(kId, written.error()));
  }
  if (auto kept = keep.restore(map); !kept) return std::unexpected(tempo_error(kId, kept.error()));
  keep_clips_on_ticks(session, before);
  return Json{{"events", events}, {"factor", factor}};
}

CommandResult move_song_start(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.move_song_start";
  const auto to = position_param(engine, kId, params, "to");
  if (!to) return std::unexpected(to.error());
  if (!*to) return std::unexpected(bad(kId, "`to` required"));
  const std::int64_t new_start = std::max<std::int64_t>(**to, 0);

  auto& session = engine.session_mut();
  std::int64_t old_start = 0;
  if (const auto found = session.edit.values.find("song.start");
      found != session.edit.values.end() && std::isfinite(found->second)) {
    old_start = davud_time::trunc_to_i64(std::max(found->second, 0.0));
  }
  // Returns before the map is rebuilt or a clip is touched.
  if (new_start == old_start) return Json{{"moved", 0}, {"song_start", new_start}};

  const std::int64_t diff = davud_time::sat_sub(new_start, old_start);
  const auto& old_map = session.tempo;
  // The shift is measured at the opening tempo, with 960 ticks to the beat. Moving by 48000
  // samples at 120 BPM and 48000 Hz is one second, or two beats: 48000 * 120 * 960 / (48000 * 60)
  // = 1920 ticks.
  const double first_bpm = tempo_in_force(old_map, 0);
  const std::int64_t tick_shift = davud_time::round_to_i64(static_cast<double>(diff) * first_bpm * 960.0 /
                                                           (static_cast<double>(session.sample_rate.hz) * 60.0));
  const auto first_meter = old_map.meter_at_tick(0);
  // The new map is built on the side, so an error part way leaves the session's own map in place.
  // `create` supplies the opening tempo and meter, which is why both loops skip events before tick
  // 1.
  auto map = davud_time::tempo::TempoMap::create(first_bpm, first_meter.numerator, first_meter.denominator);
  if (!map) return std::unexpected(tempo_error(kId, map.error()));
  for (const auto& event : old_map.tempos) {
    if (event.tick < 1) continue;
    // Held at 1 so that an event moved back too far cannot take the place of the opening tempo.
    // With a shift of -1920, an event at 960 goes to 1 and one at 3840 goes to 1920.
    const std::int64_t tick = std::max<std::int64_t>(davud_time::sat_add(event.tick, tick_shift), 1);
    if (auto written = map->set_tempo(tick, event.bpm); !written) return std::unexpected(tempo_error(kId, written.error()));
  }
  for (const auto& event : old_map.meters) {
    if (event.tick < 1) continue;
    const std::int64_t tick = std::max<std::int64_t>(davud_time::sat_add(event.tick, tick_shift), 1);
    if (auto set = map->set_meter(tick, event.numerator, event.denominator); !set) {
      return std::unexpected(tempo_error(kId, set.error()));
    }
  }
  // `old_map` refers to this same object, so the old events cannot be read through it from here
  // on.
  session.tempo = std::move(*map);

  std::size_t moved = 0;
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    const auto& track = session.tracks[t];
    // Tested through the const view, so `mut` is called just for tracks whose clips are to move.
    // The bounds test also protects the index into `clipsets` below.
    if (!track.ticks_timebase || !has_clips(track.kind) || track.active_clipset >= track.clipsets.size()) continue;
    const auto active = static_cast<std::size_t>(track.active_clipset);
    auto& clipset = session.tracks.mut(t).clipsets[active];
    for (std::size_t c = 0; c < clipset.clips.size(); ++c) {
      auto& clip = clipset.clips.mut(c);
      // Clips move by the sample difference itself, not by way of ticks, and keep their length.
      // One that would start before 0 is held at 0 and still counts as moved.
      clip.start = std::max<std::int64_t>(davud_time::sat_add(clip.start, diff), 0);
      ++moved;
    }
    // Clips held at 0 can end up with equal starts, so the clipset is sorted again after the
    // moves.
    clipset.sort();
  }
  session.edit.values["song.start"] = static_cast<double>(new_start);
  return Json{{"moved", moved}, {"song_start", new_start}};
}

}  // namespace davud_engine::cmd::event
