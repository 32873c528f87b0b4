// Beat analysis and bar identification.

#include "davud/engine/cmd/event/beats.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/tempo.h"
#include "davud/engine/cmd/event/tick_clips.h"
#include "davud/engine/cmd/event/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/split.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/strip.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event {

namespace {

using Json = nlohmann::ordered_json;

// Turns detected transients into a beat list and a tempo, or derives a tempo from a range whose
// musical length the caller states. For detection, the onsets of the listed tracks are pooled,
// thinned to one list, and the spacing of that list gives the bpm; splitting at the beats and
// writing the tempo are optional. Both commands check their parameters before they ask for the
// mutable session. Both also copy the tempo map before changing it, because keep_clips_on_ticks
// needs the old map to re-place the clips.
constexpr double kMaxSeconds = 1200.0;  // twenty minutes per analysis
constexpr double kMinBeatGap = 0.03;    // seconds

bool analysed(davud_model::track::TrackKind kind) {
  return kind == davud_model::track::TrackKind::Audio || kind == davud_model::track::TrackKind::Video;
}

// A finite number under the key made at least 0, else the default.
double count_or(const Json& params, std::string_view key, double fallback) {
  // NaN marks a missing value, so an explicit 0 stays distinct from no value: `bars` of 0 gives 0,
  // while no `bars` gives the default of 1. A negative count becomes 0.
  const double value = f64_or(params, key, std::numeric_limits<double>::quiet_NaN());
  return std::isnan(value) ? fallback : std::max(value, 0.0);
}

}  // namespace

// Sorting comes first because the caller appends one track's onsets after another's. Each onset is
// then measured against the last one kept, not the last one seen: at 48000 Hz the gap is 1440
// samples, so 0, 1000, 2000 gives 0 and 2000.
std::vector<std::int64_t> thin_to_beats(std::vector<std::int64_t> onsets, std::uint32_t rate) {
  std::sort(onsets.begin(), onsets.end());
  const std::int64_t gap = davud_time::round_to_i64(kMinBeatGap * rate);
  std::vector<std::int64_t> beats;
  for (const std::int64_t onset : onsets) {
    if (beats.empty() || davud_time::sat_sub(onset, beats.back()) >= gap) beats.push_back(onset);
  }
  return beats;
}

// Works from the median interval, so a few missed or extra beats hardly shift the result. Fewer
// than two distinct beats leave no interval and give no tempo.
std::optional<double> estimate_bpm(std::span<const std::int64_t> beats, std::uint32_t rate) {
  std::vector<double> intervals;
  for (std::size_t i = 1; i < beats.size(); ++i) {
    const std::int64_t interval = davud_time::sat_sub(beats[i], beats[i - 1]);
    if (interval > 0) intervals.push_back(static_cast<double>(interval));
  }
  if (intervals.empty()) return std::nullopt;
  std::sort(intervals.begin(), intervals.end());
  // With an even count this takes the upper of the two middle values. Intervals of 24000, 24000
  // and 48000 at 48000 Hz pick 24000, which is 120 bpm.
  double bpm = 60.0 * rate / intervals[intervals.size() / 2];
  int folds = 0;
  // Brings the tempo into 70 up to 180 by octaves: 50 becomes 100 and 200 becomes 100. The window
  // is wider than one octave, so neither loop can push the value out at the other side. The fold
  // limits end the loops even for a bpm of 0, which doubling never raises.
  for (; bpm < 70.0 && folds < 16; ++folds) bpm *= 2.0;
  for (; bpm >= 180.0 && folds < 32; ++folds) bpm /= 2.0;
  return std::round(bpm * 100.0) / 100.0;
}

