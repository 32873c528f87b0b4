/*
 * Adds a tone an octave below the low end of a signal. Each channel isolates two neighbouring bass
 * bands, a Divider flips the sign of each band on every other cycle, and a low-pass keeps mainly
 * the halved frequency. The two subs and an optional low-passed direct path are summed, driven
 * through a waveshaper, filtered again and blended with the dry signal. Parameter changes go
 * through update(), which sets smoother targets and redesigns the filters, while process() steps
 * the smoothers and runs the audio. The filters exist only once prepare() has created the
 * channels.
 */
#include "davud/dsp/plugins/subharmonic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_dsp::plugins::harmonic {

namespace {

// The values index the parameter list in subharmonic_info() by position, so both must keep the
// same order.
enum SubParam : std::size_t {
  kInput, kRange, kLowerGain, kUpperGain, kDirectGain, kLowerSolo, kUpperSolo, kDirectSolo,
  kSubDrive, kCharacter, kHpFreq, kHpQ, kLpFreq, kLpQ, kMix, kWetSolo, kOutput,
};

// Same order as the labels of the character parameter, whose rounded value is compared with these.
enum Character : std::size_t { kCleanI, kCleanII, kResonantI, kResonantII, kDistortI, kDistortII };

constexpr float kDistortBias = 0.25f;

// Rounds a choice parameter to its index: 1.6 gives 2. Zero, negative, subnormal, infinite and NaN
// values give 0. There is no upper limit here, so the code that uses the index needs a default
// case.
std::size_t sub_choice(float value) {
  if (!(value > 0.0f && std::isnormal(value))) return 0;
  return static_cast<std::size_t>(std::lround(value));
}

// Decibels to linear gain, with exact silence at or below the floor: at a floor of -120, -120 dB
// gives 0 and not 0.000001. NaN is silent too, and the cap of 200 dB keeps the result finite in a
// float (1e10 at most).
float gain_floor(float db, float floor_db) {
  if (std::isnan(db) || db <= floor_db) return 0.0f;
  return static_cast<float>(std::pow(10.0, std::min(db, 200.0f) / 20.0));
}

struct Edges {
  double lower, upper;
};

// Centre frequencies in Hz of the two bands. Index 2 and anything out of range take the default
// pair.
Edges edges(std::size_t range) {
  switch (range) {
    case 0: return {120, 180};
    case 1: return {80, 120};
    case 3: return {40, 60};
    default: return {60, 90};
  }
}

bool finite_coeffs(const Coeffs& c) {
  return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) && std::isfinite(c.a2);
}

// Band-pass with unity gain at its centre and a Q of 2 (alpha is sin(w) / 2Q). A NaN frequency
// passes through the clamp, so the coefficients are checked and the filter falls back to identity.
Coeffs band_pass(double f, double fs) {
  f = std::clamp(f, 1.0, 0.49 * fs);
  const double w = 2.0 * std::numbers::pi * f / fs;
  const double alpha = std::sin(w) / 4.0;
  const double a0 = 1.0 + alpha;
  const Coeffs c{static_cast<float>(alpha / a0), 0.0f, static_cast<float>(-alpha / a0), static_cast<float>(-2.0 * std::cos(w) / a0),
                 static_cast<float>((1.0 - alpha) / a0)};
  return finite_coeffs(c) ? c : Coeffs::identity();
}

// The divisor is twice the Q: the square root of 2 gives 0.707, 4 gives 2 and 8 gives 4.
Coeffs sub_low_pass(double f, double divisor, double fs) {
  f = std::clamp(f, 1.0, 0.49 * fs);
  const double w = 2.0 * std::numbers::pi * f / fs;
  const double alpha = std::sin(w) / divisor;
  const double a0 = 1.0 + alpha;
  const double cw = std::cos(w);
  const auto b0 = static_cast<float>((1.0 - cw) / 2.0 / a0);
  const Coeffs c{b0, static_cast<float>((1.0 - cw) / a0), b0, static_cast<float>(-2.0 * cw / a0), static_cast<float>((1.0 - alpha) / a0)};
  return finite_coeffs(c) ? c : Coeffs::identity();
}

}  // namespace

