/*
 * Runs audio in place through an equaliser bank, a compressor, a level-dependent colouring stage,
 * a soft ceiling and a DC filter. Each channel has a lane whose filter and detector state lasts
 * from block to block, while the control ramps are shared by the channels. A new rate only marks
 * the filters as stale, and process designs them again before it touches a lane. After a reset the
 * controls start on their targets instead of gliding there.
 */
#include "davud/mix/zenk6.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_mix::zenk6 {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A sample of 1.0 thus stands 22 dB above the unit level that the threshold is measured from, and
// kFromDbu undoes the scaling at the output.
constexpr double kToDbu = 12.589254117941675;    // 10^(22/20)
constexpr double kFromDbu = 0.07943282347242814;  // 10^(-22/20)

enum class Shelf { Low, High };

// Cookbook shelf with the given alpha; a gain under 1e-9 dB in size is the identity.
Section shelf(Shelf kind, double f, double gain_db, double alpha_divisor, double rate) noexcept {
  if (std::fabs(gain_db) < 1e-9) return {};
  // Square root of the linear gain: 9 dB gives a = 1.679, and the shelf settles at a * a = 2.818.
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w0 = kTwoPi * f / rate;
  const double cs = std::cos(w0);
  // The divisor is twice the Q, so 1.0 means Q 0.5 and 1.1 means Q 0.55.
  const double alpha = std::sin(w0) / alpha_divisor;
  const double t = 2.0 * std::sqrt(a) * alpha;
  double b0, b1, b2, a0, a1, a2;
  if (kind == Shelf::Low) {
    b0 = a * ((a + 1) - (a - 1) * cs + t);
    b1 = 2 * a * ((a - 1) - (a + 1) * cs);
    b2 = a * ((a + 1) - (a - 1) * cs - t);
    a0 = (a + 1) + (a - 1) * cs + t;
    a1 = -2 * ((a - 1) + (a + 1) * cs);
    a2 = (a + 1) + (a - 1) * cs - t;
  } else {
    b0 = a * ((a + 1) + (a - 1) * cs + t);
    b1 = -2 * a * ((a - 1) + (a + 1) * cs);
    b2 = a * ((a + 1) + (a - 1) * cs - t);
    a0 = (a + 1) - (a - 1) * cs + t;
    a1 = 2 * ((a - 1) - (a + 1) * cs);
    a2 = (a + 1) - (a - 1) * cs - t;
  }
  Section s;
  s.b0 = b0 / a0;
  s.b1 = b1 / a0;
  s.b2 = b2 / a0;
  s.a1 = a1 / a0;
  s.a2 = a2 / a0;
  return s;
}

Section high_pass(double f, double rate) noexcept {
  const double w0 = kTwoPi * f / rate;
  const double cs = std::cos(w0);
  // The divisor comes to the square root of two, a Q of 0.707, which gives a flat passband without
  // a peak at the corner.
  const double alpha = std::sin(w0) / (2.0 * std::numbers::sqrt2 / 2.0);
  const double a0 = 1.0 + alpha;
  Section s;
  s.b0 = (1.0 + cs) / 2.0 / a0;
  s.b1 = -(1.0 + cs) / a0;
  s.b2 = s.b0;
  s.a1 = -2.0 * cs / a0;
  s.a2 = (1.0 - alpha) / a0;
  return s;
}

// Copies coefficients, keeping the section's state.
void set_coeffs(Section& to, const Section& from) noexcept {
  to.a1 = from.a1;
  to.a2 = from.a2;
  to.b0 = from.b0;
  to.b1 = from.b1;
  to.b2 = from.b2;
}

// Anything not finite becomes lo, even plus infinity, since std::clamp would let a NaN through
// into the filter state.
double clampf(float v, double lo, double hi) noexcept {
  return std::isfinite(v) ? std::clamp(static_cast<double>(v), lo, hi) : lo;
}

// Reduction target for an excess over the threshold: a soft knee 8 dB wide.
double gain_target(double excess, double slope) noexcept {
  double k;
  if (excess <= -4.0) {
    k = 0.0;
  } else if (excess < 4.0) {
    // Meets both neighbours without a step: 0 at -4 dB and 64 / 16 = 4 at +4 dB. At the threshold
    // itself k is 1, so a slope of 0.75 asks for -0.75 dB.
    k = (excess + 4.0) * (excess + 4.0) / 16.0;
  } else {
    k = excess;
  }
  // Reduction stops at 48 dB: an excess of 20 dB with slope 3 would ask for 60.
  return -std::min(k * slope, 48.0);
}

}  // namespace