CommandResult beat_analysis(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.beat_analysis";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  if (range->start >= range->end) return std::unexpected(bad(kId, "select a range to analyse"));
  const std::uint32_t rate = engine.session().sample_rate.hz;
  // The limit is compared in samples, so it follows the session rate: 57,600,000 samples at 48000
  // Hz.
  if (davud_time::sat_sub(range->end, range->start) > davud_time::round_to_i64(rate * kMaxSeconds)) {
    return std::unexpected(bad(kId, "analyse at most 20 minutes at a time"));
  }
  const auto sensitivity = static_cast<float>(std::clamp(f64_or(params, "sensitivity", 0.5), 0.0, 1.0));

  std::vector<std::int64_t> onsets;
  const auto& before = engine.session();
  for (const auto id : *tracks) {
    const auto* track = before.track(id);
    // Unknown ids and tracks of other kinds are passed over without an error; if nothing is left,
    // the answer has no beats and a null bpm.
    if (track == nullptr || !analysed(track->kind)) continue;
    const auto found = io::strip::transients_in(before, id, range->start, range->end, sensitivity);
    onsets.insert(onsets.end(), found.begin(), found.end());
  }
  // Thinning runs on the pooled onsets, so a hit picked up on two tracks within 30 ms counts once.
  const auto beats = thin_to_beats(std::move(onsets), rate);
  const auto bpm = estimate_bpm(beats, rate);
  const bool separate = bool_or(params, "separate", false);
  // A tempo request is dropped quietly when no bpm could be estimated; the command still succeeds.
  const bool set_tempo = bool_or(params, "set_tempo", false) && bpm.has_value();

  auto& session = engine.session_mut();
  std::size_t separated = 0;
  if (separate) {
    for (const auto id : *tracks) {
      // Splits are asked for on each listed track, including those that were not analysed. They
      // precede the tempo change because the beats are sample positions measured under the old
      // tempo.
      for (const std::int64_t beat : beats) separated += davud_engine::edit::separate_at(session, id, beat);
    }
  }
  if (set_tempo) {
    const auto before = session.tempo;
    if (auto written = session.tempo.set_tempo(tick_at(session, range->start), *bpm); !written) {
      return std::unexpected(tempo_error(kId, written.error()));
    }
    keep_clips_on_ticks(session, before);
  }
  Json listed = Json::array();
  // The listing is capped, but `count` below still reports the full number of beats.
  for (std::size_t i = 0; i < std::min(beats.size(), kMaxListedBeats); ++i) listed.push_back(beats[i]);
  return Json{{"beats", std::move(listed)},
              {"bpm", bpm ? Json(*bpm) : Json(nullptr)},
              {"count", beats.size()},
              {"separated", separated}};
}

CommandResult identify_beat(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.identify_beat";
  const auto range = event_more::selection_ticks(engine, params, kId);
  if (!range) return std::unexpected(range.error());
  // The meter at the start of the range is applied to the whole length, even if it changes further
  // on.
  const auto meter = engine.session().tempo.meter_at_tick(range->start_tick);
  const double bars = count_or(params, "bars", 1.0);
  const double beats = count_or(params, "beats", 0.0);
  const double total = std::max<double>(meter.numerator, 1.0) * bars + beats;
  // Written as a negated comparison so that a NaN total is refused as well as zero.
  if (!(total > 0.0)) return std::unexpected(bad(kId, "`bars`/`beats` must describe a positive length"));
  const double seconds =
      static_cast<double>(davud_time::sat_sub(range->end, range->start)) / engine.session().sample_rate.hz;
  // Meter beats are converted to quarter notes first. One bar of 6/8 is 6 * 4 / 8 = 3 quarters, so
  // over 1.5 seconds it gives 120 bpm; two bars of 4/4 over 4 seconds also give 120.
  const double bpm = 60.0 * (total * 4.0 / std::max<double>(meter.denominator, 1.0)) / seconds;
  auto& session = engine.session_mut();
  const auto before = session.tempo;
  if (auto written = session.tempo.set_tempo(range->start_tick, bpm); !written) {
    return std::unexpected(tempo_error(kId, written.error()));
  }
  keep_clips_on_ticks(session, before);
  return Json{{"bpm", bpm}, {"tick", range->start_tick}};
}

}  // namespace davud_engine::cmd::event
