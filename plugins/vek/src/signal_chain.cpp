/*
 * Processes one stereo frame at a time through tone filters, a feedback compressor, a side-signal
 * widener and saturation stages. set_settings just computes targets; process_frame moves the
 * working controls toward them each frame, which turns switches into short crossfades. The
 * compressor works at two speeds: the detector runs per frame, while run_gain_computer runs once
 * per control interval and leaves a gain ramp for the frames between. prepare must set the rate
 * before targets are computed, because the coefficients depend on it.
 */
#include "signal_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vek {

namespace {

constexpr double flush_limit = 1e-25;

// Decaying filter states would otherwise reach denormal numbers in silence, which many processors
// handle slowly.
double flushed(double v) { return std::abs(v) < flush_limit ? 0.0 : v; }

// Trapezoidal one-pole low-pass; returns the low-pass output, updates the state.
double low_pass(float& state, double coef, double x) {
  // y + v is the state for the next frame; callers get a high-pass by subtracting the result from
  // the input.
  const double v = coef * (x - state);
  const double y = state + v;
  state = static_cast<float>(flushed(y + v));
  return y;
}

double warped(double freq, double rate) { return std::tan(std::numbers::pi * freq / rate); }

double one_pole_coef(double g) { return g / (1.0 + g); }

// Coefficient of a parameter-driven corner, clamped to 0.1 Hz..0.45 x rate.
double param_coef(double freq, double rate) {
  return one_pole_coef(warped(std::clamp(freq, 0.1, 0.45 * rate), rate));
}

// Near half the rate the tangent runs off to infinity, hence the cap: at a rate of 8000, the 8500
// Hz corner becomes 3600 Hz.
double fixed_coef(double freq, double rate) { return one_pole_coef(warped(std::min(freq, 0.45 * rate), rate)); }

double smoothing(double seconds, double samples, double rate) { return 1.0 - std::exp(-samples / (rate * seconds)); }

double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

// A finite value clamped to lo..hi, or the fallback.
double checked(float v, double lo, double hi, double fallback) {
  return std::isfinite(v) ? std::clamp(static_cast<double>(v), lo, hi) : fallback;
}

double flag(bool on) { return on ? 1.0 : 0.0; }

}  // namespace

SignalChain::SignalChain() { prepare(192000.0); }

// A rational approximation of tanh. At u = 3 it gives 3 * 36 / 108 = 1 with slope 0, so the clamp
// joins without a corner.
double SignalChain::sat(double u) {
  u = std::clamp(u, -3.0, 3.0);
  const double u2 = u * u;
  return u * (u2 + 27.0) / (9.0 * u2 + 27.0);
}

double SignalChain::wanted_reduction(double over, double slope) {
  const double factor = slope / (1.0 - slope);
  if (over >= 2.0) return over * factor;
  if (over > -2.0) return (over + 2.0) * (over + 2.0) * factor / 8.0;
  return 0.0;
}

void SignalChain::prepare(double rate) {
  rate_ = std::isfinite(rate) ? std::clamp(rate, 8000.0, 1536000.0) : 192000.0;
  glide_ = static_cast<float>(smoothing(0.01, 1, rate_));
  detector_smoothing_ = static_cast<float>(smoothing(0.0005, 1, rate_));
  // At 192 kHz the gain computer runs every 8 frames; low rates round to 0 and are raised to 1.
  control_interval_ = std::max(1, static_cast<int>(std::lround(rate_ / 24000.0)));
  attack_base_ = static_cast<float>(smoothing(0.02, control_interval_, rate_));
  coef_250_ = static_cast<float>(fixed_coef(250.0, rate_));
  coef_2500_ = static_cast<float>(fixed_coef(2500.0, rate_));
  coef_8500_ = static_cast<float>(fixed_coef(8500.0, rate_));
  coef_5_ = static_cast<float>(fixed_coef(5.0, rate_));
  env_smoothing_ = static_cast<float>(smoothing(0.0014, 1, rate_));
  sat_smoothing_ = static_cast<float>(smoothing(0.00035, 1, rate_));
  // Needs rate_ and control_interval_ from above, and the reset after it copies the new targets
  // into the working controls.
  set_settings(settings_);
  reset();
}

