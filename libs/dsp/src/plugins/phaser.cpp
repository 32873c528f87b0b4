#include "davud/dsp/plugins/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "modulation_detail.h"
#include "phaser_chain.h"
#include "phaser_sweep.h"

namespace davud_dsp::plugins::modulation {

namespace phaser_param {
enum : std::size_t { kRate, kDepth, kStages, kFeedback, kCenter, kMix };
}  // namespace phaser_param

const PluginInfo& phaser_info() {
  static const PluginInfo info{"phaser",
                               "Swirl Phaser",
                               "Swirl",
                               {
                                   {"rate", "Rate", 0.02f, 5, 0.5f, Unit::Hz, Taper::Log, {}},
                                   {"depth", "Depth", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
                                   {"stages", "Stages", 0, 4, 2, Unit::Choice, Taper::Linear, {"2", "4", "6", "8", "12"}},
                                   {"feedback", "Feedback", -95, 95, 40, Unit::Percent, Taper::Linear, {}},
                                   {"center", "Center", 100, 4000, 800, Unit::Hz, Taper::Log, {}},
                                   {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
                               },
                               Category::Modulation,
                               false};
  return info;
}

std::size_t choice_index(float value) {
  if (!(value > 0.0f && std::isnormal(value))) return 0;
  const float rounded = std::round(value);
  return rounded >= 4294967295.0f ? 4294967295u : static_cast<std::size_t>(rounded);
}

Phaser::Phaser() : params_(phaser_info().params) { update_targets(); }

void Phaser::update_targets() {
  detail::set_if_finite(depth_, params_.value_at(phaser_param::kDepth) / 100.0f);
  detail::set_if_finite(feedback_, params_.value_at(phaser_param::kFeedback) / 100.0f);
  detail::set_if_finite(centre_, params_.value_at(phaser_param::kCenter));
  detail::set_if_finite(mix_, params_.value_at(phaser_param::kMix) / 100.0f);
}

std::size_t Phaser::stage_count() const {
  switch (choice_index(params_.value_at(phaser_param::kStages))) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 6;
    case 3: return 8;
    case 4: return 12;
    default: return 6;
  }
}

void Phaser::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  channels_ = sane_channels(channels);
  allpass_.assign(channels_, std::array<float, kMaxStages>{});
  feedback_sample_.assign(channels_, 0.0f);
  const float coefficient = one_pole_seconds(0.03, sample_rate_);
  depth_.coefficient = feedback_.coefficient = centre_.coefficient = mix_.coefficient = coefficient;
  update_targets();
  phase_ = 0.0f;
  depth_.jump();
  feedback_.jump();
  centre_.jump();
  mix_.jump();
}

void Phaser::reset() {
  for (auto& states : allpass_) states.fill(0.0f);
  std::fill(feedback_sample_.begin(), feedback_sample_.end(), 0.0f);
  phase_ = 0.0f;
  depth_.jump();
  feedback_.jump();
  centre_.jump();
  mix_.jump();
}

bool Phaser::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update_targets();
  return true;
}

std::size_t Phaser::tail_samples() const { return detail::to_count(std::floor(0.1 * sample_rate_)); }

void Phaser::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_);
  frames = frames_in(channels, n, frames);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t count = std::min(frames - done, kChunk);
    process_chunk(channels, done, count);
    done += count;
  }
}

// The smoothed settings and the sweep phase advance once per frame for all
// channels; each channel then works out its all-pass coefficients for the
// whole chunk, four frames at a time in vector lanes, before running its
// stages.
void Phaser::process_chunk(Channels channels, std::size_t offset, std::size_t count) {
  const std::size_t n = std::min(channels.size(), channels_);
  const std::size_t stages = std::min(stage_count(), kMaxStages);
  const float inc = detail::lfo_increment(params_.value_at(phaser_param::kRate), sample_rate_);
  std::array<float, kChunk> depth, feedback, centre, mix, phase;
  // A setting at rest steps to itself: a fill instead of a step a frame.
  const auto follow = [count](Smoother& smoother, float* values) {
    if (smoother.gliding()) {
      for (std::size_t i = 0; i < count; ++i) values[i] = smoother.step();
    } else {
      std::fill_n(values, count, smoother.current);
    }
  };
  follow(depth_, depth.data());
  follow(feedback_, feedback.data());
  follow(centre_, centre.data());
  follow(mix_, mix.data());
  for (std::size_t i = 0; i < count; ++i) {
    phase_ = detail::advance_phase(phase_, inc);
    phase[i] = phase_;
  }
  // Channels run in pairs: each all-pass chain is serial within a channel,
  // two independent chains keep the pipeline busy.
  std::size_t j = 0;
  for (; j + 2 <= n; j += 2) run_channels<2>(channels, j, offset, count, stages, feedback.data(), mix.data(), phase.data(), depth.data(), centre.data());
  if (j < n) run_channels<1>(channels, j, offset, count, stages, feedback.data(), mix.data(), phase.data(), depth.data(), centre.data());
}

