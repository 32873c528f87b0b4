#pragma once
// The Zenk6 console model of the master strip: the stepped three-band DoskoEq,
// an RMS compressor with an optional fast peak path, feedback detection and
// stereo link, parallel blend, makeup and output gain, a sheen colour circuit,
// transformer-style nonlinearities, an asymmetric soft clipper, a DC blocker
// and a low-frequency sag. Levels inside are on a scale where 0 dBFS reads
// +22 dBu; everything runs in double precision.

#include <array>
#include <cstddef>
#include <vector>

#include "davud/dsp/buffers.h"
#include "davud/mix/double_biquad.h"
#include "davud/mix/dosko_eq/dosko_eq.h"
#include "davud/model/console_models.h"

namespace davud_mix::zenk6 {

using Section = DoubleBiquad;

struct Lane {
  std::array<Section, 4> sheen_eq{};
  double mean_square = 0.0;
  double slow_gain_db = 0.0;
  double fast_gain_db = 0.0;
  double feedback_sample = 0.0;
  Section detector_hp;
  Section low_emphasis;
  Section low_deemphasis;
  Section high_emphasis;
  Section high_deemphasis;
  double dc_in = 0.0;
  double dc_out = 0.0;
  double sag = 0.0;
};

class Zenk6Dsp {
 public:
  Zenk6Dsp();

  // Passes the rate to the EQ bank; a rate that is positive, finite and more
  // than 0.5 Hz away from the current one also redesigns the lane filters.
  void set_rate(float rate) noexcept;
  void reset() noexcept;
  void process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
               const davud_model::console::Zenk6& settings) noexcept;

  // Compressor gain of the last block in dB, 0 or negative.
  float gain_reduction_db() const noexcept { return gain_reduction_db_; }
  double rate() const noexcept { return rate_; }
  const dosko_eq::DoskoEq& bank() const noexcept { return bank_; }
  const std::vector<Lane>& lanes() const noexcept { return lanes_; }

  // The four sheen sections for low and high sheen strengths at a rate.
  static std::array<Section, 4> sheen_sections(double low, double high, double rate) noexcept;

 private:
  void design_lanes() noexcept;
  static void clear_lane(Lane& lane) noexcept;

  std::vector<Lane> lanes_;
  std::vector<double> reductions_;
  dosko_eq::DoskoEq bank_;
  double rate_ = 48000.0;
  double comp_mix_ = 0.0, blend_mix_ = 0.0, makeup_ = 1.0, output_ = 1.0, sheen_low_ = 0.0, sheen_high_ = 0.0;
  std::array<double, 2> sheen_designed_{-1.0, -1.0};
  float gain_reduction_db_ = 0.0F;
  bool designed_ = false;
  bool primed_ = false;
};

}  // namespace davud_mix::zenk6