void SignalChain::set_settings(const ChainSettings& s) {
  settings_ = s;
  auto& t = target_;
  t[c_input_gain] = db_to_gain(checked(s.input_trim, -12, 12, 0));
  t[c_output_gain] = db_to_gain(checked(s.output_trim, -12, 12, 0));
  t[c_hp_coef] = param_coef(checked(s.hpf_freq, 15, 100, 25), rate_);
  t[c_hp_on] = flag(s.hpf_on);

  const double low_gain = db_to_gain(checked(s.low_gain, -9, 9, 0));
  const double low_g = warped(std::clamp(checked(s.low_freq, 30, 240, 110), 0.1, 0.45 * rate_), rate_);
  // Shifts the filter corner so that half the gain in dB falls at the chosen frequency: +6 dB at
  // 110 Hz gives +3 dB there. The high shelf uses the inverse factor.
  const double low_k = 1.0 / std::sqrt(low_gain);
  t[c_ls_gain] = low_gain;
  t[c_ls_coef] = low_k * low_g / (1.0 + low_k * low_g);

  const double high_gain = db_to_gain(checked(s.high_gain, -9, 9, 0));
  const double high_g = warped(std::clamp(checked(s.high_freq, 3000, 24000, 11000), 0.1, 0.45 * rate_), rate_);
  const double high_k = std::sqrt(high_gain);
  t[c_hs_gain] = high_gain;
  t[c_hs_coef] = high_k * high_g / (1.0 + high_k * high_g);
  t[c_tone_on] = flag(s.eq_on);

  t[c_threshold] = checked(s.threshold, 0, 24, 12) - 22.0;
  t[c_det_coef] = param_coef(checked(s.sc_hpf, 20, 350, 100), rate_);
  const double release = checked(s.release, 100, 1500, 400) / 1000.0;
  t[c_fast_release] = smoothing(release, control_interval_, rate_);
  t[c_slow_release] = smoothing(3.0 * release, control_interval_, rate_);
  t[c_slope] = s.ratio > 0 ? 0.8 : 0.5;
  t[c_comp_on] = flag(s.comp_on);
  t[c_blend] = checked(s.comp_blend, 0, 1, 1);
  t[c_makeup_gain] = db_to_gain(checked(s.makeup, 0, 20, 0));

  t[c_field_coef] = param_coef(checked(s.width_hpf, 50, 800, 150), rate_);
  t[c_width] = checked(s.width, 0, 1, 0);
  t[c_field_on] = flag(s.width_on);

  t[c_weight] = checked(s.weight, 0, 1, 0);
  t[c_sheen] = checked(s.sheen, 0, 1, 0);
  t[c_density] = checked(s.density, 0, 1, 0);
  t[c_flux_on] = flag(s.flux_on);
  t[c_edge_on] = flag(s.edge_on);
}

void SignalChain::reset() {
  channels_ = {};
  field_low_ = field_8500_ = 0;
  detector_energy_ = 0;
  fast_reduction_ = slow_reduction_ = 0;
  gain_step_ = 0;
  reduction_db_ = 0;
  countdown_ = 0;
  gain_ = 1;
  // Starts at the targets, so a reset is not followed by a glide.
  current_ = target_;
}

void SignalChain::run_gain_computer() {
  const auto& c = current_;
  // The factor 2 makes a full-scale sine, with mean square 0.5, read 0 dB. The floor avoids the
  // logarithm of zero and corresponds to -200 dB.
  const double level = 10.0 * std::log10(std::max(2.0 * detector_energy_, 1e-20));
  const double slope = c[c_slope];
  const double wanted = wanted_reduction(level - c[c_threshold], slope);
  // Feedback speeds the loop up by 1 / (1 - slope); this factor cancels that, so the attack stays
  // near 20 ms at both ratios.
  const double attack = (1.0 - slope) * attack_base_;
  auto follow = [&](double& state, double release) {
    state += (state < wanted ? attack : release) * (wanted - state);
    state = flushed(state);
  };
  follow(fast_reduction_, c[c_fast_release]);
  follow(slow_reduction_, c[c_slow_release]);
  const double reduction = 0.85 * fast_reduction_ + 0.15 * slow_reduction_;
  reduction_db_ = static_cast<float>(reduction * c[c_comp_on]);
  const double target_gain = std::pow(10.0, -reduction / 20.0);
  // Spreads the change evenly over the interval, so gain_ arrives at the target just as countdown_
  // reaches 0.
  gain_step_ = (target_gain - gain_) / control_interval_;
  countdown_ = control_interval_;
}