Zenk6Dsp::Zenk6Dsp() {
  // Lets the first two lanes be added during processing without these lists allocating. More
  // channels than that allocate inside process.
  lanes_.reserve(2);
  reductions_.reserve(2);
}

void Zenk6Dsp::set_rate(float rate) noexcept {
  bank_.set_rate(rate);
  // A rate that is not finite or not positive leaves the old one in force, and a change of half a
  // hertz or less does not cause a new design.
  if (std::isfinite(rate) && rate > 0.0F && std::fabs(rate - rate_) > 0.5) {
    rate_ = rate;
    designed_ = false;
  }
}

// Must leave the coefficients alone: reset keeps designed_ set, so nothing would design them
// again.
void Zenk6Dsp::clear_lane(Lane& l) noexcept {
  for (Section* s : {&l.sheen_eq[0], &l.sheen_eq[1], &l.sheen_eq[2], &l.sheen_eq[3], &l.detector_hp, &l.low_emphasis,
                     &l.low_deemphasis, &l.high_emphasis, &l.high_deemphasis}) {
    s->clear();
  }
  l.mean_square = l.slow_gain_db = l.fast_gain_db = l.feedback_sample = 0.0;
  l.dc_in = l.dc_out = l.sag = 0.0;
}

void Zenk6Dsp::reset() noexcept {
  for (Lane& l : lanes_) clear_lane(l);
  primed_ = false;
  gain_reduction_db_ = 0.0F;
  bank_.reset();
}

std::array<Section, 4> Zenk6Dsp::sheen_sections(double u, double v, double rate) noexcept {
  // Keeps corners below half the rate: at 22050 Hz the 11000 Hz shelf moves to 9922.5 Hz.
  auto f = [rate](double hz) { return std::min(0.45 * rate, hz); };
  return {shelf(Shelf::Low, f(90.0), 1.2 * u, 1.1, rate),
          shelf(Shelf::High, f(11000.0), -0.45 * u, 1.1, rate),
          shelf(Shelf::High, f(7000.0), 1.4 * v, 1.1, rate),
          shelf(Shelf::Low, f(70.0), -0.3 * v, 1.1, rate)};
}

void Zenk6Dsp::design_lanes() noexcept {
  auto f = [this](double hz) { return std::min(0.45 * rate_, hz); };
  // alpha = sin w0 (Q 0.5) for the emphasis shelves.
  const Section low = shelf(Shelf::Low, f(150.0), 9.0, 1.0, rate_);
  const Section high = shelf(Shelf::High, f(3200.0), 9.0, 1.0, rate_);
  const Section hp = high_pass(f(250.0), rate_);
  for (Lane& l : lanes_) {
    set_coeffs(l.low_emphasis, low);
    // Each de-emphasis is the exact inverse of its emphasis, so the pair cancels and only what the
    // curve between them adds is left.
    set_coeffs(l.low_deemphasis, low.inverse());
    set_coeffs(l.high_emphasis, high);
    set_coeffs(l.high_deemphasis, high.inverse());
    set_coeffs(l.detector_hp, hp);
  }
  designed_ = true;
  // The sheen strengths are never negative, so -1 forces process to design those sections too.
  sheen_designed_ = {-1.0, -1.0};
}

