/*
 * Runs the bass chain one sample at a time: rumble high-pass and hum notches, the noise reducer,
 * then adaptive EQ, dynamics and saturation. prepare sizes the delay lines and ends in reset,
 * which has to run before process because it also designs the fixed filters and smoothing
 * constants. Within process, a periodic control tick follows the input level, moves the EQ towards
 * its target and redesigns filters whose settings have changed. The tick and the stages share
 * their levels, gains and designs through members, and the results for display leave through
 * telemetry at the end of a block.
 */
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace drae {

namespace {

// Per-sample factor of a one-pole smoother, the share of the old value that is kept. A time of
// zero or less gives 0, so the smoother follows its input at once.
double time_coefficient(double seconds, double fs) { return seconds > 0.0 ? std::exp(-1.0 / (seconds * fs)) : 0.0; }

// The complementary form for updates written as x += (goal - x) * k, covering 32 samples in one
// step. At 48 kHz, 0.05 s gives about 0.0132.
double tick_coefficient(double seconds, double fs) { return 1.0 - std::exp(-32.0 / (fs * seconds)); }

// The floor turns zero power into -240 dB instead of minus infinity.
double db_of_power(double p) { return 10.0 * std::log10(std::max(1e-24, p)); }

}  // namespace

// The DRAE knob scales the other three. At 60 the macro is 1.0 and CLEAN at 50 gives 0.5; from
// about 84 upwards the macro stays at 1.4. At 0 all four amounts are 0.
MacroAmounts macro_amounts(const EngineSettings& s) {
  const float macro = std::clamp(s.drae / 100.0f * 1.6667f, 0.0f, 1.4f);
  return {macro, std::clamp(macro * s.clean / 100.0f, 0.0f, 1.4f), std::clamp(macro * s.punch / 100.0f, 0.0f, 1.4f),
          std::clamp(macro * s.tone / 100.0f, 0.0f, 1.4f)};
}

Engine::Engine() { (void)band_gain_matrix(); }

// Anything above one channel is treated as stereo. The analyser comes before the hum detector,
// which needs its size, and reset comes last because its designs depend on fs_ and it clears the
// lines sized here.
void Engine::prepare(double sample_rate, int channels) {
  fs_ = sample_rate;
  channels_ = channels < 2 ? 1 : 2;
  analyser_.prepare(fs_);
  hum_.prepare(fs_, analyser_.size());
  reducer_.prepare(fs_, channels_);
  // One millisecond rounded to whole samples: 48 at 48 kHz, 44 at 44.1 kHz. Stage C delays the
  // audio by this much, so its gains start to move before the sample that caused them comes out.
  lookahead_ = static_cast<int>(std::lround(48.0 * fs_ / 48000.0));
  for (auto& line : lookahead_line_) line.assign(static_cast<std::size_t>(lookahead_ + 5), 0.0f);
  reset();
}

void Engine::reset() {
  analyser_.reset();
  hum_.reset();
  reducer_.reset();
  for (auto& line : lookahead_line_) std::fill(line.begin(), line.end(), 0.0f);
  lookahead_pos_ = 0;
  for (auto& line : align_) line.fill(0.0f);
  align_pos_ = 0;
  for (auto& fir : halfband_) fir.clear();
  tick_countdown_ = 0;
  phase_ = 0;

  for (int c = 0; c < 2; ++c) {
    const auto i = static_cast<std::size_t>(c);
    for (auto& f : notches_[i]) {
      f.set_identity();
      f.clear();
    }
    for (auto& f : bands_[i]) {
      f.set_identity();
      f.clear();
    }
    for (auto& f : split_[i]) f.clear();
    high_pass_[i].clear();
    low_shelf_[i].clear();
    bite_peak_[i].clear();
    boom_shelf_[i].set_identity();
    boom_shelf_[i].clear();
  }
  detector_high_pass_.clear();
  boom_low_pass_.clear();
  boom_band_pass_.clear();
  design_high_pass(detector_high_pass_, fs_, 35.0);
  design_low_pass(boom_low_pass_, fs_, std::min(0.45 * fs_, 150.0));
  design_band_pass(boom_band_pass_, fs_, 700.0);

  input_power_ = 0.0;
  program_level_db_ = -30.0f;
  follower_started_ = false;
  noise_reference_db_ = -100.0f;
  level_match_target_db_ = level_match_gain_db_ = 0.0f;
  detector_power_ = 0.0;
  reduction_db_ = release_weight_ = slap_db_ = expander_gain_db_ = 0.0;
  makeup_db_ = 0.0f;
  k0_ = k1_ = 0.0;
  low_power_ = mid_power_ = 0.0;
  boom_average_ = 0.0;
  boom_started_ = false;
  boom_gain_db_ = 0.0;
  // 1e9 and the negative frequencies below are values no design can have, so the first comparison
  // against them finds a difference and the filter is designed.
  boom_designed_db_ = 1e9;
  block_reduction_max_ = 0.0;

  hum_depth_db_ = 0.0f;
  notch_designed_depth_db_ = 0.0f;
  notch_designed_hz_ = -1;
  notch_active_ = false;

  target_.fill(0.0f);
  applied_.fill(0.0f);
  band_designed_db_.fill(1e9f);
  high_pass_hz_ = 25.0f;
  high_pass_designed_hz_ = -1.0f;
  low_designed_db_ = bite_designed_db_ = 1e9f;
  compensation_ = 1.0f;
  p_in_ = p_out_ = 0.0;

  amounts_ = macro_amounts(settings);
  profile_ = &character_table[static_cast<std::size_t>(std::clamp(settings.character, 0, character_count - 1))];
  adapt_ = settings.auto_adapt;
  high_pass_on_ = settings.drae > 0.5f;
  // Forced, because the crossover filters and the two smoothing constants at the end of
  // update_filters are set in this case alone.
  update_filters(true);
}

// Compares each setting with the value last designed, not with the last tick, so a slow drift adds
// up until it passes the tolerance. Redesigning replaces coefficients and keeps the filter state,
// so the audio carries on through it.
void Engine::update_filters(bool force) {
  if (force || std::abs(high_pass_hz_ - high_pass_designed_hz_) > 0.05f) {
    for (auto& f : high_pass_) design_high_pass(f, fs_, high_pass_hz_);
    high_pass_designed_hz_ = high_pass_hz_;
  }

  const int hum = hum_.hum_hz();
  if (force || hum != notch_designed_hz_ || std::abs(hum_depth_db_ - notch_designed_depth_db_) > 0.25f) {
    notch_active_ = hum != 0 && hum_depth_db_ > 0.3f;
    for (auto& bank : notches_) {
      for (int h = 1; h <= 8; ++h) {
        Biquad& f = bank[static_cast<std::size_t>(h - 1)];
        // Limited for the design call; harmonics above 0.45 of the sample rate become identity
        // below.
        const double hz = std::min(static_cast<double>(h) * hum, 0.49 * fs_);
        if (!notch_active_ || static_cast<double>(h) * hum > 0.45 * fs_) {
          f.set_identity();
          continue;
        }
        // The fundamental is cut by only 60 percent of the depth: at 12 dB it loses 7.2 dB and the
        // harmonics lose 12.
        const double gain = h == 1 ? -0.6 * hum_depth_db_ : -static_cast<double>(hum_depth_db_);
        // A Q of frequency / 2.5 keeps the notches about 2.5 Hz wide up to 300 Hz, where the cap
        // of 120 takes over. The 50 Hz notch gets Q = 20; the one at 400 Hz would get 160 and is
        // held at 120.
        design_peak(f, fs_, hz, gain, std::min(static_cast<double>(h) * hum / 2.5, 120.0));
      }
    }
    notch_designed_hz_ = hum;
    notch_designed_depth_db_ = hum_depth_db_;
  }

  // applied_ is the wanted curve. The filters get the gains solved from it, so the tolerance below
  // is tested on the solved gains.
  const BandValues gains = solve_band_gains(applied_);
  for (std::size_t i = 0; i < band_count; ++i) {
    if (!force && std::abs(gains[i] - band_designed_db_[i]) <= 0.02f) continue;
    for (auto& bank : bands_) design_peak_alpha(bank[i], fs_, std::min(band_hz[i], 0.49 * fs_), gains[i], 3.4);
    band_designed_db_[i] = gains[i];
  }

  if (force || settings.low != low_designed_db_) {
    for (auto& f : low_shelf_) design_low_shelf(f, fs_, 110.0, settings.low);
    low_designed_db_ = settings.low;
  }
  if (force || settings.bite != bite_designed_db_) {
    for (auto& f : bite_peak_) design_peak_alpha(f, fs_, std::min(1800.0, 0.49 * fs_), settings.bite, 1.8);
    bite_designed_db_ = settings.bite;
  }

  if (force) {
    for (auto& pair : split_)
      for (auto& f : pair) design_low_pass(f, 2.0 * fs_, std::min(0.45 * 2.0 * fs_, 200.0));
    detector_smoothing_ = std::exp(-1.0 / (0.008 * fs_));
    input_power_coefficient_ = std::exp(-1.0 / (0.3 * fs_));
  }
}

// Tracks how loud the player is and ignores the gaps: a level counts when it is above -75 dB, 12
// dB above the learned noise and no more than 24 dB below the current estimate. The first level
// that counts is taken over directly. With adapting off, the estimate and the level match hold
// still.
void Engine::follow_level() {
  const double level = db_of_power(input_power_ + 1e-14);
  noise_reference_db_ = reducer_.learned() ? reducer_.noise_level_db() : -100.0f;
  if (level > std::max(-75.0, noise_reference_db_ + 12.0) && adapt_ &&
      (level > program_level_db_ - 24.0 || !follower_started_)) {
    if (!follower_started_) {
      follower_started_ = true;
      program_level_db_ = static_cast<float>(level);
    }
    // Rises with 0.4 s and falls with 4 s, so quiet passages pull the estimate down slowly.
    const double t = level > program_level_db_ ? 0.4 : 4.0;
    program_level_db_ += static_cast<float>((level - program_level_db_) * tick_coefficient(t, fs_));
    // Brings the program level to -18 dB for the stages behind it. A level of -30 asks for +12 dB;
    // -50 would ask for 32 and gets the limit of 30.
    level_match_target_db_ = std::clamp(-18.0f - program_level_db_, -18.0f, 30.0f);
  }
  analyser_.set_context(program_level_db_, noise_reference_db_, adapt_);
}

// Maps the amounts to dynamics settings. With punch at 0 the ratio is 1 and the slope 0, so
// nothing is compressed; at 1 the threshold is -27 dB, the ratio is the profile's offset plus 5
// and the attack is 0.8 times the profile's. Clean at 1 lets the expander go 14 dB down.
DynamicsCoefficients dynamics_coefficients(float punch_amount, float clean_amount, const CharacterProfile& prof,
                                           double fs) {
  const double p = punch_amount;
  const double pc = std::clamp(p, 0.0, 1.2);
  DynamicsCoefficients d{};
  d.threshold_db = -13.0 * pc - 14.0;
  d.ratio = (prof.ratio_offset + 4.0) * pc + 1.0;
  d.slope = 1.0 - 1.0 / d.ratio;
  d.attack = time_coefficient((1.2 - 0.4 * std::clamp(p, 0.0, 1.0)) * prof.attack_ms / 1000.0, fs);
  d.release_fast = time_coefficient(prof.fast_release_ms / 1000.0, fs);
  d.release_slow = time_coefficient(prof.slow_release_ms / 1000.0, fs);
  d.slap_amount = std::clamp(1.4 * p, 0.0, 1.0);
  d.boom_depth = std::clamp(0.9 * p, 0.0, 1.2);
  d.expander_range_db = std::clamp(static_cast<double>(clean_amount), 0.0, 1.2) * 14.0;
  return d;
}

// Reduction in dB for a level over the threshold, with a soft knee 10 dB wide. The parabola meets
// zero at -5 and the straight line at +5 without a step or a kink: at +5 it gives slope * 100 / 20
// = 5 * slope, and at the threshold itself 1.25 * slope.
double gain_computer(double over, double slope) {
  if (over > 5.0) return over * slope;
  if (over > -5.0) return slope * (over + 5.0) * (over + 5.0) / 20.0;
  return 0.0;
}

// The amount sets both how hard the curve is driven and how much of it is mixed in. A macro of 1
// with a profile drive of 0.5 gives amount 0.5, drive 3.1, full mix 0.65 and split mix 0.6.
SaturationShape saturation_shape(float macro, const CharacterProfile& prof) {
  SaturationShape s{};
  s.amount = std::min(std::max(static_cast<double>(macro), 0.0), 1.3) * prof.drive;
  s.drive = 5.0 * s.amount + 0.6;
  s.bias = 0.25 * prof.bias;
  s.full_mix = std::clamp(1.3 * s.amount, 0.0, 1.0);
  s.split_mix = std::clamp(1.2 * s.amount, 0.0, 1.0);
  return s;
}

float high_pass_goal(const CharacterProfile& prof, float lowest_note_hz) {
  return std::clamp(static_cast<float>(prof.high_pass_ratio) * lowest_note_hz, 18.0f, 40.0f);
}

// Compares the measured spectrum with the character's target and returns a correction in dB per
// band. The result changes the balance between bands and aims to leave the overall power as it
// was.
BandValues eq_correction(const BandValues& measured, const BandValues& noise, float lowest_note_hz,
                         float high_pass_hz, double fs, const CharacterProfile& prof) {
  Biquad hp;
  design_high_pass(hp, fs, high_pass_hz);
  std::array<double, band_count> raw{}, c{};
  double weighted = 0.0, weights = 0.0;
  for (std::size_t i = 0; i < band_count; ++i) {
    const double h = biquad_magnitude_db(hp, fs, band_hz[i]);
    // The high-pass response is added to the measurement because the analyser is fed before that
    // filter. Without it, the EQ would misjudge the lowest bands.
    raw[i] = base_target_db[i] + prof.offsets_db[i] - (h + measured[i]);
    weighted += band_weight[i] * raw[i];
    weights += band_weight[i];
  }
  // Taking out the weighted mean leaves only the shape; how loud the input is does not matter
  // here.
  const double mean = weighted / weights;
  for (std::size_t i = 0; i < band_count; ++i) {
    c[i] = raw[i] - mean;
    // Boosts are dropped where the band is less than 10 dB above the noise or lies well below the
    // lowest note, since they would lift noise or rumble. Cuts pass.
    if (c[i] > 0.0 && (measured[i] < noise[i] + 10.0f || band_hz[i] < 0.8 * lowest_note_hz)) c[i] = 0.0;
    c[i] = std::clamp(c[i], -12.0, 10.0);
  }
  std::array<double, band_count> smoothed{};
  for (std::size_t i = 0; i < band_count; ++i) {
    const double before = c[i == 0 ? 0 : i - 1];
    const double after = c[i == band_count - 1 ? i : i + 1];
    // Spreads corrections over their neighbours, and the end bands count themselves as the missing
    // neighbour. Values of 0, 8, 0 in the middle of the range become 2, 4, 2 when the bands around
    // them are 0.
    smoothed[i] = 0.25 * before + 0.5 * c[i] + 0.25 * after;
  }
  c = smoothed;
  std::array<double, band_count> max_boost{};
  for (std::size_t i = 0; i < band_count; ++i)
    max_boost[i] = std::max(0.0, std::min(prof.offsets_db[i], 0.0) + base_boost_limit_db[i]);
  // delta is the change in total power the correction would cause, and subtracting it keeps the
  // loudness. Clamping afterwards disturbs the balance again, so a second pass corrects what is
  // left.
  for (int pass = 0; pass < 2; ++pass) {
    double p = 0.0, q = 0.0;
    for (std::size_t i = 0; i < band_count; ++i) {
      const double m = std::pow(10.0, measured[i] / 10.0);
      p += m;
      q += std::pow(10.0, c[i] / 10.0) * m;
    }
    const double delta = 10.0 * std::log10(q / std::max(p, 1e-30));
    for (std::size_t i = 0; i < band_count; ++i) c[i] = std::clamp(c[i] - delta, -12.0, max_boost[i]);
  }
  BandValues out{};
  for (std::size_t i = 0; i < band_count; ++i) out[i] = static_cast<float>(c[i]);
  return out;
}

void Engine::update_target() {
  const BandValues c = eq_correction(analyser_.band_levels(), analyser_.noise_band_levels(),
                                     analyser_.lowest_note_hz(), high_pass_hz_, fs_, *profile_);
  const double k = tick_coefficient(1.5, fs_);
  for (std::size_t i = 0; i < band_count; ++i) target_[i] += static_cast<float>((c[i] - target_[i]) * k);
}

// follow_level runs first so the analyser gets a fresh context, and update_filters last so it
// designs from the values moved here. With adapting off, target_ freezes but applied_ still
// follows the TONE amount.
void Engine::control_tick() {
  follow_level();
  if (analyser_.analysed() && adapt_) update_target();
  const double k = tick_coefficient(0.05, fs_);
  const float tone = std::clamp(amounts_.tone, 0.0f, 1.3f);
  for (std::size_t i = 0; i < band_count; ++i)
    applied_[i] += static_cast<float>((std::clamp(target_[i] * tone, -10.0f, 10.0f) - applied_[i]) * k);
  high_pass_on_ = settings.drae > 0.5f;
  const float goal = high_pass_goal(*profile_, analyser_.lowest_note_hz());
  high_pass_hz_ += (goal - high_pass_hz_) * 0.01f;
  // Once hum has been found, confidence counts as at least 0.5. With clean at 1 and full
  // confidence the notches reach 18 dB.
  hum_depth_db_ = hum_.hum_hz() != 0
                      ? std::max(hum_.confidence(), 0.5f) * std::clamp(amounts_.clean, 0.0f, 1.2f) * 18.0f
                      : 0.0f;
  update_filters(false);
}

void Engine::process(float* const* ch, int channel_count, int samples) {
  const int n = std::min(channels_, channel_count);
  amounts_ = macro_amounts(settings);
  profile_ = &character_table[static_cast<std::size_t>(std::clamp(settings.character, 0, character_count - 1))];
  adapt_ = settings.auto_adapt;
  const double lm_coefficient = std::exp(-1.0 / (1.2 * fs_));

  if (n >= 1 && samples > 0) {
    const float depth_db = std::clamp(26.0f * amounts_.clean, 0.0f, 32.0f);
    const float over_subtraction = 1.3f + 0.7f * std::clamp(amounts_.clean, 0.0f, 1.0f);
    // These constants need many exp, pow and tanh calls, so they are worked out once per block,
    // after the amounts and profile above have been refreshed.
    const StageC stage_c = stage_c_constants();
    // The stages run sample by sample, one after the other, so that what the
    // learning hands on (levels, designs, the noise profile) reaches the later
    // stages at the same sample whatever the host's block size.
    for (int t = 0; t < samples; ++t) {
      // Stage A: analysis, control ticks, rumble high-pass and hum notches.
      const int countdown = tick_countdown_--;
      if (countdown <= 0) {
        tick_countdown_ = 32;
        control_tick();
      }
      level_match_gain_db_ = static_cast<float>(level_match_target_db_ +
                                                (level_match_gain_db_ - level_match_target_db_) * lm_coefficient);
      // The mix is taken before the high-pass and notches overwrite ch in place, so the analyser
      // and hum detector see the untouched input.
      float mean = 0.0f;
      for (int c = 0; c < n; ++c) mean += ch[c][t];
      mean /= static_cast<float>(n);
      analyser_.push(mean, hum_);
      input_power_ = input_power_coefficient_ * input_power_ + (1.0 - input_power_coefficient_) * mean * mean;
      for (int c = 0; c < n; ++c) {
        const auto i = static_cast<std::size_t>(c);
        float x = ch[c][t];
        if (high_pass_on_) x = high_pass_[i].process(x);
        if (notch_active_)
          for (auto& f : notches_[i]) x = f.process(x);
        ch[c][t] = x;
      }

      // Stage B: the noise reducer.
      reducer_.set_block(depth_db, over_subtraction, program_level_db_, settings.listen);
      for (int c = 0; c < n; ++c) ch[c][t] = reducer_.exchange(c, ch[c][t]);
      // Moves on once per sample, after all channels have exchanged theirs; it must not go inside
      // the channel loop.
      reducer_.advance();

      // Stage C.
      if (settings.listen)
        stage_c_listen(ch, n, t);
      else
        stage_c_main(ch, n, t, stage_c);

      // Runs 0 to 31 and wraps. Stage C uses it to spread out its costlier updates.
      phase_ = (phase_ + 1) & 31;
      if (phase_ == 0) {
        for (int c = 0; c < n; ++c) {
          const auto i = static_cast<std::size_t>(c);
          high_pass_[i].flush_tiny_state();
          for (auto& f : bands_[i]) f.flush_tiny_state();
        }
      }
    }
  }

  float previous = telemetry.gain_reduction_db.load(std::memory_order_relaxed);
  const auto block_max = static_cast<float>(block_reduction_max_);
  // Raises the published maximum without losing a larger one. The editor may zero the value in
  // between; the exchange then fails, reloads previous, and the loop tests again.
  while (block_max > previous && !telemetry.gain_reduction_db.compare_exchange_weak(previous, block_max)) {
  }
  block_reduction_max_ = 0.0;
  telemetry.noise_floor_db = reducer_.learned() ? reducer_.noise_level_db() : -120.0f;
  telemetry.pitch_hz = analyser_.pitch_hz();
  telemetry.lowest_note_hz = analyser_.lowest_note_hz();
  telemetry.hum_hz = hum_.hum_hz();
  telemetry.high_pass_hz = high_pass_hz_;
  telemetry.low_db = settings.low;
  telemetry.bite_db = settings.bite;
  telemetry.boom_cut_db = static_cast<float>(boom_gain_db_);
  telemetry.analysed = analyser_.analysed();
  for (std::size_t i = 0; i < band_count; ++i) telemetry.eq_curve_db[i] = applied_[i];
}

// Relies on strict IEEE arithmetic: a build with fast-math may turn v * 0.0 into 0 and the test
// would always pass. Adding z1 and z2 first loses nothing, since an infinity or NaN survives the
// sum and opposite infinities give NaN.
bool Engine::state_is_finite() const {
  // A NaN or an infinity times 0 is NaN, any finite value gives 0, so a large
  // but finite state never counts as broken.
  double broken = 0.0;
  const auto add = [&broken](double v) { broken += v * 0.0; };
  for (const double v : {input_power_, static_cast<double>(program_level_db_), static_cast<double>(level_match_gain_db_),
                         static_cast<double>(level_match_target_db_), detector_power_, reduction_db_, release_weight_,
                         slap_db_, expander_gain_db_, static_cast<double>(makeup_db_), k0_, k1_, low_power_,
                         mid_power_, boom_average_, boom_gain_db_, static_cast<double>(compensation_), p_in_, p_out_,
                         static_cast<double>(high_pass_hz_), static_cast<double>(hum_depth_db_)})
    add(v);
  for (const Biquad* f : {&detector_high_pass_, &boom_low_pass_, &boom_band_pass_}) add(f->z1 + f->z2);
  for (std::size_t c = 0; c < 2; ++c) {
    for (const Biquad& f : notches_[c]) add(f.z1 + f.z2);
    for (const Biquad& f : bands_[c]) add(f.z1 + f.z2);
    for (const Biquad& f : split_[c]) add(f.z1 + f.z2);
    for (const Biquad* f : {&high_pass_[c], &low_shelf_[c], &bite_peak_[c], &boom_shelf_[c]}) add(f->z1 + f->z2);
  }
  for (const float v : target_) add(v);
  for (const float v : applied_) add(v);
  return broken == 0.0;
}

Engine::StageC Engine::stage_c_constants() const {
  const CharacterProfile& prof = *profile_;
  const DynamicsCoefficients dyn = dynamics_coefficients(amounts_.punch, amounts_.clean, prof, fs_);
  StageC k{};
  k.threshold = dyn.threshold_db;
  k.slope = dyn.slope;
  k.attack = dyn.attack;
  k.release_fast = dyn.release_fast;
  k.release_slow = dyn.release_slow;
  k.release_weight = std::exp(-1.0 / fs_);
  k.slap_attack = std::exp(-1.0 / (0.0008 * fs_));
  k.slap_release = std::exp(-1.0 / (0.06 * fs_));
  k.slap_amount = dyn.slap_amount;
  k.boom_depth = dyn.boom_depth;
  k.boom_smoothing = std::exp(-1.0 / (0.05 * fs_));
  k.boom_avg_smoothing = std::exp(-1.0 / (4.0 * fs_));
  k.expander_open = std::exp(-1.0 / (0.002 * fs_));
  k.expander_close = std::exp(-1.0 / (0.15 * fs_));
  k.expander_range = dyn.expander_range_db;
  k.makeup_smoothing = std::exp(-1.0 / (2.5 * fs_));

  const SaturationShape shape = saturation_shape(amounts_.macro, prof);
  k.drive = static_cast<float>(shape.drive);
  k.bias = static_cast<float>(shape.bias);
  k.full_mix = static_cast<float>(shape.full_mix);
  k.split_mix = static_cast<float>(shape.split_mix);
  k.output_gain = std::pow(10.0f, settings.output / 20.0f);
  k.power_smoothing = std::exp(-1.0 / (0.4 * fs_));
  // The curve's output for silence. Stage C subtracts it, so a bias adds asymmetry without putting
  // an offset on a silent input.
  k.t0 = std::tanh(k.drive * k.bias);
  // The slope of the tanh curve at zero input; dividing by it gives small signals unity gain. With
  // bias 0 and drive 3.1 the norm is 4.34: an input of 0.01 comes out almost unchanged, while 0.5
  // comes out near 0.22.
  k.full_norm = 1.4f * k.drive * (1.0f - k.t0 * k.t0);
  k.split_norm = 2.0f * k.drive * (1.0f - k.t0 * k.t0);
  k.saturate = shape.amount > 0.001;
  return k;
}

// Sends the sample through the same lookahead and half-band pair as stage_c_main, so switching
// LISTEN keeps the timing.
void Engine::stage_c_listen(float* const* ch, int n, int t) {
  const float output_gain = std::pow(10.0f, settings.output / 20.0f);
  const int size = lookahead_ + 5;
  const int read = (lookahead_pos_ - lookahead_ + size) % size;
  for (int c = 0; c < n; ++c) {
    const auto i = static_cast<std::size_t>(c);
    auto& line = lookahead_line_[i];
    line[static_cast<std::size_t>(lookahead_pos_)] = ch[c][t];
    const float delayed = line[static_cast<std::size_t>(read)];
    float y0, y1;
    halfband_[i].upsample(delayed, y0, y1);
    ch[c][t] = halfband_[i].downsample(y0, y1) * output_gain;
  }
  lookahead_pos_ = (lookahead_pos_ + 1) % size;
}

// Everything after the reducer for one sample. One set of gains is computed from the channel mean
// and the highest peak and applied to all channels, so the stereo image does not shift.
void Engine::stage_c_main(float* const* ch, int n, int t, const StageC& k) {
  const CharacterProfile& prof = *profile_;
  const double thr = k.threshold;
  const float drive = k.drive;
  const float bias = k.bias;
  const float t0 = k.t0;
  const double expander_floor = reducer_.learned() ? reducer_.noise_level_db() + 9.0 : -91.0;
  const int size = lookahead_ + 5;
  std::array<float, 2> y{};

  // Adaptive bands, LOW and BITE.
  float e = 0.0f;
  for (int c = 0; c < n; ++c) {
    const auto i = static_cast<std::size_t>(c);
    float x = ch[c][t];
    for (auto& f : bands_[i]) x = f.process(x);
    x = low_shelf_[i].process(x);
    x = bite_peak_[i].process(x);
    y[i] = x;
    e += x;
  }
  e /= static_cast<float>(n);

  // Boom detector and shelf.
  const double a = boom_low_pass_.process(e);
  const double b = boom_band_pass_.process(e);
  low_power_ = k.boom_smoothing * low_power_ + (1.0 - k.boom_smoothing) * a * a;
  mid_power_ = k.boom_smoothing * mid_power_ + (1.0 - k.boom_smoothing) * b * b;
  double excess = 0.0;
  // Only while the player is sounding do the ratio and its average move; in gaps excess stays 0
  // and the shelf relaxes.
  if (db_of_power(low_power_ + mid_power_) > program_level_db_ - 24.0) {
    const double r = db_of_power(low_power_ + 1e-14) - db_of_power(mid_power_ + 1e-14);
    if (!boom_started_) {
      // Starting from the first ratio keeps the 4 s average from having to climb from 0, which
      // would look like a boom.
      boom_started_ = true;
      boom_average_ = r;
    } else {
      boom_average_ = k.boom_avg_smoothing * boom_average_ + (1.0 - k.boom_avg_smoothing) * r;
    }
    // A boom is low end that stands out from this player's own average by more than 1.5 dB. A
    // ratio of 8.5 against an average of 3 gives 4, and with a depth of 0.9 a target of -2.52 dB.
    excess = std::clamp(r - boom_average_ - 1.5, 0.0, 10.0);
  }
  const double boom_target = -0.7 * excess * k.boom_depth;
  // Goes into a cut ten times faster than it comes out, about 200 samples against 2000.
  boom_gain_db_ = boom_gain_db_ > boom_target ? 0.995 * boom_gain_db_ + 0.005 * boom_target
                                              : 0.9995 * boom_gain_db_ + 0.0005 * boom_target;
  if ((phase_ & 15) == 0 && std::abs(boom_gain_db_ - boom_designed_db_) > 0.05) {
    for (auto& f : boom_shelf_) design_low_shelf(f, fs_, 130.0, boom_gain_db_);
    boom_designed_db_ = boom_gain_db_;
  }
  float peak = 0.0f;
  for (int c = 0; c < n; ++c) {
    const auto i = static_cast<std::size_t>(c);
    y[i] = boom_shelf_[i].process(y[i]);
    peak = std::max(peak, std::abs(y[i]));
  }

  // Detector and gain computer.
  const double s = detector_high_pass_.process(e);
  detector_power_ = detector_smoothing_ * detector_power_ + (1.0 - detector_smoothing_) * s * s;
  // The 3 dB make a sine's RMS read as its peak, and the match gain puts the level on the scale of
  // the threshold. With -20 dB RMS and a 12 dB match the level is -5; against a threshold of -27
  // that is 22 dB over.
  const double level = db_of_power(detector_power_ + 1e-14) + 3.0 + level_match_gain_db_;
  const double over = level - thr;
  const double wanted = gain_computer(over, k.slope);
  if (wanted > reduction_db_) {
    reduction_db_ = k.attack * reduction_db_ + (1.0 - k.attack) * wanted;
  } else {
    // The weight climbs over about a second while more than 1 dB is being reduced. A short peak
    // therefore recovers near the fast release, and sustained compression drifts towards the slow
    // one.
    const double r = k.release_fast + (k.release_slow - k.release_fast) * release_weight_;
    reduction_db_ = r * reduction_db_ + (1.0 - r) * wanted;
  }
  release_weight_ = k.release_weight * release_weight_ + (1.0 - k.release_weight) * (reduction_db_ > 1.0 ? 1.0 : 0.0);

  // Slap-peak limiter.
  const double pk = 20.0 * std::log10(std::max(peak + 1e-9, 1e-12)) + level_match_gain_db_ - reduction_db_;
  const double slap_target = pk > thr + 9.0 ? k.slap_amount * (pk - thr - 9.0) * 0.875 : 0.0;
  const double slap_k = slap_target > slap_db_ ? k.slap_attack : k.slap_release;
  slap_db_ = slap_k * slap_db_ + (1.0 - slap_k) * slap_target;
  const double total = reduction_db_ + slap_db_;
  block_reduction_max_ = std::max(block_reduction_max_, total);

  // Expander between notes.
  const double raw = level - level_match_gain_db_;
  const double j = std::max(static_cast<double>(program_level_db_) - 34.0, expander_floor);
  // Pulls down 1.5 dB for each dB below j. With j at -64 a level of -70 gives -9 dB if the range
  // allows. makeup_db_ widens the range so the makeup gain does not raise the noise between notes.
  const double expander_target = j > raw ? -std::min((j - raw) * 1.5, k.expander_range + makeup_db_) : 0.0;
  const double ek = expander_target > expander_gain_db_ ? k.expander_open : k.expander_close;
  expander_gain_db_ = ek * expander_gain_db_ + (1.0 - ek) * expander_target;

  const float lm_factor = std::pow(10.0f, level_match_gain_db_ / 20.0f);
  // The match gain goes in before the saturation and is divided out at the output, so quiet and
  // loud basses meet the curve at a similar level.
  const float processing = static_cast<float>(std::pow(10.0, (makeup_db_ - total + expander_gain_db_) / 20.0)) * lm_factor;

  // Lookahead, saturation, alignment and output.
  const int read = (lookahead_pos_ - lookahead_ + size) % size;
  double p_in_sum = 0.0, s_in = 0.0, s_out = 0.0;
  for (int c = 0; c < n; ++c) {
    const auto i = static_cast<std::size_t>(c);
    auto& line = lookahead_line_[i];
    line[static_cast<std::size_t>(lookahead_pos_)] = y[i];
    const float delayed = line[static_cast<std::size_t>(read)];
    p_in_sum += static_cast<double>(delayed) * delayed;
    const float u = delayed * processing;

    float z[2];
    halfband_[i].upsample(u, z[0], z[1]);
    if (k.saturate) {
      for (float& v : z) {
        if (prof.split) {
          // Two low-passes in a row at the doubled rate give the part that bypasses the curve; hi
          // is the rest, so lo + hi is exactly v and a mix of 0 changes nothing.
          float lo = split_[i][0].process(v);
          lo = split_[i][1].process(lo);
          const float hi = v - lo;
          const float g = (std::tanh(drive * (2.0f * hi + bias)) - t0) / k.split_norm;
          v = lo + hi + k.split_mix * (g - hi);
        } else {
          const float f = (std::tanh(drive * (1.4f * v + bias)) - t0) / k.full_norm;
          v = v + k.full_mix * (f - v);
        }
      }
    }
    const float v = halfband_[i].downsample(z[0], z[1]);
    auto& align = align_[i];
    align[static_cast<std::size_t>(align_pos_)] = u;
    // Delays the unsaturated signal by the 23 samples of the half-band pair so both powers cover
    // the same audio. With the position at 5, slot (5 - 23 + 26) % 26 = 8 is read.
    const float ua = align[static_cast<std::size_t>((align_pos_ - 23 + 26) % 26)];
    ch[c][t] = v * compensation_ * k.output_gain / lm_factor;
    s_in += static_cast<double>(ua) * ua;
    s_out += static_cast<double>(v) * v;
  }
  lookahead_pos_ = (lookahead_pos_ + 1) % size;
  align_pos_ = (align_pos_ + 1) % 26;

  // Quiet passages are left out, so the makeup holds through rests.
  if (level > -30.0) {
    k0_ = k.makeup_smoothing * k0_ + (1.0 - k.makeup_smoothing) * p_in_sum;
    // k0_ averages the power before reduction and k1_ after it, so their ratio is the average
    // reduction weighted by power. A steady 6 dB reduction settles at 6 dB of makeup.
    k1_ = k.makeup_smoothing * k1_ + (1.0 - k.makeup_smoothing) * p_in_sum * std::pow(10.0, -total / 10.0);
    if (phase_ == 0 && k0_ > 1e-12)
      makeup_db_ = static_cast<float>(std::clamp(db_of_power(k0_ / std::max(k1_, 1e-14)), 0.0, 24.0));
  }
  p_in_ = k.power_smoothing * p_in_ + (1.0 - k.power_smoothing) * s_in;
  p_out_ = k.power_smoothing * p_out_ + (1.0 - k.power_smoothing) * s_out;
  // Undoes the loudness change of the saturation. If the output has half the input's power, the
  // factor becomes 1.414. Near silence the last value is kept, since the ratio would mean little.
  if (phase_ == 0 && p_in_ > 1e-9)
    compensation_ = static_cast<float>(std::clamp(std::sqrt(p_in_ / std::max(p_out_, 1e-12)), 0.5, 2.5));
}

}  // namespace drae
