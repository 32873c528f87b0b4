// Taking the beat of a reference: the project's tempo and its clips moved
// so that the recording's bars fall on the session's.

#include <cmath>
#include <limits>

#include "davud/engine/band/listen.h"
#include "davud/engine/cmd/band/steps.h"
#include "davud/engine/cmd/event/tick_clips.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/move.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::band {

// Beat finding can be off by a factor of two, so a value within 3% of double or half the project's
// tempo is folded back. With a project at 100, 201 becomes 100.5 and 50 becomes 100; 100.1 is
// within 0.15 and becomes exactly 100.
double adopted_tempo(double project, double heard) {
  double n = heard;
  if (std::fabs(n / project * 0.5 - 1.0) < 0.03) n /= 2.0;
  if (std::fabs(n / project * 2.0 - 1.0) < 0.03) n *= 2.0;
  if (std::fabs(n - project) < 0.15) n = project;
  return std::clamp(n, 20.0, 400.0);
}

std::int64_t downbeat_shift(std::int64_t downbeat, std::int64_t bar, std::int64_t beat, std::uint32_t rate,
                            std::int64_t earliest) {
  const std::int64_t w = std::max<std::int64_t>(bar, 1);
  const auto y = static_cast<std::int64_t>(std::llround(static_cast<double>(downbeat) / static_cast<double>(w))) * w - downbeat;
  // Under 4 ms the clips stay put; at 48000 Hz that is 192 samples.
  std::int64_t z = std::llabs(y) < static_cast<std::int64_t>(rate / 250) ? 0 : y;
  if (z + earliest < 0) {
    // Beat finding works in eighths of a beat: a lead-in shorter than one is
    // no pickup, and a whole bar of silence before the song is no answer.
    const std::int64_t short_of = -(z + earliest);
    if (short_of < std::max<std::int64_t>(beat, 1) / 8) {
      // Moves the earliest clip to zero and no further: with a beat of 24000 samples, a shift of
      // -4000 and a clip at 2000 it returns -2000.
      return std::min<std::int64_t>(-std::max<std::int64_t>(earliest, 0), 0);
    }
    // Adds whole bars, rounded up, so the downbeat stays on a bar line. With the first clip at 0,
    // -4000 becomes 92000.
    z += (short_of + w - 1) / w * w;
  }
  return z;
}

// Both early returns come before session_mut and give no tempo, only a report with the reason
// under `kept`.
std::expected<std::pair<std::optional<double>, nlohmann::ordered_json>, EngineError> take_the_beat(
    Engine& engine, std::optional<davud_model::TrackId> reference, std::string_view command) {
  nlohmann::ordered_json report;
  if (engine.session().tempo.tempos.size() > 1) {
    report["kept"] = "the project has tempo changes of its own";
    return std::pair{std::optional<double>{}, report};
  }
  auto heard = band_listen::beat(engine.session(), reference);
  if (!heard) {
    report["kept"] = "no steady beat was found in the reference";
    return std::pair{std::optional<double>{}, report};
  }
  auto& session = engine.session_mut();
  const double was = session.tempo.tempos.empty() ? 120.0 : session.tempo.tempo_at_tick(0);
  const double bpm = adopted_tempo(was, heard->first);
  if (std::fabs(bpm - was) > 1e-9) {
    // Copied before set_tempo, because the clips can only be put back on their ticks by comparing
    // with the old tempo map.
    const auto before = session.tempo;
    if (auto done = session.tempo.set_tempo(0, bpm); !done) return std::unexpected(bad(command, done.error().message()));
    event::keep_clips_on_ticks(session, before);
  }
  // Bar and beat lengths are measured after the tempo change, so the shift is in samples of the
  // new tempo.
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t bar = session.tempo.tick_to_samples(session.tempo.bar_start_tick(2), rate) -
                           session.tempo.tick_to_samples(session.tempo.bar_start_tick(1), rate);
  const std::int64_t first = session.tempo.bar_start_tick(1);
  const std::int64_t beat_ticks = session.tempo.meter_at_tick(0).ticks_per_beat();
  const std::int64_t beat =
      session.tempo.tick_to_samples(first + beat_ticks, rate) - session.tempo.tick_to_samples(first, rate);
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
  std::vector<davud_model::ClipId> ids;
  for (const auto& track : session.tracks)
    for (const auto& clip : track.clips()) {
      earliest = std::min(earliest, clip.start);
      ids.push_back(clip.id);
    }
  // With no clips the starting maximum would still be here and could overflow when the shift is
  // added.
  if (ids.empty()) earliest = 0;
  const std::int64_t shift = downbeat_shift(heard->second, bar, beat, rate, earliest);
  if (shift != 0) davud_engine::edit::move_clips_with(session, ids, shift, {}, false);
  // JSON has no way to write infinity or NaN, so such values go out as null.
  auto number = [](double v) { return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr); };
  report["bpm"] = number(bpm);
  report["was"] = number(was);
  report["moved"] = shift;
  report["moved_seconds"] = number(static_cast<double>(shift) / rate);
  return std::pair{std::optional<double>{bpm}, report};
}

}  // namespace davud_engine::cmd::band