template <std::size_t kLanes>
void Phaser::run_channels(Channels channels, std::size_t first, std::size_t offset, std::size_t count, std::size_t stages,
                          const float* feedback, const float* mix, const float* phase, const float* depth, const float* centre) {
  const float top = 0.45f * sample_rate_;
  const float pi_over_rate = std::numbers::pi_v<float> / sample_rate_;
  std::array<std::array<float, kChunk>, kLanes> coefficient;
  std::array<float*, kLanes> samples;
  std::array<std::array<float, kMaxStages>, kLanes> z;
  std::array<float, kLanes> last;
  for (std::size_t l = 0; l < kLanes; ++l) {
    const std::size_t ch = first + l;
    // Per frame: p = phase (a quarter turn on for odd channels),
    // f = centre * 2^(2 depth sin(2 pi p)) limited to 20 Hz .. top (20 Hz
    // when not finite), t = tan(f pi / rate), a = (t - 1) / (t + 1).
    phaser_sweep::coefficients({phase, depth, centre, (ch & 1) != 0, top, pi_over_rate}, coefficient[l].data(), count);
    samples[l] = channels[ch].data() + offset;
    // Local state: stores through `samples` could otherwise alias it.
    z[l] = allpass_[ch];
    last[l] = feedback_sample_[ch];
  }
  switch (stages) {
    case 2: run_stages<kLanes, 2>(samples.data(), coefficient, count, feedback, mix, z, last); break;
    case 4: run_stages<kLanes, 4>(samples.data(), coefficient, count, feedback, mix, z, last); break;
    case 6: run_stages<kLanes, 6>(samples.data(), coefficient, count, feedback, mix, z, last); break;
    case 8: run_stages<kLanes, 8>(samples.data(), coefficient, count, feedback, mix, z, last); break;
    default: run_stages<kLanes, kMaxStages>(samples.data(), coefficient, count, feedback, mix, z, last); break;
  }
  for (std::size_t l = 0; l < kLanes; ++l) {
    feedback_sample_[first + l] = last[l];
    allpass_[first + l] = z[l];
  }
}

// The all-pass chain with its length fixed at compile time, so that its
// states stay in registers, stage by stage across the channels together:
// the unflushed loop while nothing would flush, then the rule as written.
template <std::size_t kLanes, std::size_t kStages>
void Phaser::run_stages(float* const* samples, const std::array<std::array<float, kChunk>, kLanes>& coefficient, std::size_t count,
                        const float* feedback, const float* mix, std::array<std::array<float, kMaxStages>, kLanes>& state,
                        std::array<float, kLanes>& last_out) {
  std::array<const float*, kLanes> rows;
  for (std::size_t l = 0; l < kLanes; ++l) rows[l] = coefficient[l].data();
  const std::size_t unflushed = phaser_chain::run_unflushed<kLanes, kStages>(samples, rows.data(), count, feedback, mix, state, last_out);
  if (unflushed == count) return;
  // From the first frame that flushes or clears a state, the rule itself.
  float z[kStages][kLanes];
  float last[kLanes];
  for (std::size_t l = 0; l < kLanes; ++l) {
    for (std::size_t k = 0; k < kStages; ++k) z[k][l] = state[l][k];
    last[l] = last_out[l];
  }
  for (std::size_t i = unflushed; i < count; ++i) {
    float x[kLanes], a[kLanes], u[kLanes], y[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
      x[l] = samples[l][i];
      if (!std::isfinite(x[l])) x[l] = 0.0f;
      a[l] = coefficient[l][i];
      u[l] = last[l] * feedback[i] + x[l];
      y[l] = u[l];
    }
    for (std::size_t k = 0; k < kStages; ++k) {
      for (std::size_t l = 0; l < kLanes; ++l) {
        y[l] = a[l] * u[l] + z[k][l];
        z[k][l] = flush(u[l] - a[l] * y[l]);
        u[l] = y[l];
      }
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
      last[l] = flush(y[l]);
      samples[l][i] = x[l] * (1.0f - mix[i]) + mix[i] * y[l];
    }
  }
  for (std::size_t l = 0; l < kLanes; ++l) {
    for (std::size_t k = 0; k < kStages; ++k) state[l][k] = z[k][l];
    last_out[l] = last[l];
  }
}

}  // namespace davud_dsp::plugins::modulation
