/*
 * Models a channel strip in double precision: input stage, filters, four-band equaliser,
 * compressor and output stage, with mild harmonics and soft clipping along the way. Settings
 * become analogue transfer functions, which matched turns into digital sections; the result is
 * cached and copied to the lanes until a filter setting or the rate changes. process moves the
 * lanes forward together, one sample at a time, so that linked compression can compare them.
 * set_rate must give the real rate before process for frequencies and times to come out right.
 */
#include "davud/mix/coriel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_mix::coriel {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Samples are multiplied by this on the way in and divided by it on the way out. A full-scale sine
// then reads about 22 dB on the detector in process.
constexpr double kToDbu = 13.790836924384353;
// Channels past this count still get the equaliser, filters and clipping, but no compression or
// makeup gain.
constexpr std::size_t kCompressedChannels = 16;

double sq(double x) noexcept { return x * x; }

// |H(j x)|^2 with the denominator floored.
double power(const AnalogSpec& s, double x) noexcept {
  const double n = sq(s.x0 - s.x2 * x * x) + sq(s.x1 * x);
  const double d = sq(s.y0 - s.y2 * x * x) + sq(s.y1 * x);
  return n / std::max(d, 1e-300);
}

// Bilinear transform, prewarped so that the response at p is exact. p is the given w, or else the
// corner derived from the denominator. The clamp keeps p below Nyquist, where the tangent would
// blow up.
Biquad bilinear(const AnalogSpec& s, double rate) noexcept {
  double p;
  if (s.w > 0.0) {
    p = s.w;
  } else if (std::fabs(s.y2) > 1e-300) {
    p = std::sqrt(std::fabs(s.y0 / s.y2));
  } else if (std::fabs(s.y1) > 1e-300) {
    p = std::fabs(s.y0 / s.y1);
  } else {
    p = 6283.185307179586;
  }
  p = std::clamp(p, 0.001 * rate, 2.9845130209103035 * rate);
  const double k = p / std::tan(p / rate / 2.0);
  const double x2 = s.x2 * k * k, y2 = s.y2 * k * k;
  const double r = s.y1 * k + y2 + s.y0;
  Biquad b;
  b.b0 = (s.x1 * k + x2 + s.x0) / r;
  b.b1 = 2.0 * (s.x0 - x2) / r;
  b.b2 = (x2 - s.x1 * k + s.x0) / r;
  b.a1 = 2.0 * (s.y0 - y2) / r;
  b.a2 = (y2 - s.y1 * k + s.y0) / r;
  return b;
}

// Soft clip above t: the excess bends into at most 1.4 more.
double clip(double x, double t) noexcept {
  // The curve leaves t with slope 1, so there is no corner. With t = 16.1, an input of 20 comes
  // out at about 17.49.
  const double m = std::fabs(x);
  return m > t ? std::copysign(t + 1.4 * std::tanh((m - t) / 1.4), x) : x;
}

double clamped(float v, double lo, double hi) noexcept {
  return std::isfinite(v) ? std::clamp(static_cast<double>(v), lo, hi) : 0.0;
}

// The gain at the centre is a squared, which is why band takes the root over 40 instead of 20: 12
// dB gives a = 1.995 and a centre gain of 3.98.
Biquad bell(double w, double q, double a, double rate) noexcept {
  return matched({1.0, a * w / q, w * w, 1.0, w / (a * q), w * w, w}, rate);
}

// A band of the given gain: the boost design, inverted exactly for a cut.
template <typename Boost>
Biquad band(double gain_db, Boost&& boost) noexcept {
  if (std::fabs(gain_db) < 0.0001) return {};
  const Biquad b = boost(std::pow(10.0, std::fabs(gain_db) / 40.0));
  return gain_db < 0.0 ? b.inverse() : b;
}

// Compares the settings that design reads. A new setting used there must be added here, or
// changing it would leave the old filters running. Compressor and output settings are left out, as
// they need no redesign.
bool same_design(const davud_model::console::Coriel& a, const davud_model::console::Coriel& b) noexcept {
  return a.black == b.black && a.hf_bell == b.hf_bell && a.lf_bell == b.lf_bell && a.hf_db == b.hf_db &&
         a.hf_hz == b.hf_hz && a.hmf_db == b.hmf_db && a.hmf_hz == b.hmf_hz && a.hmf_q == b.hmf_q &&
         a.lmf_db == b.lmf_db && a.lmf_hz == b.lmf_hz && a.lmf_q == b.lmf_q && a.lf_db == b.lf_db &&
         a.lf_hz == b.lf_hz && a.hpf_hz == b.hpf_hz && a.lpf_hz == b.lpf_hz;
}