double SignalChain::flux(Channel& ch, double x) const {
  const auto& c = current_;
  const double w = c[c_weight], h = c[c_sheen], n = c[c_density];
  const double magnitude = std::abs(x);
  ch.flux_env = static_cast<float>(flushed(ch.flux_env + env_smoothing_ * (magnitude - ch.flux_env)));
  const double env2 = std::min<double>(ch.flux_env, 2.0);
  const double a2 = std::min(magnitude, 2.0);

  const double drive = 1.0 + 3.5 * n;
  // Uses the memory from the previous frame, which is updated two steps later from the driven
  // signal.
  const double u = x + 0.12 * ch.flux_memory;
  const double v = drive * u;
  ch.flux_memory = static_cast<float>(
      flushed(ch.flux_memory + (1.0 + 0.25 * a2) * env_smoothing_ * (sat(v) - ch.flux_memory)));

  const double bias = 0.025 + 0.08 * env2;
  // Subtracting sat(bias) keeps silence at zero, and dividing by the drive and removing u leaves
  // just the distortion. At density 0 the term vanishes.
  const double core = ((sat(v + bias) - sat(bias)) / drive - u) * n * 0.68;
  const double y = x + core;

  const double lo = low_pass(ch.flux_250, coef_250_, y);
  const double mid = low_pass(ch.flux_2500, coef_2500_, y);
  const double hi = y - mid;

  const double dw = 1.0 + 4.0 * w + 2.0 * n;
  const double low_part = ((sat(dw * lo + bias) - sat(bias)) / dw - lo) * w * 0.7;
  const double dh = 1.0 + 3.5 * h + 2.0 * n;
  const double bias2 = 0.6 * bias;
  const double high_part = ((sat(dh * hi + bias2) - sat(bias2)) / dh - hi) * h * 0.55;

  const double sum = core + low_part + high_part;
  // Removes the slow offset caused by the bias from the added part alone, leaving the low end of x
  // untouched.
  double o = x + (sum - low_pass(ch.flux_5, coef_5_, sum));

  if (std::abs(o) > 0.65) {
    const double e = std::abs(o) - 0.65;
    // Rises from 0.65 with slope 1 and approaches 1.0 without reaching it: an input of 1.0 gives
    // 0.825.
    const double clipped = std::copysign(0.65 + 0.35 * e / (e + 0.35), o);
    o += (clipped - o) * c[c_edge_on];
  }
  return x + (o - x) * c[c_flux_on];
}

double SignalChain::final_stage(Channel& ch, double x) const {
  ch.final_memory = static_cast<float>(flushed(ch.final_memory + sat_smoothing_ * (sat(x) - ch.final_memory)));
  const double t = x + 0.08 * ch.final_memory;
  const double p = sat(0.8 * t + 0.015);
  // The constant is almost exactly sat(0.015), so the bias adds practically nothing in silence.
  const double d = ((p - 0.014998999) / 0.8 - t) * current_[c_density] * 0.035;
  return x + (d - low_pass(ch.final_5, coef_5_, d)) * current_[c_flux_on];
}

void SignalChain::process_frame(float& left, float& right) {
  for (int k = 0; k < control_count; ++k) {
    double& cur = current_[static_cast<std::size_t>(k)];
    const double tgt = target_[static_cast<std::size_t>(k)];
    cur += glide_ * (tgt - cur);
    // Ends the exponential approach, which by itself would keep creeping toward the target.
    if (std::abs(tgt - cur) < 1e-9) cur = tgt;
  }
  const auto& c = current_;

  std::array<double, 2> t{};
  const std::array<float, 2> in{left, right};
  for (std::size_t i = 0; i < 2; ++i) {
    Channel& ch = channels_[i];
    double x = std::isfinite(in[i]) ? std::clamp(static_cast<double>(in[i]), -64.0, 64.0) : 0.0;
    x *= c[c_input_gain];
    const double a = x - c[c_hp_on] * low_pass(ch.hp, c[c_hp_coef], x);
    const double b = a + (c[c_ls_gain] - 1.0) * low_pass(ch.low_shelf, c[c_ls_coef], a);
    const double e = b + (c[c_hs_gain] - 1.0) * (b - low_pass(ch.high_shelf, c[c_hs_coef], b));
    t[i] = a + c[c_tone_on] * (e - a);
  }

  // The detector listens after the gain (feedback), with the previous frame's gain.
  double energy = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const double d = t[i] * gain_;
    const double h = d - low_pass(channels_[i].detector, c[c_det_coef], d);
    // The louder channel drives one shared gain, so compression doesn't shift the stereo image.
    energy = std::max(energy, h * h);
  }
  detector_energy_ = flushed(detector_energy_ + detector_smoothing_ * (energy - detector_energy_));

  if (countdown_ == 0) run_gain_computer();
  gain_ += gain_step_;
  countdown_ -= 1;

  // Makeup sits inside the blend: with gain_ 0.5, no makeup and blend 0.5 the factor is 0.75. With
  // the section off it is 1.
  const double m = 1.0 + (gain_ * c[c_makeup_gain] - 1.0) * c[c_comp_on] * c[c_blend];
  double l = t[0] * m;
  double r = t[1] * m;

  const double side = (l - r) / 2.0;
  const double q = side - low_pass(field_low_, c[c_field_coef], side);
  const double z = low_pass(field_8500_, coef_8500_, q);
  // Added left and subtracted right, so the sum of the channels is unchanged here, and a mono
  // signal gets no lift.
  const double lift = 1.5 * z * c[c_width] * c[c_field_on];
  l += lift;
  r -= lift;

  // The trim comes before final_stage, so it also sets how hard that stage is driven.
  l = flux(channels_[0], l) * c[c_output_gain];
  r = flux(channels_[1], r) * c[c_output_gain];

  left = static_cast<float>(flushed(final_stage(channels_[0], l)));
  right = static_cast<float>(flushed(final_stage(channels_[1], r)));
}

}  // namespace vek
