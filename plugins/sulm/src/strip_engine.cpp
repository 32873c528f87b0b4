/*
 * Models a channel strip one sample at a time: preamplifier, de-esser, compressor, equalizer and
 * output stage. Inside the strip 1.0 stands for 0 dBu; the input stage scales samples up by the
 * operating level and the output stage divides by it again. set_settings turns the snapshot into
 * smoother targets, which process approaches sample by sample. setup clears all state and asks for
 * a jump, so set_settings must follow it before process runs. Peaks and flags collect in the
 * channels and in results_ during each process call.
 */
#include "strip_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tkv {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double mic_ceiling = 3.3884415613920256;     // +10.6 dBu
constexpr double stage_ceiling = 11.885022274370183;   // +21.5 dBu
constexpr double stage_clip_level = 9.440608762859236; // +19.5 dBu
constexpr double output_ceiling = 10.0;                // +20 dBu
constexpr double output_clip_level = 7.943282347242816; // +18 dBu
constexpr double transformer_step_up = 5.011872336272724; // +14 dB
// A seed for each channel keeps their noise different. setup loads them again, so the noise
// repeats after each restart.
constexpr std::uint32_t seeds[2]{0x5eed5eedu, 0x5eed7ddcu};

// Settling times of the smoothers, in their index order.
constexpr std::array<double, 14> settling{0.030, 0.008, 0.020, 0.020, 0.020, 0.020, 0.020,
                                          0.020, 0.020, 0.040, 0.040, 0.030, 0.030, 0.030};

// The floor of -240 dB keeps silence finite for the comparisons and divisions that use the result.
double db_of(double x) { return x > 0.0 ? std::max(20.0 * std::log10(x), -240.0) : -240.0; }

// The bell narrows as the gain grows: Q is 0.5 at 0 dB, 1.0 at 6 dB and 1.5 from 12 dB.
double bell_q(double gain_db) { return std::abs(gain_db) < 12.0 ? 0.5 + std::abs(gain_db) / 12.0 : 1.5; }

// The coefficients run from the square of s down to the constant, numerator first. At the centre
// only the middle terms remain and their ratio is g. A boost widens the numerator and a cut widens
// the denominator, so equal boost and cut cancel, and 0 dB is flat.
AnalogPrototype bell(double w, double gain_db) {
  const double g = std::pow(10.0, gain_db / 20.0);
  const double q = bell_q(gain_db);
  return {1.0, (g >= 1.0 ? w * g : w) / q, w * w, 1.0, w / (std::min(1.0, g) * q), w * w};
}

}  // namespace

double preamp_gain_db(int input_mode, double gain) {
  const double g = std::clamp(gain, 8.0, 63.0);
  switch (input_mode) {
    case 0: return g;
    // The two slopes meet at 0 dB for a knob value of 28, with -12 dB at 8 and +22 dB at 63.
    case 1: return g <= 28.0 ? (g - 8.0) * 0.6 - 12.0 : (g - 28.0) * 0.6285714285714286;
    // The instrument input runs evenly from 0 dB at 8 to 35 dB at 63.
    default: return (g - 8.0) * 0.6363636363636364;
  }
}