void set_coeffs(Biquad& to, const Biquad& from) noexcept {
  to.a1 = from.a1;
  to.a2 = from.a2;
  to.b0 = from.b0;
  to.b1 = from.b1;
  to.b2 = from.b2;
}

}  // namespace

// Places the poles by mapping the analogue ones through exp(pole / rate), then solves the
// numerator so that the magnitude agrees with the analogue curve at DC, at Nyquist and at m. This
// avoids the squeezing of high bands near Nyquist that a bilinear transform brings.
Biquad matched(const AnalogSpec& s, double rate) noexcept {
  const double t = 1.0 / rate;
  Biquad b;
  const bool first_order = std::fabs(s.y2) <= 1e-300;
  if (first_order) {
    b.a1 = -std::exp(-(s.y0 / s.y1) * t);
    b.a2 = 0.0;
  } else {
    const double w0 = std::sqrt(std::fabs(s.y0 / s.y2));
    const double zeta = s.y1 / (2.0 * s.y2 * w0);
    const double theta = std::min(w0 * t, 3.094468763785946);
    // Below damping 1 the poles are a complex pair; from 1 up they are two real poles, r1 and r2.
    if (zeta < 1.0) {
      b.a1 = -2.0 * std::exp(-zeta * theta) * std::cos(theta * std::sqrt(1.0 - zeta * zeta));
      b.a2 = std::exp(-2.0 * zeta * theta);
    } else {
      const double root = std::sqrt(zeta * zeta - 1.0);
      const double r1 = std::exp((root - zeta) * theta), r2 = std::exp((-zeta - root) * theta);
      b.a1 = -(r1 + r2);
      b.a2 = r1 * r2;
    }
  }
  double m;
  if (s.w > 0.0) {
    m = s.w;
  } else if (first_order) {
    m = std::fabs(s.y1) <= 1e-300 ? 6283.185307179586 : std::fabs(s.y0 / s.y1);
  } else {
    m = std::sqrt(std::fabs(s.y0 / s.y2));
  }
  m = std::clamp(m, 0.0001 * rate, 2.827433388230814 * rate);
  // d0 and d1 are the squared denominator magnitudes at DC and Nyquist. Multiplied by the wanted
  // power there, they give the squared numerator at both ends. phi runs from 0 at DC to 1 at
  // Nyquist and weights the two ends at m.
  const double d0 = sq(1.0 + b.a1 + b.a2), d1 = sq(1.0 - b.a1 + b.a2);
  const double b0sq = power(s, 0.0) * d0;
  const double b1sq = power(s, kPi * rate) * d1;
  const double phi = sq(std::sin(m * t / 2.0));
  const double f = 4.0 * phi * (1.0 - phi);
  double b2 = 0.0;
  if (f > 1e-12) {
    b2 = ((phi * d1 + (1.0 - phi) * d0 - 4.0 * b.a2 * f) * power(s, m) - (1.0 - phi) * b0sq -
          phi * b1sq) /
         f;
  }
  const double r0 = std::sqrt(std::max(b0sq, 0.0)), r1 = std::sqrt(std::max(b1sq, 0.0));
  const double v = (r0 + r1) / 2.0;
  const double k = v + std::sqrt(std::max(v * v + b2, 0.0));
  b.b0 = k / 2.0;
  b.b1 = (r0 - r1) / 2.0;
  b.b2 = b.b0 <= 1e-300 ? 0.0 : -b2 / (4.0 * b.b0);
  const bool finite = std::isfinite(b.b0) && std::isfinite(b.b1) && std::isfinite(b.b2) && std::isfinite(b.a1) &&
                      std::isfinite(b.a2);
  // Accepts the result when poles and zeros both lie inside the unit circle. The zeros matter
  // because band inverts a boost to make a cut, which turns them into poles.
  if (finite && std::fabs(b.a2) < 0.99999 && std::fabs(b.a1) < 1.0 + b.a2 - 1e-9 && b.b0 > 1e-12 &&
      std::fabs(b.b2 / b.b0) < 0.99999 && b.b2 / b.b0 + 1.0 - 1e-9 > std::fabs(b.b1 / b.b0)) {
    return b;
  }
  // A high-pass has its zero at DC, on the unit circle, so it fails the test above and takes this
  // route.
  return bilinear(s, rate);
}

