#pragma once
// The analog-modelled three-band EQ of the Zenk6 console: an infrasonic
// high-pass, the MF, LF and HF bands with a gentle saturation after MF and
// after HF, all run oversampled (internal rate about 176 kHz or more). Gain
// changes glide and are followed by redesigns about 700 times a second;
// changes of a band's shape or step crossfade over 12 ms, and so does
// switching the whole bank in or out. Real-time safe once its lanes exist.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "davud/dsp/buffers.h"
#include "davud/mix/dosko_eq/bands.h"
#include "davud/mix/dosko_eq/design.h"
#include "davud/mix/dosko_eq/rate.h"
#include "davud/model/console_models.h"

namespace davud_mix::dosko_eq {

// One band's run-time record: its design state, two design slots for
// crossfades and its smoothed gain.
struct Running {
  bands::Band band;
  std::array<design::Cascade, 2> designs{};
  std::size_t active = 0;
  double fade = 1.0;
  double fade_target = 1.0;
  double fade_step = 1.0 / 2304.0;
  double gain = 0.0;
  double gain_target = 0.0;
  double gain_coeff = 0.000798292306130377;
  double designed_gain = 1e9;

  struct Followed {
    bool crossfade = false;
    std::size_t slot = 0;
  };
  // Takes up a new topology (crossfading unless immediate) or a moved gain.
  static Followed follow(Running& running, const bands::Topology& topology, double internal_rate,
                         bool immediate) noexcept;
};

// The per-channel state: the input filter, two slots per band, and the three
// oversampling stages.
struct Lane {
  design::CascadeState input;
  std::array<std::array<design::CascadeState, 2>, 3> bands{};
  std::array<rate::Doubling, 3> stages{rate::Doubling(true), rate::Doubling(false), rate::Doubling(false)};

  void clear() noexcept;
};

class DoskoEq {
 public:
  DoskoEq();

  // The host rate (at least 8000 Hz); picks the oversampling order and clears
  // every state. A rate that is not finite is ignored.
  void set_rate(float rate) noexcept;
  void reset() noexcept;
  // Runs the block in place on the first two channels; every buffer holds at least `frames`.
  void process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
               const davud_model::console::Zenk6& settings) noexcept;
  // Builds the band topologies from the settings and lets every band follow them.
  void follow(const davud_model::console::Zenk6& settings, bool immediate) noexcept;

  double base_rate() const noexcept { return base_rate_; }
  int order() const noexcept { return order_; }
  double internal_rate() const noexcept { return internal_rate_; }
  unsigned control_div() const noexcept { return control_div_; }
  unsigned control_mult() const noexcept { return control_mult_; }
  double wet() const noexcept { return wet_; }
  const Running& band(std::size_t i) const noexcept { return bands_[i]; }
  const design::Cascade& input_filter() const noexcept { return input_filter_; }

  static constexpr double kInputScale = 8.70142984443495;
  static constexpr double kCurveScale = 10.954451150103324;
  static constexpr double kClipLevel = 25.91253880976841;
  // The saturation after the MF band and after the HF band.
  static double curve(double y) noexcept;

 private:
  void clear_lanes() noexcept;

  std::array<Running, 3> bands_{};
  std::vector<Lane> lanes_;
  double base_rate_ = 48000.0;
  int order_ = 2;
  double internal_rate_ = 192000.0;
  design::Cascade input_filter_;
  double wet_ = 0.0;
  double wet_target_ = 0.0;
  double wet_step_ = 1.0 / 576.0;
  unsigned control_div_ = 35;
  unsigned control_mult_ = 8;
  unsigned control_count_ = 0;
  unsigned control_count2_ = 0;
  bool fresh_ = true;
};

}  // namespace davud_mix::dosko_eq