void Zenk6Dsp::process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
                       const davud_model::console::Zenk6& s) noexcept {
  gain_reduction_db_ = 0.0F;
  channels = std::min(channels, buffers.size());
  if (channels == 0) return;
  std::size_t n = frames;
  // The shortest channel sets the length, so no buffer is read past its end.
  for (std::size_t c = 0; c < channels; ++c) n = std::min(n, buffers[c].size());
  if (n == 0) return;

  bank_.process(buffers, channels, n, s);

  if (lanes_.size() < channels) {
    while (lanes_.size() < channels) lanes_.emplace_back();
    if (reductions_.size() < channels) reductions_.resize(channels, 0.0);
    // New lanes have no coefficients yet, so the design has to run again.
    designed_ = false;
  }
  if (!designed_) design_lanes();

  const double makeup_t = std::pow(10.0, clampf(s.gain_db, -6.0, 20.0) / 20.0);
  const double output_t = std::pow(10.0, clampf(s.output_db, -24.0, 12.0) / 20.0);
  const double blend_t = clampf(s.blend, 0.0, 1.0);
  const double comp_t = s.comp ? 1.0 : 0.0;
  // Runs from 0.04 at amount 0 to 1.0 at amount 10, so a chosen sheen is never quite off. The side
  // not chosen glides to 0.
  const double strength = 0.04 + 0.096 * clampf(s.amount, 0.0, 10.0);
  const double low_t = s.sheen == davud_model::console::Sheen::Low ? strength : 0.0;
  const double high_t = s.sheen == davud_model::console::Sheen::High ? strength : 0.0;
  if (!primed_) {
    comp_mix_ = comp_t;
    blend_mix_ = blend_t;
    makeup_ = makeup_t;
    output_ = output_t;
    sheen_low_ = low_t;
    sheen_high_ = high_t;
    primed_ = true;
  }
  // Depends on the block length, so the glide takes about the same time at any block size: 512
  // frames at 48 kHz cover 71% of the way.
  const double glide = 1.0 - std::exp(-static_cast<double>(n) / (0.0087 * rate_));
  auto approach = [glide](double& value, double target) {
    value += (target - value) * glide;
    // Without the snap a fading sheen would never reach exactly 0, and its stages would go on
    // running.
    if (std::fabs(target - value) <= 1e-5) value = target;
  };
  approach(sheen_low_, low_t);
  approach(sheen_high_, high_t);
  const double u = sheen_low_, v = sheen_high_;
  if (std::fabs(u - sheen_designed_[0]) > 1e-6 || std::fabs(v - sheen_designed_[1]) > 1e-6) {
    const auto sections = sheen_sections(u, v, rate_);
    for (Lane& l : lanes_) {
      for (std::size_t k = 0; k < 4; ++k) set_coeffs(l.sheen_eq[k], sections[k]);
    }
    sheen_designed_ = {u, v};
  }

  // Compressor constants for the block.
  const double threshold = clampf(s.threshold_dbu, -30.0, 20.0);
  const double ratio = clampf(s.ratio, 1.0, 20.0);
  const double attack = clampf(s.attack_ms, 20.0, 75.0) / 1000.0;
  const double release = clampf(s.release_ms, 100.0, 2200.0) / 1000.0;
  double ca = 1.0 - std::exp(-1.0 / (attack * rate_));
  double cr = 1.0 - std::exp(-1.0 / (release * rate_));
  double cf = 1.0 - std::exp(-1.0 / (0.0001 * rate_));
  double cm, slope;
  if (s.feedback) {
    // The loop multiplies its error by 1 - coefficient * ratio at each step, and the cap keeps
    // that at -0.6 or above, so it settles. At ratio 20 the cap is 0.08.
    const double cap = 1.6 / ratio;
    ca = std::min(ca, cap);
    cr = std::min(cr, cap);
    cf = std::min(cf, cap);
    cm = 1.0 - std::exp(-1.0 / (0.003 * rate_));
    // The feedback detector hears the reduced signal. At ratio 4, 12 dB over comes out 3 dB over,
    // and 3 * 3 = 9 dB of reduction. Feedforward reaches the same 9 as 12 * 0.75.
    slope = ratio - 1.0;
  } else {
    cm = 1.0 - std::exp(-1.0 / (0.008 * rate_));
    slope = 1.0 - 1.0 / ratio;
  }
  const double cs = 1.0 - std::exp(-1.0 / (0.0032608695652173916 * rate_));
  const double a6 = std::exp(-kTwoPi * 1.5 / rate_);
  const double a7 = std::exp(-kTwoPi * 0.8 / rate_);
  const double sag_in = 25.0 * (1.0 - a7);
  const double low_k2 = 0.0004 * u, low_k3 = 0.0000016 * u;
  const double high_k2 = 0.0004 * v, high_k3 = 0.0000016 * v;
  const double sag_depth = (4.0 * (u + v) + 1.0) * 0.00000095;
  // Keeps the compressor running while its mix fades out, so that switching it off does not click.
  const bool detect = s.comp || comp_mix_ > 1e-6;
  const bool link = s.link && channels > 1;
  double largest = 0.0;

  for (std::size_t i = 0; i < n; ++i) {
    comp_mix_ += (comp_t - comp_mix_) * cs;
    blend_mix_ += (blend_t - blend_mix_) * cs;
    makeup_ += (makeup_t - makeup_) * cs;
    output_ += (output_t - output_) * cs;
    if (detect) {
      // Detection runs for the whole frame before a lane is changed, because linking needs the
      // reductions of all channels.
      for (std::size_t j = 0; j < channels; ++j) {
        Lane& l = lanes_[j];
        const double q = s.feedback ? l.feedback_sample : static_cast<double>(buffers[j][i]) * kToDbu;
        l.mean_square += (q * q - l.mean_square) * cm;
        const double t = gain_target(10.0 * std::log10(2.0 * l.mean_square + 1e-30) - threshold, slope);
        // A lower target means more reduction, which takes the attack coefficient. Recovery takes
        // the release.
        l.slow_gain_db += (t - l.slow_gain_db) * (t < l.slow_gain_db ? ca : cr);
        double g;
        if (s.fast) {
          const double h = l.detector_hp.run(q);
          const double m = std::fabs(h);
          const double level = m > 0.0 ? std::max(20.0 * std::log10(m + 1e-15), -240.0) : -240.0;
          const double t2 = gain_target(level - threshold, slope);
          l.fast_gain_db += (t2 - l.fast_gain_db) * (t2 < l.fast_gain_db ? cf : cr);
          g = std::min(l.slow_gain_db, l.fast_gain_db);
        } else {
          // Lets the fast path recover while it is off, so that turning it on later does not bring
          // back an old reduction.
          l.fast_gain_db += (0.0 - l.fast_gain_db) * cr;
          g = l.slow_gain_db;
        }
        reductions_[j] = g;
      }
      if (link) {
        double sum = 0.0;
        for (std::size_t j = 0; j < channels; ++j) sum += reductions_[j];
        // Averaged in decibels: -6 and 0 give -3 on both.
        const double mean = sum / static_cast<double>(channels);
        for (std::size_t j = 0; j < channels; ++j) reductions_[j] = mean;
      }
    }
    for (std::size_t j = 0; j < channels; ++j) {
      Lane& l = lanes_[j];
      double q = static_cast<double>(buffers[j][i]) * kToDbu;
      if (detect) {
        const double r = reductions_[j];
        double c = q * std::pow(10.0, r / 20.0);
        c -= 0.0000001 * r * c * c;  // more reduction, more even harmonics
        l.feedback_sample = c;
        // Makeup gain acts on the compressed share only. Blend mixes that with the dry signal, and
        // comp_mix_ crossfades the result with bypass.
        q = q * (1.0 - comp_mix_) + (c * makeup_ * blend_mix_ + (1.0 - blend_mix_) * q) * comp_mix_;
        if (comp_mix_ > 0.5) largest = std::max(largest, -r);
      }
      if (u > 0.0) {
        double y = l.low_emphasis.run(q);
        y = y + low_k2 * y * y - low_k3 * y * y * y;
        q = l.low_deemphasis.run(y);
      }
      if (v > 0.0) {
        double y = l.high_emphasis.run(q);
        y = y + high_k2 * y * y - high_k3 * y * y * y;
        q = l.high_deemphasis.run(y);
      }
      q = q + 0.00000035 * q * q - 0.000000006 * q * q * q;
      if (u > 0.0 || v > 0.0) {
        for (Section& sec : l.sheen_eq) q = sec.run(q);
      }
      constexpr double kPosKnee = 15.293202926334736, kPosSpan = 2.4895911740544925;
      constexpr double kNegKnee = 14.605008794649674, kNegSpan = 2.37755957122204;
      if (q >= 0.0 && q > kPosKnee) {
        // The curve leaves the knee at slope 1 and flattens out at knee plus span, 17.78 upwards
        // and 16.98 downwards.
        q = kPosKnee + kPosSpan * std::tanh((q - kPosKnee) / kPosSpan);
      } else if (q < 0.0 && -q > kNegKnee) {
        q = -(kNegKnee + kNegSpan * std::tanh((-q - kNegKnee) / kNegSpan));
      }
      // One-pole high-pass at 1.5 Hz, which takes out the offset left by the uneven curves above.
      double y = (l.dc_out + q - l.dc_in) * a6;
      l.dc_in = q;
      l.dc_out = y;
      l.sag = a7 * l.sag + sag_in * y;
      // Bounded to 55 in either direction, so the cubed term cannot run away.
      const double lim = l.sag / std::sqrt((l.sag / 55.0) * (l.sag / 55.0) + 1.0);
      y -= sag_depth * lim * lim * lim;
      const double out = y * kFromDbu * output_;
      if (std::isfinite(out)) {
        buffers[j][i] = static_cast<float>(out);
      } else {
        // Written as silence; the lane starts afresh so one bad sample does not silence it for good.
        buffers[j][i] = 0.0F;
        clear_lane(l);
      }
    }
  }
  gain_reduction_db_ = static_cast<float>(-largest);
}

}  // namespace davud_mix::zenk6
