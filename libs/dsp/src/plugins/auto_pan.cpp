/*
 * Sweeps a stereo signal between left and right, driven by an oscillator or by the input's own
 * level. update turns stored parameter values into smoother targets and starts or holds the cycle;
 * process then follows the level, finds the phase, shapes it into a position from -1 to 1, glides
 * towards it and weights the two channels. phase_, held_, armed_ and below_count_ carry the cycle
 * across blocks and are shared with set_transport. prepare comes before process, as it sets the
 * rate, channel count and smoothing.
 */
#include "davud/dsp/plugins/auto_pan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace davud_dsp::plugins::auto_pan {

namespace {

// Values are fetched by position, so this order must match the table in auto_pan_info.
enum AutoPanParam : std::size_t {
  kOutput, kWidth, kManual, kSource, kPath, kRate, kWaveform, kTrigger, kRetrigger, kLinkTempo, kDuration, kThreshold, kAttack, kRelease,
};

// Rounds a stored value to a choice index, halves upwards: 1.5 gives 2. Zero, negatives,
// subnormals, NaN and infinity give 0.
std::size_t pan_choice(float value) {
  if (!(value > 0.0f && std::isnormal(value))) return 0;
  return static_cast<std::size_t>(std::lround(value));
}

// Decibels to a linear factor: -6 gives about 0.501. The cap at 200 dB holds the result to 1e10,
// finite as a float.
float pan_gain(float db) {
  if (std::isnan(db) || db <= -144.0f) return 0.0f;
  return static_cast<float>(std::pow(10.0, std::min(db, 200.0f) / 20.0));
}

bool positive_normal(double x) { return x > 0.0 && std::isnormal(x); }

double wrap_unit(double x) {
  // fmod keeps the sign of x, so -0.25 needs the added 1 to become 0.75. For a tiny negative that
  // sum rounds to exactly 1.0, which is folded to 0 to keep the result below 1.
  double f = std::fmod(x, 1.0);
  if (f < 0.0) f += 1.0;
  return f >= 1.0 ? 0.0 : f;
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

}  // namespace

const PluginInfo& auto_pan_info() {
  static const PluginInfo info{
      "auto_pan",
      "Sway Pan",
      "Sway",
      {
          {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
          {"width", "Width", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"manual", "Manual", -100, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"source", "Source", 0, 1, 0, Unit::Choice, Taper::Linear, {"LFO", "Envelope"}},
          {"path", "Path", 0, 1, 0, Unit::Choice, Taper::Linear, {"Left to Right", "Right to Left"}},
          {"rate", "Rate (BPM)", 1, 960, 120, Unit::None, Taper::Log, {}},
          {"waveform", "Waveform", 0, 6, 0, Unit::Choice, Taper::Linear, {"Sine", "Triangle", "Square", "Saw Up", "Saw Down", "Half Sine", "4 Step Triangle"}},
          {"trigger", "Trigger", 0, 4, 0, Unit::Choice, Taper::Linear, {"Free", "Single", "Beat Clock", "Envelope", "Manual"}},
          {"retrigger", "Manual Trigger", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"link_tempo", "Link to Tempo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"duration", "Duration", 0, 6, 4, Unit::Choice, Taper::Linear, {"16th Note", "8th Note", "1 Beat", "2 Beats", "1 Bar", "2 Bars", "4 Bars"}},
          {"threshold", "Threshold", -60, -1, -30, Unit::Db, Taper::Linear, {}},
          {"attack", "Attack", 0.1f, 100, 5, Unit::Ms, Taper::Log, {}},
          {"release", "Release", 5, 2000, 150, Unit::Ms, Taper::Log, {}},
      },
      Category::Modulation,
      false};
  return info;
}

// Maps a phase from 0 to 1, both ends included, to a position from -1 to 1. A finished one-shot
// rests at phase 1.0, where Sine is back at -1 but Saw Up stays at 1.
float waveform_value(std::size_t waveform, double p) {
  const auto triangle = [](double q) { return q < 0.5 ? 4.0 * q - 1.0 : 3.0 - 4.0 * q; };
  double v = 0.0;
  switch (waveform) {
    case 1: v = triangle(p); break;
    case 2: v = p < 0.5 ? -1.0 : 1.0; break;
    case 3: v = 2.0 * p - 1.0; break;
    case 4: v = 1.0 - 2.0 * p; break;
    case 5: v = 2.0 * std::sin(std::numbers::pi * p) - 1.0; break;
    case 6: {
      // At p = 0.3 the triangle is 0.2, so floor(2.4) = 2 and v = 1/3. At the peak the floor gives
      // 4, which the clamp brings back to the top step, 3.
      const double k = std::clamp(std::floor(2.0 * (triangle(p) + 1.0)), 0.0, 3.0);
      v = 2.0 * k / 3.0 - 1.0;
      break;
    }
    default: v = -std::cos(2.0 * std::numbers::pi * p); break;
  }
  return static_cast<float>(v);
}

AutoPan::AutoPan() : params_(auto_pan_info().params) {
  // The state starts for the default trigger (free running, switch off).
  trigger_in_force_ = pan_choice(params_.value_at(kTrigger));
  last_manual_trigger_ = params_.value_at(kRetrigger) >= 0.5f;
  update();
}

void AutoPan::update() {
  auto retarget = [](Smoother& s, float v) {
    // A value that is not finite leaves the earlier target standing.
    if (std::isfinite(v)) s.target = v;
  };
  retarget(output_, pan_gain(params_.value_at(kOutput)));
  retarget(width_, params_.value_at(kWidth) / 100.0f);
  retarget(manual_, params_.value_at(kManual) / 100.0f);

  const std::size_t t = pan_choice(params_.value_at(kTrigger));
  // Only a real change of trigger restarts the cycle, so moving another control leaves the phase
  // alone. Envelope and Manual begin held, waiting for their event.
  if (t != trigger_in_force_) {
    trigger_in_force_ = t;
    phase_ = 0.0;
    held_ = t == static_cast<std::size_t>(Trigger::Envelope) || t == static_cast<std::size_t>(Trigger::Manual);
    armed_ = true;
    below_count_ = 0;
  }
  const bool m = params_.value_at(kRetrigger) >= 0.5f;
  // A flip in either direction counts as a press. It is recorded under every trigger, so one made
  // elsewhere does not fire later when Manual is chosen.
  if (m != last_manual_trigger_) {
    last_manual_trigger_ = m;
    if (t == static_cast<std::size_t>(Trigger::Manual)) {
      phase_ = 0.0;
      held_ = false;
    }
  }
}

// The smoothers land on whatever targets update left, which is why prepare calls update first.
void AutoPan::restart_state() {
  const std::size_t t = pan_choice(params_.value_at(kTrigger));
  phase_ = 0.0;
  held_ = t == static_cast<std::size_t>(Trigger::Envelope) || t == static_cast<std::size_t>(Trigger::Manual);
  armed_ = true;
  below_count_ = 0;
  envelope_ = 0.0f;
  output_.jump();
  width_.jump();
  manual_.jump();
  first_frame_ = true;
}

void AutoPan::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  channels_ = sane_channels(channels);
  const float coefficient = one_pole_seconds(0.02, sample_rate_);
  output_.coefficient = width_.coefficient = manual_.coefficient = coefficient;
  // The pan position glides ten times faster than the controls: it must follow the waveform, yet
  // still soften the jumps of Square and the saws.
  pan_.coefficient = one_pole_seconds(0.002, sample_rate_);
  update();
  restart_state();
}

void AutoPan::reset() { restart_state(); }

bool AutoPan::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void AutoPan::set_transport(const Transport& transport) {
  transport_ = transport;
  // process counts samples from this point to extend the reported position.
  samples_since_transport_ = 0;
  // Single starts a fresh cycle when the transport goes from stopped to playing. was_playing_ is
  // updated afterwards, or the edge would be missed.
  if (transport.playing && !was_playing_ && pan_choice(params_.value_at(kTrigger)) == static_cast<std::size_t>(Trigger::Single)) {
    phase_ = 0.0;
    held_ = false;
    armed_ = true;
    below_count_ = 0;
  }
  was_playing_ = transport.playing;
}

void AutoPan::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_);
  frames = frames_in(channels, n, frames);
  const double fs = sample_rate_;

