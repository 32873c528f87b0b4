/*
 * Equalises up to two channels in place with three bands and two passes through a saturating
 * curve, run at a raised internal rate. Each input sample is scaled, doubled in rate order_ times,
 * filtered, brought back down and mixed with the dry signal. The band designs and gains are shared
 * by the lanes, while each lane owns its filter states. A rate change or reset marks the engine
 * fresh, and the next active process() call then adopts the settings without fading.
 */
#include "davud/mix/dosko_eq/dosko_eq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_mix::dosko_eq {

namespace {

// About 7.8 Hz, Q 0.8: keeps infrasonic content out of the saturating stages.
design::Cascade input_high_pass(double internal_rate) noexcept {
  design::Cascade c;
  const design::Analog hp{1.0, 0.0, 0.0, 1.0, 61.261056745000964, 2401.866927049106};
  c.push(design::matched(hp, internal_rate, 49.00884539600077));
  return c;
}

double target_db(float v) noexcept { return std::isfinite(v) ? std::clamp(static_cast<double>(v), -15.0, 15.0) : 0.0; }

// Outside a fade only the active design runs, so the idle slot's state goes stale. During one,
// both run and mix linearly: at fade 0.25 the output is three quarters old design and one quarter
// new.
double run_band(Running& r, std::array<design::CascadeState, 2>& states, double x) noexcept {
  const double a = design::Cascade::run(r.designs[r.active], states[r.active], x);
  if (r.fade >= 1.0) return a;
  const std::size_t other = 1 - r.active;
  const double b = design::Cascade::run(r.designs[other], states[other], x);
  return b + r.fade * (a - b);
}

}  // namespace

// An immediate call puts one design in both slots and ends any fade. Otherwise a new topology goes
// into the idle slot and fades in, and the caller must clear that slot's states; a mere gain
// change redesigns the active slot and keeps its states.
Running::Followed Running::follow(Running& r, const bands::Topology& topology, double internal_rate,
                                  bool immediate) noexcept {
  if (!(topology == r.band.topology)) {
    if (!immediate) {
      // Both slots are audible in mid-fade, so the change waits: the stored topology stays old and
      // a later call finds the difference again.
      if (r.fade > 0.0 && r.fade < 1.0) return {};
      r.band.topology = topology;
      r.band.forget_roots();
      const std::size_t slot = 1 - r.active;
      bands::Band::design(r.band, r.designs[slot], r.gain, internal_rate);
      r.designed_gain = r.gain;
      r.active = slot;
      r.fade = 0.0;
      r.fade_target = 1.0;
      return {true, slot};
    }
    r.band.topology = topology;
    r.band.forget_roots();
  } else if (!immediate) {
    // Measured from the last designed gain, not the last call, so slow drift still adds up to a
    // redesign.
    if (std::fabs(r.gain - r.designed_gain) > 0.0001) {
      bands::Band::design(r.band, r.designs[r.active], r.gain, internal_rate);
      r.designed_gain = r.gain;
    }
    return {};
  }
  bands::Band::design(r.band, r.designs[r.active], r.gain, internal_rate);
  r.designed_gain = r.gain;
  r.designs[1 - r.active] = r.designs[r.active];
  r.fade = r.fade_target = 1.0;
  return {};
}

void Lane::clear() noexcept {
  input.clear();
  for (auto& band : bands) {
    for (auto& slot : band) slot.clear();
  }
  for (auto& stage : stages) stage.clear();
}

DoskoEq::DoskoEq() : input_filter_(input_high_pass(192000.0)) {
  // process() adds lanes up to two, so reserving here spares it a reallocation.
  lanes_.reserve(2);
  bands_[0].band.topology = bands::Topology::lf(false, 1);
  bands_[1].band.topology = bands::Topology::mf(false, 2);
  bands_[2].band.topology = bands::Topology::hf(false, false);
}

void DoskoEq::clear_lanes() noexcept {
  for (Lane& lane : lanes_) lane.clear();
}

void DoskoEq::set_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return;
  const double a = std::max(static_cast<double>(rate), 8000.0);
  if (std::fabs(a - base_rate_) < 1e-6) return;
  base_rate_ = a;
  constexpr double kLowest = 174636.0;  // 0.99 x 176.4 kHz
  // Picks the fewest doublings that reach kLowest, at most three: 96 kHz takes one and 48 kHz two,
  // both ending at 192 kHz, while 44.1 kHz takes two to 176.4 kHz. Rates below 43659 Hz take three
  // and may stay under the bound.
  order_ = a >= kLowest ? 0 : 2.0 * a >= kLowest ? 1 : 4.0 * a >= kLowest ? 2 : 3;
  internal_rate_ = a * static_cast<double>(1 << order_);
  input_filter_ = input_high_pass(internal_rate_);
  for (Running& r : bands_) {
    r.gain_coeff = 1.0 - std::exp(-1.0 / (0.006521739130434783 * internal_rate_));
    r.fade_step = 1.0 / std::max(0.012 * internal_rate_, 1.0);
  }
  wet_step_ = 1.0 / std::max(0.012 * base_rate_, 1.0);
  // At 192 kHz this gives 35 and then 192000 / 700 / 35, rounded to 8, so settings are followed
  // every 280 internal samples, about 686 times a second.
  control_div_ = static_cast<unsigned>(std::max(8.0, std::round(internal_rate_ / 5512.5)));
  control_mult_ = static_cast<unsigned>(std::max(1.0, std::round(internal_rate_ / 700.0 / control_div_)));
  clear_lanes();
  fresh_ = true;
  wet_ = wet_target_;
}