const PluginInfo& subharmonic_info() {
  static const PluginInfo info{
      "subharmonic",
      "Deep Sub",
      "Deep",
      {
          {"input", "Input", -18, 18, 0, Unit::Db, Taper::Linear, {}},
          {"range", "Range", 0, 3, 2, Unit::Choice, Taper::Linear, {"120-180 Hz", "80-120 Hz", "60-90 Hz", "40-60 Hz"}},
          {"lower_gain", "Lower Gain", -120, 24, 0, Unit::Db, Taper::Linear, {}},
          {"upper_gain", "Upper Gain", -120, 24, -6, Unit::Db, Taper::Linear, {}},
          {"direct_gain", "Direct Gain", -120, 24, -120, Unit::Db, Taper::Linear, {}},
          {"lower_solo", "Lower Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"upper_solo", "Upper Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"direct_solo", "Direct Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"drive", "Drive", -18, 18, 0, Unit::Db, Taper::Linear, {}},
          {"character", "Character", 0, 5, 0, Unit::Choice, Taper::Linear, {"Clean I", "Clean II", "Resonant I", "Resonant II", "Distort I", "Distort II"}},
          {"hp_freq", "HP Freq", 5, 1000, 20, Unit::Hz, Taper::Log, {}},
          {"hp_q", "HP Q", 0.1f, 5, 0.707f, Unit::None, Taper::Log, {}},
          {"lp_freq", "LP Freq", 5, 1000, 200, Unit::Hz, Taper::Log, {}},
          {"lp_q", "LP Q", 0.1f, 5, 0.707f, Unit::None, Taper::Log, {}},
          {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"wet_solo", "Wet Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"output", "Output", -18, 18, 0, Unit::Db, Taper::Linear, {}},
      },
      Category::Harmonic,
      false};
  return info;
}

// The polarity flips once per input cycle, when the signal rises past +10 % of its envelope after
// having been below -10 %. The sign pattern thus repeats every two cycles, and a 60 Hz sine
// becomes mostly 30 Hz and 90 Hz. The two thresholds keep small wiggles around zero from flipping
// it again.
float Divider::step(float v, float decay) {
  const float magnitude = std::fabs(v);
  // Rises at once to a new peak and then decays, so the thresholds follow the signal's level.
  envelope = flush(magnitude > envelope ? magnitude : envelope * decay);
  if (v < -0.1f * envelope) {
    armed = true;
  } else if (v > 0.1f * envelope && armed) {
    armed = false;
    polarity = -polarity;
  }
  return v * polarity;
}

SubHarmonic::SubHarmonic() : params_(subharmonic_info().params) { update(); }

void SubHarmonic::update() {
  // A value that is not finite leaves the previous target in place.
  auto retarget = [](Smoother& s, float v) {
    if (std::isfinite(v)) s.target = v;
  };
  const bool lower_solo = params_.value_at(kLowerSolo) >= 0.5f;
  const bool upper_solo = params_.value_at(kUpperSolo) >= 0.5f;
  const bool direct_solo = params_.value_at(kDirectSolo) >= 0.5f;
  const bool any_solo = lower_solo || upper_solo || direct_solo;
  const float lower = gain_floor(params_.value_at(kLowerGain), -120.0f);
  const float upper = gain_floor(params_.value_at(kUpperGain), -120.0f);
  const float direct = gain_floor(params_.value_at(kDirectGain), -120.0f);
  // With any solo on, only the soloed paths sound; several may be soloed together.
  retarget(lower_, !any_solo || lower_solo ? lower : 0.0f);
  retarget(upper_, !any_solo || upper_solo ? upper : 0.0f);
  retarget(direct_, !any_solo || direct_solo ? direct : 0.0f);
  retarget(input_, gain_floor(params_.value_at(kInput), -144.0f));
  retarget(drive_, gain_floor(params_.value_at(kSubDrive), -144.0f));
  retarget(output_, gain_floor(params_.value_at(kOutput), -144.0f));
  const float mix = params_.value_at(kMix) / 100.0f;
  // Both sides are at full level at 50 %. At 25 % wet is 0.5 and dry 1; at 75 % wet is 1 and dry
  // 0.5.
  retarget(wet_, std::min(2.0f * mix, 1.0f));
  const bool dry_muted = any_solo || params_.value_at(kWetSolo) >= 0.5f;
  retarget(dry_, dry_muted ? 0.0f : std::min(2.0f * (1.0f - mix), 1.0f));
  decay_ = one_pole_seconds(0.05, sample_rate_);

  // The constructor gets here before any channel exists; prepare() calls update() again once there
  // are some.
  if (channels_.empty()) return;
  const double fs = sanitize_rate(sample_rate_);
  const Edges e = edges(sub_choice(params_.value_at(kRange)));
  const std::size_t character = sub_choice(params_.value_at(kCharacter));
  // Only the resonant characters change the sub filters; the others differ in the shaper alone.
  const double divisor = character == kResonantI ? 4.0 : character == kResonantII ? 8.0 : std::numbers::sqrt2;
  const Coeffs lower_band = band_pass(e.lower, fs);
  const Coeffs upper_band = band_pass(e.upper, fs);
  // Three quarters of the band's centre lies between the wanted half frequency and the divider's
  // next product at one and a half times: for 60 Hz, 45 between 30 and 90.
  const Coeffs lower_sub = sub_low_pass(0.75 * e.lower, divisor, fs);
  const Coeffs upper_sub = sub_low_pass(0.75 * e.upper, divisor, fs);
  const auto rate = static_cast<float>(fs);
  const Coeffs direct_lp = Coeffs::design(Shape::LowPass, static_cast<float>(e.upper), 0.70710677f, 0.0f, rate);
  const Coeffs hp = Coeffs::design(Shape::HighPass, params_.value_at(kHpFreq), params_.value_at(kHpQ), 0.0f, rate);
  const Coeffs lp = Coeffs::design(Shape::LowPass, params_.value_at(kLpFreq), params_.value_at(kLpQ), 0.0f, rate);
  for (SubChannel& c : channels_) {
    c.lower_band.set_coeffs(lower_band);
    c.upper_band.set_coeffs(upper_band);
    c.lower_sub.set_coeffs(lower_sub);
    c.upper_sub.set_coeffs(upper_sub);
    c.direct.set_coeffs(direct_lp);
    c.high_pass.set_coeffs(hp);
    c.low_pass.set_coeffs(lp);
  }
}

void SubHarmonic::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  SubChannel channel_template;
  channel_template.shaper_blocker.set_cutoff(5.0f, sample_rate_);
  channels_.assign(sane_channels(channels), channel_template);
  const float coefficient = one_pole_seconds(0.02, sample_rate_);
  for (Smoother* s : {&input_, &lower_, &upper_, &direct_, &drive_, &dry_, &wet_, &output_}) s->coefficient = coefficient;
  // Needs the channels assigned above, or it would return before designing the filters. reset()
  // follows so that the smoothers jump to the targets set here instead of gliding to them.
  update();
  reset();
}

void SubHarmonic::reset() {
  for (SubChannel& c : channels_) {
    for (Biquad* f : {&c.lower_band, &c.lower_sub, &c.upper_band, &c.upper_sub, &c.direct, &c.high_pass, &c.low_pass}) f->reset();
    c.lower = Divider{};
    c.upper = Divider{};
    c.shaper_blocker.reset();
  }
  for (Smoother* s : {&input_, &lower_, &upper_, &direct_, &drive_, &dry_, &wet_, &output_}) s->jump();
}

bool SubHarmonic::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

// Estimates the ringing of the slowest filter, pairing the lowest frequency with the highest Q
// even if they belong to different filters. A resonance decays as exp(-pi * f * t / q), so this is
// the time to fall to about 0.001. With the default parameters f is 20 and q is 2, which gives
// about 10540 samples at 48 kHz.
std::size_t SubHarmonic::tail_samples() const {
  const std::size_t character = sub_choice(params_.value_at(kCharacter));
  const double g = 0.75 * edges(sub_choice(params_.value_at(kRange))).lower;
  const double hp_f = params_.value_at(kHpFreq), lp_f = params_.value_at(kLpFreq);
  const double hp_q = params_.value_at(kHpQ), lp_q = params_.value_at(kLpQ);
  // A NaN in one filter's setting leaves the other's to decide.
  const double fmin = std::isnan(hp_f) ? lp_f : std::isnan(lp_f) ? hp_f : std::min(hp_f, lp_f);
  const double qmax = std::isnan(hp_q) ? lp_q : std::isnan(lp_q) ? hp_q : std::max(hp_q, lp_q);
  const double qc = character == kResonantI ? 2.0 : character == kResonantII ? 4.0 : 0.70710677;
  // The floor of 2 is the Q of the band-passes.
  const double q = std::max({std::isnan(qmax) ? 0.0 : qmax, qc, 2.0});
  const double f = std::max(std::isnan(fmin) ? g : std::min(fmin, g), 1.0);
  const double samples = 6.9 * q / (std::numbers::pi * f) * sample_rate_;
  // Converting a negative or non-finite double to an integer would be undefined.
  if (!std::isfinite(samples) || samples <= 0.0) return 0;
  return static_cast<std::size_t>(samples);
}

void SubHarmonic::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_.size());
  frames = frames_in(channels, n, frames);
  const std::size_t character = sub_choice(params_.value_at(kCharacter));
  const float distort_offset = std::tanh(kDistortBias);
  const float distort_scale = 1.0f / (1.0f + distort_offset);
  for (std::size_t i = 0; i < frames; ++i) {
    // Stepped once per frame, outside the channel loop, so that all channels get the same gains
    // and the glide time does not depend on their number.
    const float input = input_.step();
    const float lower = lower_.step();
    const float upper = upper_.step();
    const float direct = direct_.step();
    const float drive = drive_.step();
    const float dry = dry_.step();
    const float wet = wet_.step();
    const float output = output_.step();
    for (std::size_t j = 0; j < n; ++j) {
      SubChannel& c = channels_[j];
      const float x = channels[j][i];
      // A NaN or infinity let into the recursive filters would stay in their state, so it becomes
      // silence.
      const float s = std::isfinite(x) ? x * input : 0.0f;
      const float v = c.lower_band.process(s);
      const float y_lower = c.lower_sub.process(c.lower.step(v, decay_));
      const float z = c.upper_band.process(s);
      const float y_upper = c.upper_sub.process(c.upper.step(z, decay_));
      const float d = c.direct.process(s);
      const float y = (y_upper * upper + y_lower * lower + d * direct) * drive;
      float u = 0.0f;
      switch (character) {
        case kCleanII: u = y / std::sqrt(y * y + 1.0f); break;
        // Subtracting tanh(0.25), about 0.245, makes silence map to zero, and the scale brings the
        // negative limit to -1 (the positive one to about 0.61). The uneven shape creates a DC
        // offset, which the blocker removes.
        case kDistortI: u = c.shaper_blocker.process((std::tanh(y + kDistortBias) - distort_offset) * distort_scale); break;
        case kDistortII: u = std::clamp(y, -1.0f, 1.0f); break;
        default: u = std::tanh(y); break;
      }
      const float t = c.low_pass.process(c.high_pass.process(u));
      // The dry part is the input after its gain, so Input acts on both sides of the mix.
      channels[j][i] = (t * wet + s * dry) * output;
    }
  }
}

}  // namespace davud_dsp::plugins::harmonic