void StripEngine::setup(double internal_rate, int channels) {
  rate_ = internal_rate;
  channels_ = std::clamp(channels, 1, max_channels);
  const double fs = rate_;
  // e to the power -4.6 is about 0.01, so a one-pole step with this coefficient leaves about 1
  // percent of a change after the settling time.
  for (std::size_t i = 0; i < smoothers_.size(); ++i)
    smoothers_[i].c = fs > 0.0 ? 1.0 - std::exp(-4.6 / (fs * settling[i])) : 1.0;

  flux_r_ = std::exp(-two_pi * 0.8 / fs);
  // Scaling by 1 - flux_r_ fixes the integrator's steady gain at 25, whatever the internal rate.
  flux_g_ = 25.0 * (1.0 - flux_r_);
  // The corner stays below half the rate: at 96 kHz it is 43.2 kHz, at 192 kHz the full 70 kHz.
  const double bw = two_pi * std::min(0.45 * fs, 70000.0);
  bandwidth_design_ = design_matched_biquad({0.0, 0.0, bw * bw, 1.0, bw / 0.62, bw * bw}, fs, bw);
  pink_coefficients_ = {corner_coefficient(120.0, fs), corner_coefficient(30.0, fs), corner_coefficient(7.5, fs)};
  const double w_band = two_pi * 6800.0;
  // The equal middle terms give the band-pass prototype a gain of 1 at 6.8 kHz, so the share that
  // the de-esser subtracts there is the actual reduction.
  sibilant_design_ =
      design_matched_biquad({0.0, 44974.379040864405, 0.0, 1.0, 44974.379040864405, w_band * w_band}, fs, w_band);
  const double w_det = two_pi * 3500.0;
  detector_design_ = design_matched_biquad({1.0, 0.0, 0.0, 1.0, w_det / 0.70710678, w_det * w_det}, fs, w_det);
  env_coefficient_ = time_constant_coefficient(0.004, fs);
  ds_attack_ = time_constant_coefficient(0.0004, fs);
  ds_release_ = time_constant_coefficient(0.045, fs);
  detector_release_ = time_constant_coefficient(0.004, fs);
  slow_attack_ = time_constant_coefficient(0.35, fs);
  lag_decay_ = std::exp(-1.0 / (fs * 0.02));

  for (int c = 0; c < max_channels; ++c) {
    Channel& ch = ch_[static_cast<std::size_t>(c)];
    // The reset has to precede the designs below, which it would otherwise wipe out.
    ch = Channel{};
    ch.dc_blocker.design(2.0, fs);
    ch.high_pass.design(80.0, fs);
    ch.coupling.design(6.0, fs);
    ch.bandwidth.c = bandwidth_design_;
    ch.noise_state = seeds[c];
    ch.pink1.c = pink_coefficients_[0];
    ch.pink2.c = pink_coefficients_[1];
    ch.pink3.c = pink_coefficients_[2];
    ch.sibilant.c = sibilant_design_;
    ch.detector_hp.c = detector_design_;
  }
  linked_ = Detector{};
  split_ = {};
  eq_counter_ = 0;
  results_ = StripBlockResults{};
  // The release coefficients depend on the rate and must be computed again.
  set_mode_constants(settings_.limit);
  // After a reset the smoothers hold no useful position, so the next set_settings moves them to
  // their targets at once.
  jump_pending_ = true;
}

void StripEngine::set_mode_constants(bool limiter) {
  const double fs = rate_;
  const double ratio = limiter ? 12.0 : 3.0;
  // The share of the overshoot that is removed: at 3:1, 10 dB over the threshold gives about 6.7
  // dB of reduction.
  mode_.slope = 1.0 - 1.0 / ratio;
  mode_.knee = limiter ? 4.0 : 10.0;
  mode_.shortest_attack = limiter ? 0.0001 : 0.0008;
  mode_.longest_attack = limiter ? 0.004 : 0.03;
  mode_.fast_release = time_constant_coefficient(limiter ? 0.04 : 0.07, fs);
  mode_.slow_release = time_constant_coefficient(limiter ? 0.45 : 0.9, fs);
}

