#pragma once
// The channel strip at the oversampled rate, on an analog scale where 1.0 is
// 0 dBu: input stage (microphone, line, instrument, transformer, noise, preamp,
// 80 Hz high-pass), de-esser, compressor/limiter, two-band equaliser with air
// band, output stage. Parameters glide through one-pole smoothers.

#include "dsp_primitives.h"
#include "parameters.h"

#include <array>
#include <cstdint>

namespace tkv {

// Preamp gain in dB for an input mode (0 microphone, 1 line, 2 instrument) and
// a position on the microphone scale (limited to 8..63).
double preamp_gain_db(int input_mode, double gain);

struct StripBlockResults {
  std::array<double, 2> output_peak{};  // analog scale
  double preamp_peak = 0.0;
  double gain_reduction = 0.0;          // dB, positive
  bool de_ess_active = false;
  bool clipped = false;
};

class StripEngine {
 public:
  static constexpr int max_channels = 2;

  // New rate and channel count: recomputes every design and coefficient, resets
  // every state and makes the next set_settings jump the smoothers.
  void setup(double internal_rate, int channels);
  void set_settings(const StripSettings& settings);
  // One oversampled block in place; at most the set-up channel count is used.
  void process(double* const* channels, int num_channels, int count);

  // False when a filter, envelope or smoother state has become NaN or infinite.
  bool state_is_finite() const;

  const StripBlockResults& results() const { return results_; }
  double internal_rate() const { return rate_; }
  int channels() const { return channels_; }
  int input_mode() const { return input_mode_; }

 private:
  struct Smoother {
    double current = 0.0, target = 0.0, c = 1.0;
    void advance() {
      current += (target - current) * c;
      if (current - target < 1e-12 && target - current < 1e-12) current = target;
    }
  };
  enum SmootherIndex {
    s_gain, s_mute, s_hpf_mix, s_ds_depth, s_comp_mix, s_makeup, s_output, s_op_level, s_eq_mix,
    s_lmf_freq, s_mhf_freq, s_lmf_gain, s_mhf_gain, s_air_gain, smoother_count
  };
  struct Detector {
    double env = 0.0, fast = 0.0, slow = 0.0, lag = 0.0;
  };
  struct Channel {
    OnePoleHighPass dc_blocker, high_pass, coupling;
    double flux = 0.0;
    Biquad bandwidth;
    std::uint32_t noise_state = 0;
    OnePoleLowPass pink1, pink2, pink3;
    Biquad sibilant, detector_hp;
    double env_high = 0.0, env_full = 0.0, ds_gain = 0.0;
    Biquad lmf, mhf, air;
    double applied_db = 0.0;
    double preamp_peak = 0.0, gr_peak = 0.0, output_peak = 0.0;
  };
  struct CompressorMode {
    double slope = 0.0, knee = 10.0, shortest_attack = 0.0008, longest_attack = 0.03;
    double fast_release = 0.0, slow_release = 0.0;
  };

  void update_eq_coefficients();
  void set_mode_constants(bool limiter);
  double input_stage(Channel& ch, double x, double k2, double input_noise);
  double de_esser(Channel& ch, double x, double depth);
  void run_detector(Detector& d, double peak);
  double output_stage(Channel& ch, double x, double output_noise);

  double rate_ = 48000.0;
  int channels_ = 2;
  StripSettings settings_;
  bool jump_pending_ = true;
  int input_mode_ = 1;
  bool transformer_ = false;
  std::uint32_t eq_counter_ = 0;
  std::array<Smoother, smoother_count> smoothers_{};
  CompressorMode mode_;
  double threshold_db_ = 6.0;
  double detector_release_ = 0.0, slow_attack_ = 0.0, lag_decay_ = 0.0;
  double env_coefficient_ = 0.0, ds_attack_ = 0.0, ds_release_ = 0.0;
  double flux_r_ = 0.0, flux_g_ = 0.0;
  BiquadCoefficients bandwidth_design_, sibilant_design_, detector_design_;
  std::array<double, 3> pink_coefficients_{};
  Detector linked_;
  std::array<Detector, max_channels> split_{};
  std::array<Channel, max_channels> ch_{};
  StripBlockResults results_;
};

}  // namespace tkv