  const double transport_tempo = transport_.tempo;
  const bool tempo_usable = positive_normal(transport_tempo);
  const double bpm = params_.value_at(kLinkTempo) >= 0.5f && tempo_usable ? transport_tempo : params_.value_at(kRate);
  double bar = 4.0;
  if (transport_.numerator != 0 && transport_.denominator != 0) {
    // The bar's length in quarter notes: 6/8 gives 3.
    bar = std::clamp(transport_.numerator * 4.0 / transport_.denominator, 0.25, 64.0);
  }
  const std::size_t duration = pan_choice(params_.value_at(kDuration));
  double cycle = bar;
  std::size_t bars = 0;  // 0 for note durations, else the cycle's bar count
  switch (duration) {
    case 0: cycle = 0.25; break;
    case 1: cycle = 0.5; break;
    case 2: cycle = 1.0; break;
    case 3: cycle = 2.0; break;
    case 5: cycle = 2.0 * bar, bars = 2; break;
    case 6: cycle = 4.0 * bar, bars = 4; break;
    default: cycle = bar, bars = 1; break;
  }
  // Cycles per second: 120 BPM over a bar of 4 quarters gives 0.5 Hz.
  const double fr = bpm / 60.0 / cycle;
  double inc = fr / fs;
  // With at most half a cycle per sample, a single subtraction is enough to wrap phase_ below.
  inc = std::isfinite(inc) ? std::clamp(inc, 0.0, 0.5) : 0.0;

