#include "davud/dsp/plugins/expander_gate.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::dynamics {

namespace {

enum GateParam : std::size_t { kGateThreshold, kGateRatio, kGateRange, kGateAttack, kGateHold, kGateRelease };

constexpr float kGateFloorDb = -144.0f;
constexpr float kPeakDecayMs = 5.0f;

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
  if (!(level_db < threshold_db)) return 0.0f;
  return std::min((threshold_db - level_db) * (ratio - 1.0f), range_db);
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

  float largest = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    float m = 0.0f;
    if (key) {
      for (const auto& ch : *key) {
        if (i < ch.size()) m = std::max(m, std::fabs(ch[i]));  // a NaN never wins
      }
    } else {
      for (std::size_t j = 0; j < n; ++j) m = std::max(m, std::fabs(channels[j][i]));
    }
    if (!std::isfinite(m)) m = 0.0f;

    peak_ = std::max(m, peak_ * peak_decay_);
    const float level = peak_ > 0.0f ? std::max(20.0f * std::log10(peak_), kGateFloorDb) : kGateFloorDb;
    float t = expander_curve(level, threshold, ratio, range);

    // The reduction may not grow while the hold runs.
    if (t <= 0.0f) {
      hold_counter_ = hold_length_;
    } else if (t > envelope_ && hold_counter_ != 0) {
      --hold_counter_;
      t = envelope_;
    }

    const float c = envelope_ > t ? attack_ : release_;
    envelope_ = t + (envelope_ - t) * c;
    if (!std::isfinite(envelope_)) envelope_ = 0.0f;
    // An open gate (no reduction) leaves the samples as they are.
    if (envelope_ != 0.0f) {
      const float gain = envelope_ >= -kGateFloorDb ? 0.0f : std::pow(10.0f, -envelope_ / 20.0f);
      for (std::size_t j = 0; j < n; ++j) channels[j][i] *= gain;
    }
    largest = std::max(largest, envelope_);
  }
  block_reduction_ = largest;
}

}  // namespace davud_dsp::plugins::dynamics