void StripEngine::set_settings(const StripSettings& s) {
  settings_ = s;
  // 0 is mic, 1 is line and 2 is instrument; the instrument switch has no effect while mic is
  // selected.
  const int requested_mode = s.line_inst ? 1 + (s.instrument ? 1 : 0) : 0;
  smoothers_[s_gain].target = std::pow(10.0, preamp_gain_db(requested_mode, s.gain) / 20.0);
  // A new input or transformer setting is not applied here. The strip fades out first, and process
  // swaps the circuit once it is silent and opens the mute again.
  if (requested_mode != input_mode_ || s.premium != transformer_) smoothers_[s_mute].target = 0.0;
  smoothers_[s_hpf_mix].target = s.hpf ? 1.0 : 0.0;
  // Turns decibels into the fraction of the band to subtract: 6 dB gives 1 - 0.501 = 0.499, and an
  // inactive de-esser gives 0.
  smoothers_[s_ds_depth].target =
      s.ds_on ? 1.0 - std::pow(10.0, -std::min(std::max(s.s_reduction, 0.0), 13.0) / 20.0) : 0.0;
  smoothers_[s_comp_mix].target = s.comp_on ? 1.0 : 0.0;
  // Make-up gain counts only while the compressor is on, so switching it off also returns the
  // level to unity.
  smoothers_[s_makeup].target = std::pow(10.0, (s.comp_on ? std::clamp(s.makeup, 0.0, 20.0) : 0.0) / 20.0);
  smoothers_[s_output].target = std::pow(10.0, std::clamp(s.output, -20.0, 6.0) / 20.0);
  smoothers_[s_op_level].target = std::pow(10.0, s.op_level_dbu / 20.0);
  smoothers_[s_eq_mix].target = s.eq_on ? 1.0 : 0.0;
  // Smoothing the logarithm makes a sweep move by equal ratios, and the clamp keeps the logarithm
  // finite.
  smoothers_[s_lmf_freq].target = std::log(std::clamp(s.lmf_freq, 30.0, 700.0));
  smoothers_[s_mhf_freq].target = std::log(std::clamp(s.mhf_freq, 680.0, 15000.0));
  smoothers_[s_lmf_gain].target = std::clamp(s.lmf_gain, -12.0, 12.0);
  smoothers_[s_mhf_gain].target = std::clamp(s.mhf_gain, -12.0, 12.0);
  smoothers_[s_air_gain].target = std::clamp(s.air, -10.0, 10.0);

  set_mode_constants(s.limit);
  // Turning compression up lowers the threshold, from +6 dBu at 0 to -14 dBu at 20.
  threshold_db_ = 6.0 - std::clamp(s.compression, 0.0, 20.0);

  // The first call after setup needs no fade: the mute opens, the requested input takes effect and
  // the EQ filters are designed for their final values.
  if (jump_pending_) {
    smoothers_[s_mute].target = 1.0;
    for (Smoother& smoother : smoothers_) smoother.current = smoother.target;
    input_mode_ = requested_mode;
    transformer_ = s.premium;
    smoothers_[s_gain].target = std::pow(10.0, preamp_gain_db(input_mode_, s.gain) / 20.0);
    smoothers_[s_gain].current = smoothers_[s_gain].target;
    update_eq_coefficients();
    jump_pending_ = false;
  }
}

// Moves the five EQ smoothers and redesigns the three bands, which both channels share. process
// leaves these smoothers out of its own list, so they advance only here, and their indices from
// s_lmf_freq to s_air_gain must stay contiguous.
void StripEngine::update_eq_coefficients() {
  // The log-frequency and gain smoothers follow their per-sample path, 16 steps at a time.
  for (int step = 0; step < 16; ++step)
    for (int i = s_lmf_freq; i <= s_air_gain; ++i) smoothers_[static_cast<std::size_t>(i)].advance();
  const double fs = rate_;
  const double w_lmf = two_pi * std::exp(smoothers_[s_lmf_freq].current);
  const double w_mhf = two_pi * std::exp(smoothers_[s_mhf_freq].current);
  const BiquadCoefficients lmf = design_matched_biquad(bell(w_lmf, smoothers_[s_lmf_gain].current), fs, w_lmf);
  const BiquadCoefficients mhf = design_matched_biquad(bell(w_mhf, smoothers_[s_mhf_gain].current), fs, w_mhf);
  // This is 19 kHz in radians per second. The air band has the same form as bell, with a Q of 1.
  const double w_air = 119380.52083641214;
  const double g_air = std::pow(10.0, smoothers_[s_air_gain].current / 20.0);
  const AnalogPrototype air{1.0, g_air >= 1.0 ? w_air * g_air : w_air, w_air * w_air,
                            1.0, g_air >= 1.0 ? w_air : w_air / g_air, w_air * w_air};
  // At low internal rates the frequency given to the design is held at 0.45 of the rate, below the
  // Nyquist limit.
  const BiquadCoefficients air_c = design_matched_biquad(air, fs, std::min(0.9 * std::numbers::pi * fs, w_air));
  for (Channel& ch : ch_) {
    ch.lmf.c = lmf;
    ch.mhf.c = mhf;
    ch.air.c = air_c;
  }
}