  const std::size_t waveform = pan_choice(params_.value_at(kWaveform));
  const auto trigger = static_cast<Trigger>(std::min<std::size_t>(pan_choice(params_.value_at(kTrigger)), 5));
  const bool envelope_source = pan_choice(params_.value_at(kSource)) == 1;
  const float sigma = pan_choice(params_.value_at(kPath)) == 1 ? -1.0f : 1.0f;
  const float threshold_db = params_.value_at(kThreshold);
  const float theta = pan_gain(threshold_db);
  const float attack = one_pole_seconds(params_.value_at(kAttack) * 0.001, sample_rate_);
  const float release = one_pole_seconds(params_.value_at(kRelease) * 0.001, sample_rate_);
  const double release_samples = params_.value_at(kRelease) * 0.001 * fs;
  const std::size_t release_length = release_samples > 0.0 ? static_cast<std::size_t>(release_samples) : 0;
  // If any of these conditions fails, Beat Clock runs freely from phase_ instead.
  const bool clock = trigger == Trigger::BeatClock && transport_.playing && tempo_usable && std::isfinite(transport_.quarter_position);
  const bool one_shot = trigger == Trigger::Single || trigger == Trigger::Envelope || trigger == Trigger::Manual;
  constexpr float kRoot2 = std::numbers::sqrt2_v<float>;