CorielDsp::Design CorielDsp::design(const davud_model::console::Coriel& c, double rate) noexcept {
  const bool black = c.black;
  const double range = black ? 18.0 : 15.0;
  Design d;
  // High band.
  {
    const double w = kTwoPi * std::min(static_cast<double>(c.hf_hz), 0.45 * rate);
    d.hf = band(clamped(c.hf_db, -range, range), [&](double a) {
      if (c.hf_bell) return bell(w, black ? 1.3 : 0.8, a, rate);
      if (black) {
        return matched({a * a, std::pow(a, 1.5) * w / 0.9, a * w * w, 1.0, std::sqrt(a) * w / 0.9, a * w * w, w}, rate);
      }
      return matched({0.0, a, w, 0.0, 1.0 / a, w, w}, rate);
    });
  }
  // Low band (no upper frequency limit).
  {
    const double w = kTwoPi * static_cast<double>(c.lf_hz);
    d.lf = band(clamped(c.lf_db, -range, range), [&](double a) {
      if (c.lf_bell) return bell(w, black ? 1.3 : 0.8, a, rate);
      if (black) {
        return matched({a, std::pow(a, 1.5) * w / 0.9, a * a * w * w, a, std::sqrt(a) * w / 0.9, w * w, w}, rate);
      }
      return matched({0.0, 1.0, a * w, 0.0, 1.0, w / a, w}, rate);
    });
  }
  // The two mids: the bell narrows as its gain grows, unless black.
  auto mid = [&](float db, float hz, float q_setting) {
    const double gain = clamped(db, -range, range);
    const double w = kTwoPi * std::min(static_cast<double>(hz), 0.45 * rate);
    const double q = std::max(static_cast<double>(q_setting), 0.5);
    // Outside black mode, a q of 2 is scaled by 0.775 at 7.5 dB, giving 1.55, and reaches its full
    // value at 15 dB.
    const double bq = black ? std::min(q, 4.0) : std::min(q, 2.5) * (0.55 + 0.45 * std::min(std::fabs(gain) / 15.0, 1.0));
    return band(gain, [&](double a) { return bell(w, bq, a, rate); });
  };
  d.hmf = mid(c.hmf_db, c.hmf_hz, c.hmf_q);
  d.lmf = mid(c.lmf_db, c.lmf_hz, c.lmf_q);
  // Filters.
  {
    const double w = kTwoPi * std::max(static_cast<double>(c.hpf_hz), 16.0);
    // Black chains a first-order and a second-order section for 18 dB per octave. Otherwise hp2
    // works alone at 12 dB per octave and hp1 keeps its default coefficients.
    if (black) {
      d.hp1 = matched({0.0, 1.0, 0.0, 0.0, 1.0, w, 0.0}, rate);
      d.hp2 = matched({1.0, 0.0, 0.0, 1.0, w, w * w, 0.0}, rate);
    } else {
      d.hp1 = {};
      d.hp2 = matched({1.0, 0.0, 0.0, 1.0, w / 0.62, w * w, 0.0}, rate);
    }
    const double wl = kTwoPi * std::min(static_cast<double>(c.lpf_hz), 0.45 * rate);
    d.lp = matched({0.0, 0.0, wl * wl, 1.0, wl / (black ? 0.707 : 0.62), wl * wl, 0.0}, rate);
  }
  return d;
}

// Evaluates the compressor's own curve for a detector level of 0 dB, so that a steady signal at
// that level comes back to where it was. Threshold -20 with ratio 4 gives 20 * 0.75 = 15 dB. The
// knee must stay in step with the one in process.
double CorielDsp::makeup_db(const davud_model::console::Coriel& c) noexcept {
  if (!c.comp) return 0.0;
  const double slope = c.ratio >= 19.95F ? 1.0 : 1.0 - 1.0 / std::max(static_cast<double>(c.ratio), 1.0);
  const double x = -static_cast<double>(c.threshold_db);
  if (slope <= 0.0 || x <= -5.0) return 0.0;
  if (x >= 5.0) return x * slope;
  return slope * (x + 5.0) * (x + 5.0) / 20.0;
}

CorielDsp::CorielDsp() {
  lanes_.reserve(2);
  scratch_.reserve(2);
  targets_.reserve(2);
}

