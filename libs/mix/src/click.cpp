#include "davud/mix/click.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_mix::click {

namespace {

using davud_time::sat_add;
using davud_time::sat_mul;
using davud_time::sat_sub;

// Ordered scans that stop at the first larger key: a lookup by a long key
// through find() would build a std::string on the audio thread.
double named_value(const std::map<std::string, double>& values, std::string_view key, double fallback) noexcept {
  for (const auto& [name, value] : values) {
    const std::string_view k = name;
    if (k < key) continue;
    if (k == key && std::isfinite(value)) return value;
    break;
  }
  return fallback;
}

bool has_flag(const std::set<std::string>& flags, std::string_view key) noexcept {
  for (const std::string& name : flags) {
    const std::string_view k = name;
    if (k < key) continue;
    return k == key;
  }
  return false;
}

void mix_click(const ClickSound& sound, std::int64_t start, std::int64_t block, std::size_t frames,
               davud_dsp::Channels buffers, std::size_t channels) noexcept {
  const std::int64_t n = static_cast<std::int64_t>(sound.length);
  const std::size_t count = std::min(channels, buffers.size());
  for (std::int64_t j = std::max<std::int64_t>(sat_sub(block, start), 0); j < n; ++j) {
    const std::int64_t index = sat_sub(sat_add(start, j), block);
    if (index < 0) continue;
    if (static_cast<std::uint64_t>(index) >= frames) break;
    const float s = sound.sample(static_cast<std::size_t>(j));
    for (std::size_t c = 0; c < count; ++c) {
      if (static_cast<std::uint64_t>(index) < buffers[c].size()) buffers[c][static_cast<std::size_t>(index)] += s;
    }
  }
}

struct Sounds {
  ClickSettings settings;
  ClickSound accent;
  ClickSound normal;
};

Sounds sounds_of(const Session& session) noexcept {
  Sounds s;
  s.settings = read_settings(session.edit);
  const std::uint32_t rate = session.sample_rate.hz;
  s.accent = ClickSound::make(s.settings.accent_note, s.settings.accent_velocity, s.settings.volume_db, rate);
  s.normal = ClickSound::make(s.settings.normal_note, s.settings.normal_velocity, s.settings.volume_db, rate);
  return s;
}

}  // namespace

ClickSettings read_settings(const davud_model::session::EditState& edit) noexcept {
  ClickSettings s;
  s.volume_db = std::clamp(named_value(edit.values, "click.volume_db", -6.0), -60.0, 12.0);
  s.accent_note = std::clamp(named_value(edit.values, "click.accent_note", 84.0), 0.0, 127.0);
  s.accent_velocity = std::clamp(named_value(edit.values, "click.accent_velocity", 127.0), 1.0, 127.0);
  s.normal_note = std::clamp(named_value(edit.values, "click.normal_note", 72.0), 0.0, 127.0);
  s.normal_velocity = std::clamp(named_value(edit.values, "click.normal_velocity", 100.0), 1.0, 127.0);
  s.quarters = has_flag(edit.flags, "click.quarters");
  s.only_during_record = has_flag(edit.flags, "click.only_during_record");
  return s;
}

ClickSound ClickSound::make(double note, double velocity, double volume_db, std::uint32_t sample_rate) noexcept {
  ClickSound s;
  s.rate = static_cast<double>(sample_rate);
  s.length = static_cast<std::size_t>(std::trunc(0.03 * s.rate));
  s.frequency = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
  const float gain = std::pow(10.0F, static_cast<float>(volume_db) / 20.0F);
  s.amplitude = static_cast<float>(velocity / 127.0) * gain;
  return s;
}

float ClickSound::sample(std::size_t j) const noexcept {
  if (j >= length || rate <= 0.0) return 0.0F;
  const double jd = static_cast<double>(j);
  const auto sine = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * jd / rate));
  const auto envelope = static_cast<float>(std::exp(-6.0 * jd / static_cast<double>(length)));
  return amplitude * sine * envelope;
}