double StripEngine::input_stage(Channel& ch, double x, double k2, double input_noise) {
  // At +18 dBu the factor is 7.94, so a full-scale sample enters the strip at 7.94.
  x *= smoothers_[s_op_level].current;
  if (input_mode_ == 0) {
    // Brings the signal down by 40 dB to microphone level before the transformer and the mic gain.
    x *= 0.01;
    if (transformer_) {
      const double c = ch.coupling.process(x);
      // The leaky integrator responds most to low frequencies, so the cubic distortion below falls
      // mainly on the bass.
      ch.flux = flux_r_ * ch.flux + flux_g_ * c;
      // Bends the flux smoothly so that it stays within 4 either way, which caps the cubic term at
      // 0.0002 * 64 = 0.0128.
      const double f = ch.flux / std::sqrt(1.0 + (0.25 * ch.flux) * (0.25 * ch.flux));
      const double v = ch.bandwidth.process(c - 0.0002 * f * f * f);
      x = v * transformer_step_up;
    }
    x = soft_clip(x, mic_ceiling);
  }
  x = ch.dc_blocker.process(x);
  if (input_noise > 0.0) {
    double w = gauss_noise(ch.noise_state);
    if (input_mode_ == 0) {
      // Three low-passed noises with corners at 120, 30 and 7.5 Hz and weights of 1, 2 and 4 add a
      // rise towards low frequencies to the white noise.
      const double r1 = ch.pink1.process(gauss_noise(ch.noise_state));
      const double r2 = ch.pink2.process(gauss_noise(ch.noise_state));
      const double r3 = ch.pink3.process(gauss_noise(ch.noise_state));
      w = w + r1 + 2.0 * r2 + 4.0 * r3;
    }
    x += w * input_noise;
  }
  double y = x * smoothers_[s_gain].current;
  y = y + k2 * y * y - 4e-06 * y * y * y;
  y = soft_clip(y, stage_ceiling);
  // Peak and clip flag are taken before the high-pass and the mute, so they show the load on the
  // stage itself.
  ch.preamp_peak = std::max(ch.preamp_peak, std::abs(y));
  if (std::abs(y) > stage_clip_level) results_.clipped = true;
  // The filter runs even when it is switched off, so its state is current when the mix fades it
  // in.
  const double h = ch.high_pass.process(y);
  const double m = smoothers_[s_hpf_mix].current;
  y = h * m + y * (1.0 - m);
  // Muting last lets the filters before it settle on a new input while nothing is heard.
  return y * smoothers_[s_mute].current;
}

double StripEngine::de_esser(Channel& ch, double x, double depth) {
  // With no depth the signal passes unchanged, but both filters are still fed so that switching on
  // does not start them from stale states.
  if (depth <= 1e-06) {
    (void)ch.sibilant.process(x);
    (void)ch.detector_hp.process(x);
    ch.ds_gain = 0.0;
    return x;
  }
  const double b = ch.sibilant.process(x);
  const double h = ch.detector_hp.process(x);
  ch.env_high += env_coefficient_ * (std::abs(h) - ch.env_high);
  ch.env_full += env_coefficient_ * (std::abs(x) - ch.env_full);
  const double lx = db_of(ch.env_full + 1e-12);
  const double lh = db_of(ch.env_high + 1e-15);
  double a = 0.0;
  // Acts only above -45 dBu and when the high band is less than 9 dB below the full level, so it
  // depends on the balance of the sound and not on loudness alone.
  if (lx > -45.0 && lh - lx > -9.0) {
    // The action grows over 8 dB: 0 at a difference of -9 dB, 0.5 at -5 dB and 1 from -1 dB.
    a = std::clamp((lh - lx + 9.0) * 0.125, 0.0, 1.0);
    results_.de_ess_active = true;
  }
  const double target = a * depth;
  ch.ds_gain += (target - ch.ds_gain) * (target > ch.ds_gain ? ds_attack_ : ds_release_);
  return x - ch.ds_gain * b;
}