  for (std::size_t i = 0; i < frames; ++i) {
    float left = n >= 1 ? channels[0][i] : 0.0f;
    if (!std::isfinite(left)) left = 0.0f;
    float right = left;
    if (n >= 2) {
      right = channels[1][i];
      if (!std::isfinite(right)) right = 0.0f;
    }
    const float peak = std::max(std::fabs(left), std::fabs(right));
    // The coefficient is the share of the old distance to the peak that remains after one sample.
    envelope_ = peak + (envelope_ - peak) * (peak > envelope_ ? attack : release);
    if (envelope_ < 1e-12f) envelope_ = 0.0f;

    double phi = phase_;
    bool free_step = true;
    if (trigger == Trigger::Envelope) {
      // A hit starts the cycle and disarms the trigger. It arms again once the level has stayed
      // below the threshold for release_length samples in a row; any sample back above restarts
      // that count.
      if (armed_ && envelope_ >= theta) {
        held_ = false;
        armed_ = false;
        phase_ = 0.0;
        below_count_ = 0;
      } else if (!armed_) {
        if (envelope_ < theta) {
          below_count_ = saturating_add(below_count_, 1);
          armed_ = below_count_ >= release_length;
        } else {
          below_count_ = 0;
        }
      }
    } else if (clock) {
      free_step = false;
      const double t = transport_tempo;
      // At 120 BPM and 48 kHz, 24000 samples after the report add one quarter note.
      double pos = transport_.quarter_position + static_cast<double>(saturating_add(samples_since_transport_, i)) * t / 60.0 / fs;
      if (bars == 0) {
        pos /= cycle;
      } else {
        if (std::isfinite(transport_.bar_start)) pos -= transport_.bar_start;
        const auto count = static_cast<std::int64_t>(bars);
        // The remainder takes the sign of bar_index, so bar -1 of 4 becomes 3. Halfway through bar
        // 5 of a 4-bar cycle, k is 1 and pos is (0.5 + 1) / 4 = 0.375.
        std::int64_t k = transport_.bar_index % count;
        if (k < 0) k += count;
        pos = (pos / bar + static_cast<double>(k)) / static_cast<double>(bars);
      }
      const double f = wrap_unit(pos);
      // The factor reduces to bpm / t: 1 when linked to the tempo, 2 for a rate of 240 against a
      // tempo of 120, giving two sweeps per cycle.
      phi = wrap_unit(cycle * fr * 60.0 / t * f);
    }
    if (free_step) {
      // Read again, as an envelope hit may just have set phase_ to 0. The sample uses the phase
      // before its step.
      phi = phase_;
      if (!held_) {
        phase_ += inc;
        if (phase_ >= 1.0) {
          if (one_shot) {
            phase_ = 1.0;
            held_ = true;
          } else {
            phase_ -= 1.0;
          }
        }
      }
    }

    float v = 0.0f;
    if (envelope_source) {
      float e = envelope_;
      if (std::isinf(e)) e = std::numeric_limits<float>::max();
      float level = std::isnan(e) || e <= 0.0f ? -144.0f : std::max(20.0f * std::log10(e), -144.0f);
      // The threshold maps to -1 and 0 dB to 1: at a threshold of -30, a level of -15 gives 0, the
      // centre.
      v = 2.0f * std::clamp((level - threshold_db) / -threshold_db, 0.0f, 1.0f) - 1.0f;
    } else {
      v = waveform_value(waveform, std::clamp(phi, 0.0, 1.0));
    }

    const float width = width_.step();
    const float manual = manual_.step();
    // Width blends the sweep with the manual position: v = 1, width 0.5 and manual 0.4 give 0.7.
    const float target = v * sigma * width + (1.0f - width) * manual;
    if (std::isfinite(target)) pan_.target = target;
    // The first frame after a restart takes its position at once instead of gliding from an old
    // one.
    if (first_frame_) {
      pan_.jump();
      first_frame_ = false;
    } else {
      pan_.step();
    }
    const float g = output_.step();

    if (n < 2) {
      if (n == 1) channels[0][i] = left * g;
    } else {
      const float p = std::clamp(pan_.current, -1.0f, 1.0f);
      // Constant-power law over 0 to pi / 2. kRoot2 makes the centre unity gain, and a hard side
      // about 3 dB louder. Rounding can put the cosine just below 0 at the right end, hence the
      // max.
      const float angle = (p + 1.0f) * std::numbers::pi_v<float> / 4.0f;
      channels[0][i] = left * std::max(std::cos(angle), 0.0f) * kRoot2 * g;
      channels[1][i] = right * std::max(std::sin(angle), 0.0f) * kRoot2 * g;
      for (std::size_t j = 2; j < n; ++j) {
        const float x = channels[j][i];
        channels[j][i] = std::isfinite(x) ? x * g : 0.0f;
      }
    }
  }
  // Lets the next block carry on from here if no new transport report arrives first.
  samples_since_transport_ = saturating_add(samples_since_transport_, frames);
}

}  // namespace davud_dsp::plugins::auto_pan
