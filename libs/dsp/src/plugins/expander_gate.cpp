#include "davud/dsp/plugins/expander_gate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

#include "davud/dsp/libm_lanes.h"
#include "dynamics_lanes.h"

namespace davud_dsp::plugins::dynamics {

namespace {

enum GateParam : std::size_t { kGateThreshold, kGateRatio, kGateRange, kGateAttack, kGateHold, kGateRelease };

constexpr float kGateFloorDb = -144.0f;
constexpr float kPeakDecayMs = 5.0f;
// Samples worked out together by the gate: its scratch lives on the stack.
constexpr std::size_t kGateChunk = 64;

float gate_one_pole_ms(float ms, float sample_rate) { return one_pole_samples(static_cast<double>(ms) * sample_rate / 1000.0); }

}  // namespace

const PluginInfo& expander_gate_info() {
  static const PluginInfo info{"expander_gate",
                               "Zova Vuro",
                               "Hush",
                               {
                                   {"threshold", "Threshold", -80, 0, -40, Unit::Db, Taper::Linear, {}},
                                   {"ratio", "Ratio", 1, 100, 100, Unit::Ratio, Taper::Log, {}},
                                   {"range", "Range", 0, 80, 80, Unit::Db, Taper::Linear, {}},
                                   {"attack", "Attack", 0.01f, 100, 0.5f, Unit::Ms, Taper::Log, {}},
                                   {"hold", "Hold", 0, 2000, 50, Unit::Ms, Taper::Linear, {}},
                                   {"release", "Release", 1, 4000, 100, Unit::Ms, Taper::Log, {}},
                               },
                               Category::Dynamics,
                               false};
  return info;
}

float expander_curve(float level_db, float threshold_db, float ratio, float range_db) {
  // Both sides worked out and one picked, so that a run of levels vectorises.
  const float reduction = std::min((threshold_db - level_db) * (ratio - 1.0f), range_db);
  return level_db < threshold_db ? reduction : 0.0f;
}

ExpanderGate::ExpanderGate() : params_(expander_gate_info().params) {}

void ExpanderGate::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  channels_ = sane_channels(channels);
  update();
  reset();
}

void ExpanderGate::reset() {
  peak_ = 0.0f;
  envelope_ = 0.0f;
  hold_counter_ = 0;
  block_reduction_ = 0.0f;
}

bool ExpanderGate::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void ExpanderGate::update() {
  attack_ = gate_one_pole_ms(params_.value_at(kGateAttack), sample_rate_);
  release_ = gate_one_pole_ms(params_.value_at(kGateRelease), sample_rate_);
  const double hold = static_cast<double>(params_.value_at(kGateHold)) * sample_rate_ / 1000.0;
  hold_length_ = std::isfinite(hold) ? static_cast<std::size_t>(std::max(hold, 0.0)) : 0;
  peak_decay_ = gate_one_pole_ms(kPeakDecayMs, sample_rate_);
}

void ExpanderGate::run(Channels channels, std::optional<KeyChannels> key, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_);
  frames = frames_in(channels, n, frames);
  const float threshold = params_.value_at(kGateThreshold);
  const float ratio = params_.value_at(kGateRatio);
  const float range = params_.value_at(kGateRange);

  // The rule is one of samples in a row, but only the peak hold, the hold
  // count and the envelope depend on the sample before: a chunk at a time,
  // the detector, the peak, the levels, the envelope and the gains each get
  // a pass of their own (the same operations on every sample as one loop
  // would do), so the logarithms and powers of a chunk run several at once.
  std::array<float, kGateChunk> work{};
  std::array<float, kGateChunk> level_of{};
  std::array<float, kGateChunk> held{};
  float largest = 0.0f;
  for (std::size_t start = 0; start < frames; start += kGateChunk) {
    const std::size_t m = std::min(kGateChunk, frames - start);

    // Detector: the largest magnitude over the detector channels (a NaN never wins).
    std::fill_n(work.begin(), m, 0.0f);
    const auto take = [&](std::span<const float> from) {
      const std::size_t count = from.size() > start ? std::min(m, from.size() - start) : 0;
      const float* x = from.data() + start;
      for (std::size_t i = 0; i < count; ++i) work[i] = std::max(work[i], std::fabs(x[i]));
    };
    if (key) {
      for (const auto& ch : *key) take(ch);
    } else {
      for (std::size_t j = 0; j < n; ++j) take(channels[j]);
    }
    // A magnitude is finite exactly when it is at most the largest float.
    for (std::size_t i = 0; i < m; ++i) work[i] = work[i] <= 3.4028235e38f ? work[i] : 0.0f;

    // The peak hold, sample after sample.
    float peak = peak_;
    for (std::size_t i = 0; i < m; ++i) {
      peak = std::max(work[i], peak * peak_decay_);
      work[i] = peak;
    }
    peak_ = peak;

    // Levels and the static reduction; a silent peak needs no logarithm.
    for (std::size_t i = 0; i < m; ++i) level_of[i] = work[i] > 0.0f ? work[i] : 1.0f;
    libm_lanes::log10_each(level_of.data(), level_of.data(), m);
    for (std::size_t i = 0; i < m; ++i) {
      const float loud = std::max(20.0f * level_of[i], kGateFloorDb);
      work[i] = expander_curve(work[i] > 0.0f ? loud : kGateFloorDb, threshold, ratio, range);
    }

    // The hold and the envelope into `held`. An envelope that is not
    // finite would restart from 0; once it is not finite it stays so to the
    // chunk's end, so the check waits for the chunk's last sample, off the
    // chain of dependent steps, and a chunk that fails it is run again from
    // its start with the check on every sample.
    const float attack = attack_;
    const float release = release_;
    const auto follow = [&](bool checked) {
      float envelope = envelope_;
      std::size_t hold = hold_counter_;
      for (std::size_t i = 0; i < m; ++i) {
        float t = work[i];
        // The reduction may not grow while the hold runs.
        if (t <= 0.0f) {
          hold = hold_length_;
        } else if (t > envelope && hold != 0) {
          --hold;
          t = envelope;
        }
        envelope = lanes::glide(envelope, t, envelope > t, attack, release);
        if (checked && !std::isfinite(envelope)) envelope = 0.0f;
        held[i] = envelope;
      }
      return std::pair{envelope, hold};
    };
    auto [envelope, hold] = follow(false);
    if (!std::isfinite(envelope)) std::tie(envelope, hold) = follow(true);
    envelope_ = envelope;
    hold_counter_ = hold;
    for (std::size_t i = 0; i < m; ++i) largest = std::max(largest, held[i]);

    // Each slot's gain; an open gate (no reduction) leaves the samples as they are.
    lanes::exponents_of(held.data(), level_of.data(), m, -kGateFloorDb);
    libm_lanes::exp10_each(level_of.data(), level_of.data(), m);
    for (std::size_t i = 0; i < m; ++i) level_of[i] = held[i] >= -kGateFloorDb ? 0.0f : level_of[i];
    for (std::size_t j = 0; j < n; ++j) lanes::scale_where_held(channels[j].data() + start, level_of.data(), held.data(), m);
  }
  block_reduction_ = largest;
}

}  // namespace davud_dsp::plugins::dynamics