// Follows one level and keeps two reductions in negative dB, fast and slow. process applies the
// deeper one: after a short peak the slow one has hardly moved and the fast release counts, while
// after long compression the slow one holds the gain down.
void StripEngine::run_detector(Detector& d, double peak) {
  // A rise is taken at once, and only the fall is smoothed.
  d.env = peak > d.env ? peak : d.env + (peak - d.env) * detector_release_;
  const double over = db_of(d.env + 1e-12) - threshold_db_;
  const double w = mode_.knee;
  double knee = 0.0;
  // The quadratic part joins both straight parts without a step. With the 10 dB knee, 0 dB over
  // gives 25 / 20 = 1.25, and 5 dB over gives 100 / 20 = 5, equal to the overshoot.
  if (over >= w / 2.0)
    knee = over;
  else if (over > -w / 2.0)
    knee = (over + w / 2.0) * (over + w / 2.0) / (2.0 * w);
  const double gr = std::min(knee * mode_.slope, 40.0);
  // Remembers how many dB of reduction were still missing and lets that fade over 20 ms, so an
  // attack stays quick while it catches up.
  d.lag = std::max(d.fast + gr, d.lag * lag_decay_);
  if (d.fast <= -gr) {
    d.fast += (-gr - d.fast) * mode_.fast_release;
  } else {
    // The further behind, the faster the attack. In compressor mode no lag gives 30 ms, 10 dB
    // gives about 4 ms and 20 dB reaches the 0.8 ms limit.
    const double tau = std::max(mode_.longest_attack * std::exp(-d.lag / 5.0), mode_.shortest_attack);
    d.fast += (-gr - d.fast) * time_constant_coefficient(tau, rate_);
  }
  d.slow += (-gr - d.slow) * (d.slow <= -gr ? mode_.slow_release : slow_attack_);
}

double StripEngine::output_stage(Channel& ch, double x, double output_noise) {
  double y = x * smoothers_[s_output].current;
  y = y + 8e-07 * y * y - 9e-09 * y * y * y;
  if (output_noise > 0.0) y += gauss_noise(ch.noise_state) * output_noise;
  y = soft_clip(y, output_ceiling);
  if (std::abs(y) > output_clip_level) results_.clipped = true;
  ch.output_peak = std::max(ch.output_peak, std::abs(y));
  // Undoes the scaling of the input stage with the same smoothed value, so a change of operating
  // level moves the point of overload and not the basic gain.
  return y / smoothers_[s_op_level].current;
}

// render asks this after each block to decide on a restart. A new filter or detector state must be
// added to the sums to be covered, and the test needs strict floating-point rules, since
// finite-math optimisation may reduce v * 0.0 to 0.
bool StripEngine::state_is_finite() const {
  // A NaN or an infinity times 0 is NaN, any finite value gives 0, so a large
  // but finite state never counts as broken.
  double broken = 0.0;
  const auto add = [&broken](double v) { broken += v * 0.0; };
  for (const Smoother& s : smoothers_) add(s.current);
  for (const Detector* d : {&linked_, &split_[0], &split_[1]}) add(d->env + d->fast + d->slow + d->lag);
  for (const Channel& ch : ch_) {
    for (const OnePoleHighPass* f : {&ch.dc_blocker, &ch.high_pass, &ch.coupling}) add(f->x1 + f->y1);
    for (const Biquad* f : {&ch.bandwidth, &ch.sibilant, &ch.detector_hp, &ch.lmf, &ch.mhf, &ch.air})
      add(f->s1 + f->s2);
    add(ch.flux + ch.pink1.y + ch.pink2.y + ch.pink3.y + ch.env_high + ch.env_full + ch.ds_gain + ch.applied_db);
  }
  return broken == 0.0;
}

