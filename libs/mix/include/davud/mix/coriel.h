#pragma once
// The Coriel console model of the master strip: input transformer, a
// four-band EQ (shelf or bell at both ends, two parametric mids), high- and
// low-pass filters, an RMS compressor with automatic makeup, fast mode and
// stereo link, and an output transformer. The `black` voicing steepens the
// shelves and the high-pass and widens the gain range. The EQ and filters sit
// before or after the compressor. Levels inside are on a scale where a
// full-scale sine reads +22 dBu; everything runs in double precision.

#include <cstddef>
#include <optional>
#include <vector>

#include "davud/dsp/buffers.h"
#include "davud/mix/double_biquad.h"
#include "davud/model/console_models.h"

namespace davud_mix::coriel {

using Biquad = DoubleBiquad;

// An analog second-order prototype (x2 s^2 + x1 s + x0) / (y2 s^2 + y1 s + y0)
// and the frequency (rad/s) at which the digital magnitude is matched; 0 lets
// the design pick the prototype's own corner.
struct AnalogSpec {
  double x2 = 0.0, x1 = 0.0, x0 = 1.0, y2 = 0.0, y1 = 0.0, y0 = 1.0;
  double w = 0.0;
};

// Magnitude-matched second-order design (poles by impulse invariance, zeros
// fitted to the magnitude at DC, Nyquist and one frequency); falls back to a
// prewarped bilinear design when the result is not a stable minimum-phase section.
Biquad matched(const AnalogSpec& spec, double rate) noexcept;

struct DcBlocker {
  double coeff = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  double run(double x) noexcept {
    const double y = (y1 + x - x1) * coeff;
    x1 = x;
    y1 = y;
    return y;
  }
};

struct Lane {
  Biquad hf, hmf, lmf, lf, hp1, hp2, lp;
  DcBlocker dc_in, dc_gain, dc_out;
  double mean_square = 0.0;
  double reduction_db = 0.0;
  double last_gain = 1.0;
};

class CorielDsp {
 public:
  CorielDsp();

  // Rates below 8000 Hz count as 8000; a change over 0.5 Hz drops the filter
  // design and clears every state. A rate that is not finite is ignored.
  void set_rate(float rate) noexcept;
  void reset() noexcept;
  void process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
               const davud_model::console::Coriel& settings) noexcept;

  // The largest gain reduction of the last block in dB, 0 or positive.
  float gain_reduction_db() const noexcept { return gain_reduction_db_; }
  double rate() const noexcept { return rate_; }
  const std::vector<Lane>& lanes() const noexcept { return lanes_; }

  // The seven sections (hf, hmf, lmf, lf, hp1, hp2, lp) for the settings at a rate.
  struct Design {
    Biquad hf, hmf, lmf, lf, hp1, hp2, lp;
  };
  static Design design(const davud_model::console::Coriel& settings, double rate) noexcept;
  // The automatic makeup in dB for the settings.
  static double makeup_db(const davud_model::console::Coriel& settings) noexcept;

 private:
  void clear_states() noexcept;
  static void clear_lane(Lane& lane) noexcept;
  void set_dc(Lane& lane) const noexcept;

  std::vector<Lane> lanes_;
  std::vector<double> scratch_;
  std::vector<double> targets_;
  std::optional<davud_model::console::Coriel> design_cache_;
  double rate_ = 48000.0;
  float gain_reduction_db_ = 0.0F;
};

}  // namespace davud_mix::coriel