void render(const Session& session, std::int64_t position, std::size_t frames, davud_dsp::Channels buffers,
            std::size_t channels) noexcept {
  const Sounds sounds = sounds_of(session);
  const auto& map = session.tempo;
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t n = static_cast<std::int64_t>(sounds.accent.length);
  const std::int64_t block_end = sat_add(position, static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX)));

  // The first beat that can still sound: one that began up to a click
  // length before the block finishes inside it.
  std::int64_t t = map.samples_to_ticks(sat_sub(position, n), rate);
  t = std::max<std::int64_t>(t, 0) - 1;
  if (sounds.settings.quarters) {
    // Quarter clicks keep to the quarter grid of their bar: going back to
    // the start of a shorter beat (an eighth in 6/8) would put every click
    // between the quarters and leave the downbeat silent.
    const std::int64_t into_bar = sat_sub(t, map.bar_start_tick(map.bar_beat_at_tick(t).bar));
    t = sat_sub(t, ((into_bar % 960) + 960) % 960);
  } else {
    t = sat_sub(t, map.bar_beat_at_tick(t).tick);
  }

  for (std::size_t beat = 0; beat < kMaxBeatsPerBlock; ++beat) {
    const std::int64_t start = map.tick_to_samples(t, rate);
    if (start >= block_end) break;
    std::int64_t step = 960;
    const ClickSound* sound = &sounds.normal;
    if (sounds.settings.quarters) {
      // A bar that is not a whole number of quarters starts a new grid.
      const std::int64_t next_bar = map.bar_start_tick(sat_add(map.bar_beat_at_tick(t).bar, 1));
      if (next_bar > t) step = std::min(step, next_bar - t);
    } else {
      if (map.bar_beat_at_tick(t).beat == 1) sound = &sounds.accent;
      std::uint32_t d = map.meters.empty() ? 4 : map.meter_at_tick(t).denominator;
      if (d == 0) d = 1;
      step = 3840 / static_cast<std::int64_t>(d);
      if (step < 1) step = 1;
    }
    if (sat_add(start, n) > position) mix_click(*sound, start, position, frames, buffers, channels);
    t = sat_add(t, step);
  }
}

void count_in(const Session& session, std::int64_t elapsed, std::size_t frames, std::int64_t beat_length,
              std::uint32_t beats_per_bar, davud_dsp::Channels buffers, std::size_t channels) noexcept {
  const Sounds sounds = sounds_of(session);
  const std::int64_t length = std::max<std::int64_t>(beat_length, 1);
  const std::uint32_t per_bar = std::max<std::uint32_t>(beats_per_bar, 1);
  const std::int64_t n = static_cast<std::int64_t>(sounds.accent.length);
  const std::int64_t block_end = sat_add(elapsed, static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX)));
  for (std::int64_t i = std::max<std::int64_t>(sat_sub(elapsed, n) / length, 0);; ++i) {
    const std::int64_t q = sat_mul(i, length);
    if (q >= block_end) break;
    if (sat_add(q, n) <= elapsed) continue;
    const bool accent = !sounds.settings.quarters && i % per_bar == 0;
    mix_click(accent ? sounds.accent : sounds.normal, q, elapsed, frames, buffers, channels);
  }
}

CountInPlan count_in_plan(const Session& session, std::int64_t start) noexcept {
  const auto& map = session.tempo;
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t tick = map.samples_to_ticks(start, rate);
  const auto meter = map.meter_at_tick(tick);
  const std::int64_t beat = 3840 / std::max<std::int64_t>(meter.denominator, 1);
  CountInPlan plan;
  plan.beats_per_bar = std::max<std::uint32_t>(meter.numerator, 1);
  plan.beat_length = std::max<std::int64_t>(
      1, sat_sub(map.tick_to_samples(sat_add(tick, beat), rate), map.tick_to_samples(tick, rate)));
  const std::uint32_t bars = std::clamp<std::uint32_t>(session.edit.countoff_bars, 1, 16);
  plan.total = sat_mul(sat_mul(static_cast<std::int64_t>(plan.beats_per_bar), plan.beat_length), bars);
  return plan;
}

}  // namespace davud_mix::click