void StripEngine::process(double* const* channels, int num_channels, int count) {
  const int n = std::clamp(std::min(num_channels, channels_), 0, max_channels);
  results_ = StripBlockResults{};

  double input_noise = 0.0;
  double output_noise = 0.0;
  if (settings_.noise) {
    // Noise spreads up to half the internal rate, so its amplitude grows with the square root of
    // that width to keep the same density in the audible band.
    const double bw = std::sqrt((rate_ / 2.0) / 20000.0) * 0.70710678;
    const bool mic = input_mode_ == 0;
    input_noise = bw * std::pow(10.0, mic ? (transformer_ ? -6.4225 : -6.3475) : -4.9475);
    output_noise = bw * std::pow(10.0, mic ? -4.7175 : -4.8575);
  }
  // A single channel uses the linked detector whatever the link setting.
  const bool linked = n == 1 || settings_.link;

  for (int i = 0; i < count; ++i) {
    // The counter carries on between calls, so the spacing of 16 samples does not depend on the
    // block size.
    if (eq_counter_ % 16u == 0u) update_eq_coefficients();
    ++eq_counter_;

    smoothers_[s_op_level].advance();
    smoothers_[s_mute].advance();
    // The swap waits until the mute is below -80 dB. Testing the target as well stops the fade-in,
    // which starts from the same low value, from triggering it again.
    if (smoothers_[s_mute].current < 0.0001 && smoothers_[s_mute].target == 0.0) {
      input_mode_ = settings_.line_inst ? 1 + (settings_.instrument ? 1 : 0) : 0;
      transformer_ = settings_.premium;
      smoothers_[s_gain].target = std::pow(10.0, preamp_gain_db(input_mode_, settings_.gain) / 20.0);
      // The gain can jump without a click because the strip is silent here.
      smoothers_[s_gain].current = smoothers_[s_gain].target;
      smoothers_[s_mute].target = 1.0;
      // The noise amplitudes follow the new input at the next block.
    }
    for (const int k : {s_gain, s_hpf_mix, s_ds_depth, s_comp_mix, s_makeup, s_output, s_eq_mix})
      smoothers_[static_cast<std::size_t>(k)].advance();

    double k2 = 2e-05;
    if (input_mode_ == 0) {
      const double gdb = db_of(smoothers_[s_gain].current);
      // The mic stage's second-order distortion rises with gain, from 3.9e-05 at 30 dB to about
      // 1.28e-04 at 50 dB, and stays there above.
      k2 = 3.9e-05 * std::pow(10.0, (std::min(gdb, 50.0) - 30.0) * 0.0258);
    }

    std::array<double, max_channels> x{};
    // All channels pass the preamplifier and de-esser first, because the linked detector needs the
    // larger of their values for the same sample.
    for (int c = 0; c < n; ++c) {
      Channel& ch = ch_[static_cast<std::size_t>(c)];
      x[static_cast<std::size_t>(c)] = de_esser(
          ch, input_stage(ch, channels[c][i], k2, input_noise), smoothers_[s_ds_depth].current);
    }

    if (linked) {
      double peak = 0.0;
      for (int c = 0; c < n; ++c) peak = std::max(peak, std::abs(x[static_cast<std::size_t>(c)]));
      run_detector(linked_, peak);
      for (int c = 0; c < n; ++c) ch_[static_cast<std::size_t>(c)].applied_db = std::min(linked_.fast, linked_.slow);
    } else {
      for (int c = 0; c < n; ++c) {
        Detector& d = split_[static_cast<std::size_t>(c)];
        run_detector(d, std::abs(x[static_cast<std::size_t>(c)]));
        ch_[static_cast<std::size_t>(c)].applied_db = std::min(d.fast, d.slow);
      }
    }

    const double comp_mix = smoothers_[s_comp_mix].current;
    const double makeup = smoothers_[s_makeup].current;
    const double eq_mix = smoothers_[s_eq_mix].current;
    for (int c = 0; c < n; ++c) {
      Channel& ch = ch_[static_cast<std::size_t>(c)];
      const double r = ch.applied_db;
      // Scaling the decibels fades the compressor in and out. The detectors run even when it is
      // off, so the reduction is already current when it is switched on.
      const double e = r * comp_mix;
      double y = x[static_cast<std::size_t>(c)] * std::pow(10.0, e / 20.0);
      y = (y + (-8e-08 * e) * y * y) * makeup;
      y = soft_clip(y, stage_ceiling);
      if (std::abs(y) > stage_clip_level) results_.clipped = true;
      if (comp_mix > 0.5) ch.gr_peak = std::max(ch.gr_peak, -r);

      // The bands run in series on every sample, so the crossfade in the next line never meets
      // stale filter states.
      const double bands = ch.air.process(ch.mhf.process(ch.lmf.process(y)));
      double out = y * (1.0 - eq_mix) + bands * eq_mix;
      out = soft_clip(out, stage_ceiling);
      if (std::abs(out) > stage_clip_level) results_.clipped = true;

      channels[c][i] = output_stage(ch, out, output_noise);
    }
  }

  for (int c = 0; c < n; ++c) {
    Channel& ch = ch_[static_cast<std::size_t>(c)];
    results_.output_peak[static_cast<std::size_t>(c)] = ch.output_peak;
    results_.preamp_peak = std::max(results_.preamp_peak, ch.preamp_peak);
    results_.gain_reduction = std::max(results_.gain_reduction, ch.gr_peak);
    // Each call reports its own peaks, so they restart from zero here.
    ch.output_peak = ch.preamp_peak = ch.gr_peak = 0.0;
  }
  // The de-esser works on while its depth fades out after being switched off, and this keeps the
  // indicator dark meanwhile.
  if (!settings_.ds_on) results_.de_ess_active = false;
}

}  // namespace tkv