void DoskoEq::reset() noexcept {
  clear_lanes();
  fresh_ = true;
  wet_ = wet_target_;
}

void DoskoEq::follow(const davud_model::console::Zenk6& s, bool immediate) noexcept {
  const bands::Topology topologies[3] = {
      bands::Topology::lf(s.lf_peak, std::min<std::uint8_t>(s.lf_freq, 3)),
      bands::Topology::mf(s.mf_hi_q, std::min<std::uint8_t>(s.mf_freq, 5)),
      bands::Topology::hf(s.hf_16k, s.hf_peak),
  };
  for (std::size_t b = 0; b < 3; ++b) {
    const Running::Followed f = Running::follow(bands_[b], topologies[b], internal_rate_, immediate);
    // The slot last ran in an earlier fade; its old state would sound in the new one.
    if (f.crossfade) {
      for (Lane& lane : lanes_) lane.bands[b][f.slot].clear();
    }
  }
}

double DoskoEq::curve(double y) noexcept {
  constexpr double u = kCurveScale, w = kClipLevel;
  const double r = y / u;
  double z = y + u * (0.0002 * r * r - 0.0001 * r * r * r);
  const double m = std::fabs(z);
  // Below 0.7 w the value passes unchanged. Above, tanh starts at 0 with slope 1, so the join is
  // smooth and the size never exceeds w: m = w gives about 0.928 w.
  if (m > 0.7 * w) z = std::copysign(0.7 * w + 0.3 * w * std::tanh((m - 0.7 * w) / (0.3 * w)), z);
  return z;
}

void DoskoEq::process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
                      const davud_model::console::Zenk6& settings) noexcept {
  wet_target_ = settings.eq ? 1.0 : 0.0;
  // Once faded out, the buffers are left untouched; marking the engine fresh makes the next
  // switch-on start from cleared states.
  if (wet_target_ == 0.0 && wet_ <= 0.0) {
    fresh_ = true;
    return;
  }
  const std::size_t lanes = std::min<std::size_t>(std::min(channels, buffers.size()), 2);
  while (lanes_.size() < lanes) lanes_.emplace_back();
  bands_[0].gain_target = target_db(settings.lf_db);
  bands_[1].gain_target = target_db(settings.mf_db);
  bands_[2].gain_target = target_db(settings.hf_db);
  if (fresh_) {
    clear_lanes();
    // The gains must be in place before follow(), which designs from them.
    for (Running& r : bands_) r.gain = r.gain_target;
    follow(settings, true);
    control_count_ = control_count2_ = 0;
    fresh_ = false;
  }

  const std::size_t factor = std::size_t{1} << order_;
  std::array<std::array<double, 8>, 2> internal{};
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < lanes; ++c) {
      Lane& lane = lanes_[c];
      auto& v = internal[c];
      v[0] = static_cast<double>(buffers[c][i]) * kInputScale;
      // Each stage doubles the samples, fed in time order.
      std::size_t n = 1;
      for (int s = 0; s < order_; ++s) {
        // The copy is needed because the first pair written, v[0] and v[1], would overwrite the
        // second input before it is read.
        const std::array<double, 8> in = v;
        for (std::size_t k = 0; k < n; ++k) lane.stages[static_cast<std::size_t>(s)].up(in[k], v[2 * k], v[2 * k + 1]);
        n *= 2;
      }
    }
    for (std::size_t t = 0; t < factor; ++t) {
      if (++control_count_ >= control_div_) {
        control_count_ = 0;
        if (++control_count2_ >= control_mult_) {
          control_count2_ = 0;
          follow(settings, false);
        }
      }
      for (Running& r : bands_) {
        r.gain += (r.gain_target - r.gain) * r.gain_coeff;
        if (std::fabs(r.gain_target - r.gain) <= 1e-12) r.gain = r.gain_target;
        if (r.fade < r.fade_target) r.fade = std::min(r.fade + r.fade_step, r.fade_target);
      }
      for (std::size_t c = 0; c < lanes; ++c) {
        Lane& lane = lanes_[c];
        // The order shapes the sound, since curve() is not linear: band 1 alone drives the first
        // pass, and bands 0 and 2 act on its result before the second.
        double y = design::Cascade::run(input_filter_, lane.input, internal[c][t]);
        y = run_band(bands_[1], lane.bands[1], y);
        y = curve(y);
        y = run_band(bands_[0], lane.bands[0], y);
        y = run_band(bands_[2], lane.bands[2], y);
        internal[c][t] = curve(y);
      }
    }
    if (wet_ < wet_target_) {
      wet_ = std::min(wet_ + wet_step_, wet_target_);
    } else if (wet_ > wet_target_) {
      wet_ = std::max(wet_ - wet_step_, wet_target_);
    }
    for (std::size_t c = 0; c < lanes; ++c) {
      Lane& lane = lanes_[c];
      auto& v = internal[c];
      std::size_t n = factor;
      for (int s = order_; s-- > 0;) {
        // Works in place, as v[k] is written only after v[2k] and v[2k + 1] are read. Stages run
        // in reverse, so each works at the same rates as on the way up.
        for (std::size_t k = 0; k < n / 2; ++k) v[k] = lane.stages[static_cast<std::size_t>(s)].down(v[2 * k], v[2 * k + 1]);
        n /= 2;
      }
      const double dry = buffers[c][i];
      buffers[c][i] = static_cast<float>(dry + (v[0] / kInputScale - dry) * wet_);
      // A non-finite sample would stay in the recursive states for good: start the lane afresh.
      if (!std::isfinite(v[0])) lane.clear();
    }
  }
}

}  // namespace davud_mix::dosko_eq
