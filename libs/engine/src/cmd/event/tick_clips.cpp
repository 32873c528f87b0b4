// Clips of tick-time-base tracks follow a rewritten tempo map.

#include "davud/engine/cmd/event/tick_clips.h"

#include <algorithm>
#include <variant>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event {

namespace {

// Where the new map puts the tick that the old map had at `samples`. The
// difference of the two maps at that tick is added, so a position before
// any change keeps its exact sample instead of a tick's rounding.
std::int64_t follow(const davud_time::tempo::TempoMap& before, const davud_time::tempo::TempoMap& after,
                    std::uint32_t rate, std::int64_t samples) {
  const std::int64_t tick = davud_time::round_to_i64(before.samples_to_ticks_f(samples, rate));
  const std::int64_t shift = davud_time::sat_sub(after.tick_to_samples(tick, rate), before.tick_to_samples(tick, rate));
  return davud_time::sat_add(samples, shift);
}

}  // namespace

std::size_t keep_clips_on_ticks(davud_model::session::Session& session, const davud_time::tempo::TempoMap& before) {
  if (before == session.tempo) return 0;
  const std::uint32_t rate = session.sample_rate.hz;
  const auto& after = session.tempo;
  std::size_t moved = 0;
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    if (!session.tracks[t].ticks_timebase) continue;
    for (std::size_t v = 0; v < session.tracks[t].clipsets.size(); ++v) {
      const auto& clips = session.tracks[t].clipsets[v].clips;
      for (std::size_t c = 0; c < clips.size(); ++c) {
        const auto& clip = clips[c];
        const std::int64_t start = follow(before, after, rate, clip.start);
        std::int64_t length = clip.length;
        if (std::holds_alternative<davud_model::clip::MidiContent>(clip.content)) {
          const std::int64_t end = follow(before, after, rate, clip.end());
          length = std::max<std::int64_t>(davud_time::sat_sub(end, start), 1);
        }
        if (start == clip.start && length == clip.length) continue;
        auto& changed = session.tracks.mut(t).clipsets[v].clips.mut(c);
        changed.start = start;
        changed.length = length;
        changed.clamp_fades();
        ++moved;
      }
    }
  }
  return moved;
}

}  // namespace davud_engine::cmd::event