void CorielDsp::set_dc(Lane& l) const noexcept {
  l.dc_in.coeff = std::exp(-kTwoPi * 2.0 / rate_);
  l.dc_gain.coeff = std::exp(-kTwoPi * 3.0 / rate_);
  l.dc_out.coeff = std::exp(-kTwoPi * 2.0 / rate_);
}

// Coefficients survive, so the lane can go on without a redesign. last_gain returns to 1, which is
// unity gain.
void CorielDsp::clear_lane(Lane& l) noexcept {
  for (Biquad* b : {&l.hf, &l.hmf, &l.lmf, &l.lf, &l.hp1, &l.hp2, &l.lp}) b->s1 = b->s2 = 0.0;
  for (DcBlocker* d : {&l.dc_in, &l.dc_gain, &l.dc_out}) d->x1 = d->y1 = 0.0;
  l.mean_square = 0.0;
  l.reduction_db = 0.0;
  l.last_gain = 1.0;
}

void CorielDsp::clear_states() noexcept {
  for (Lane& l : lanes_) clear_lane(l);
  gain_reduction_db_ = 0.0F;
}

void CorielDsp::set_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return;
  const double r = std::max(static_cast<double>(rate), 8000.0);
  // Tiny differences return before the states are cleared, so repeating the same rate does not
  // interrupt the sound.
  if (std::fabs(r - rate_) <= 0.5) return;
  rate_ = r;
  design_cache_.reset();
  for (Lane& l : lanes_) set_dc(l);
  clear_states();
}

void CorielDsp::reset() noexcept { clear_states(); }

void CorielDsp::process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
                        const davud_model::console::Coriel& c) noexcept {
  channels = std::min(channels, buffers.size());
  while (lanes_.size() < channels) {
    Lane lane;
    // The cached design may still match, in which case the copying below is skipped. Taking the
    // first lane's coefficients keeps a late lane from running without its filters.
    if (!lanes_.empty()) {
      const Lane& first = lanes_.front();
      set_coeffs(lane.hf, first.hf);
      set_coeffs(lane.hmf, first.hmf);
      set_coeffs(lane.lmf, first.lmf);
      set_coeffs(lane.lf, first.lf);
      set_coeffs(lane.hp1, first.hp1);
      set_coeffs(lane.hp2, first.hp2);
      set_coeffs(lane.lp, first.lp);
    }
    set_dc(lane);
    lanes_.push_back(lane);
  }
  if (scratch_.size() < channels) {
    scratch_.resize(channels, 0.0);
    targets_.resize(channels, 0.0);
  }
  if (!design_cache_ || !same_design(*design_cache_, c)) {
    const Design d = design(c, rate_);
    for (Lane& l : lanes_) {
      set_coeffs(l.hf, d.hf);
      set_coeffs(l.hmf, d.hmf);
      set_coeffs(l.lmf, d.lmf);
      set_coeffs(l.lf, d.lf);
      set_coeffs(l.hp1, d.hp1);
      set_coeffs(l.hp2, d.hp2);
      set_coeffs(l.lp, d.lp);
    }
    design_cache_ = c;
  }

  const double slope = c.ratio >= 19.95F ? 1.0 : 1.0 - 1.0 / std::max(static_cast<double>(c.ratio), 1.0);
  const double threshold = c.threshold_db;
  const double makeup = makeup_db(c);
  const double attack = c.fast ? 0.0004 : 0.003;
  const double ca = 1.0 - std::exp(-1.0 / (attack * rate_));
  // The most that reduction may grow in one sample, in dB. At 48 kHz this is about 0.139 in fast
  // mode and 0.0139 otherwise.
  const double slew = (c.fast ? 6666.666666666667 : 666.6666666666667) / rate_;
  // Dividing by 2.3, about ln 10, makes release_ms the time in which 90% of the reduction fades.
  // Settings under 46 ms meet the floor of 20 ms.
  const double tr = std::max(static_cast<double>(c.release_ms) / 1000.0 / 2.3, 0.02);
  const double cr = 1.0 - std::exp(-1.0 / (tr * rate_));
  const double cm = 1.0 - std::exp(-1.0 / (0.004 * rate_));
  const double out_gain = std::pow(10.0, static_cast<double>(c.output_db) / 20.0);
  const bool high_pass = c.hpf_hz > 16.5F;
  const bool low_pass = c.lpf_hz < 21900.0F;
  const std::size_t compressed = std::min(channels, kCompressedChannels);
  const bool link = c.link && compressed > 1;
  double largest = 0.0;

  auto eq = [&](Lane& l, double x) {
    x = l.lmf.run(l.hmf.run(l.hf.run(x)));
    x = l.lf.run(x);
    const double r = x / 17.5;
    return clip(x + 17.5 * (0.00006 * r * r - 0.00012 * r * r * r), 16.1);
  };
  auto filters = [&](Lane& l, double x) {
    if (high_pass) x = l.hp2.run(l.hp1.run(x));
    if (low_pass) x = l.lp.run(x);
    return x;
  };

  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t j = 0; j < channels; ++j) {
      Lane& l = lanes_[j];
      // Past the end of a short channel the lane is fed silence, so its states keep moving with
      // the others.
      double x = i < buffers[j].size() ? static_cast<double>(buffers[j][i]) * kToDbu : 0.0;
      const double r = x / 17.5;
      x = clip(x + 17.5 * (0.00008 * r * r - 0.00015 * r * r * r), 16.1);
      x = l.dc_in.run(x);
      if (c.eq_pre_dyn) {
        x = filters(l, x);
        if (c.eq) x = eq(l, x);
      }
      scratch_[j] = x;
    }
    if (c.comp) {
      for (std::size_t j = 0; j < compressed; ++j) {
        Lane& l = lanes_[j];
        const double x = scratch_[j];
        l.mean_square += (x * x - l.mean_square) * cm;
        const double level = 10.0 * std::log10(std::max(l.mean_square, 1e-24) / 0.5999999999357343);
        const double over = level - threshold;
        double t;
        // The knee is 10 dB wide. At slope 0.75 it gives 0.9375 dB at over = 0 and 3.75 dB at 5,
        // where it meets the straight line.
        if (slope <= 0.0 || over <= -5.0) {
          t = 0.0;
        } else if (over >= 5.0) {
          t = over * slope;
        } else {
          t = slope * (over + 5.0) * (over + 5.0) / 20.0;
        }
        targets_[j] = t;
      }
      // Linked lanes share the largest target, so one loud channel turns the group down together.
      if (link) {
        const double top = *std::max_element(targets_.begin(), targets_.begin() + static_cast<std::ptrdiff_t>(compressed));
        std::fill(targets_.begin(), targets_.begin() + static_cast<std::ptrdiff_t>(compressed), top);
      }
      for (std::size_t j = 0; j < compressed; ++j) {
        Lane& l = lanes_[j];
        const double t = targets_[j];
        // Attack takes the smaller of two steps. In fast mode at 48 kHz, a jump to 20 dB would ask
        // for about 1.015 dB, and slew holds it to 0.139.
        if (l.reduction_db < t) {
          l.reduction_db += std::min(slew, (t - l.reduction_db) * ca);
        } else {
          l.reduction_db += (t - l.reduction_db) * cr;
        }
        largest = std::max(largest, l.reduction_db);
        const double g = std::pow(10.0, (makeup - l.reduction_db) / 20.0);
        // Harmonics grow with the net gain change: 10 dB makes k = 5.5.
        const double k = 0.45 * std::fabs(makeup - l.reduction_db) + 1.0;
        const double x = scratch_[j];
        const double u = x / 10.0;
        double y = g * (x + 10.0 * k * (0.00115 * u * u - 0.0005 * u * u * u)) + 0.002 * (g - l.last_gain);
        l.last_gain = g;
        // The squared term and the gain step above leave an offset, which this blocker takes out.
        scratch_[j] = l.dc_gain.run(y);
      }
    }
    for (std::size_t j = 0; j < channels; ++j) {
      Lane& l = lanes_[j];
      double x = scratch_[j];
      // After the compressor the equaliser comes before the filters; ahead of it the order is the
      // reverse.
      if (!c.eq_pre_dyn) {
        if (c.eq) x = eq(l, x);
        x = filters(l, x);
      }
      const double r = x / 35.0;
      x = clip(x + 35.0 * (0.00006 * r * r - 0.00014 * r * r * r), 33.6);
      x = l.dc_out.run(x);
      const double out = x / kToDbu * out_gain;
      const bool finite = std::isfinite(out);
      if (i < buffers[j].size()) buffers[j][i] = finite ? static_cast<float>(out) : 0.0F;
      // One bad sample must not stay in the recursive states and silence the lane for good.
      if (!finite) clear_lane(l);
    }
  }
  // The deepest reduction of any lane in the block, positive and without makeup; 0 when the
  // compressor is off.
  gain_reduction_db_ = static_cast<float>(largest);
}

}  // namespace davud_mix::coriel
