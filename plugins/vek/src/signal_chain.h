#pragma once
// The sound of VEK: a stereo chain run frame by frame at four times the host
// rate. Trim, switchable high-pass, first-order shelves, a feedback opto-style
// compressor with a soft knee and two release speeds, a band-limited side lift,
// a three-band harmonic saturator with an optional soft clipper, output trim and
// a last light saturation. Every control value glides towards its target.

#include <array>
#include <cstdint>

namespace vek {

// One block's parameter values (all but bypass), in parameter order.
struct ChainSettings {
  float input_trim = 0.0f;  // dB
  float hpf_freq = 25.0f;   // Hz
  bool hpf_on = false;
  float low_freq = 110.0f;  // Hz
  float low_gain = 0.0f;    // dB
  float high_freq = 11000.0f;
  float high_gain = 0.0f;
  bool eq_on = true;
  float threshold = 12.0f;  // dBu, 0 dBFS = +22 dBu
  float sc_hpf = 100.0f;
  float release = 400.0f;   // ms
  std::int32_t ratio = 0;   // 0 "2:1", 1 "5:1"
  float comp_blend = 1.0f;  // 0..1
  float makeup = 0.0f;      // dB
  bool comp_on = true;
  float width_hpf = 150.0f;
  float width = 0.0f;
  bool width_on = true;
  float weight = 0.0f;
  float sheen = 0.0f;
  float density = 0.0f;
  bool flux_on = true;
  bool edge_on = false;
  float output_trim = 0.0f;

  friend bool operator==(const ChainSettings&, const ChainSettings&) = default;
};

class SignalChain {
 public:
  SignalChain();

  // Fixes the running rate (clamped to 8 kHz..1.536 MHz), derives the fixed
  // coefficients, applies the current settings again and clears the state.
  void prepare(double rate);
  // New targets; current values glide towards them.
  void set_settings(const ChainSettings& settings);
  // Clears every filter and dynamics state; controls jump to their targets.
  void reset();
  // One stereo frame, in place.
  void process_frame(float& left, float& right);
  // The compressor's gain reduction in dB (positive), 0 while it is switched off.
  float gain_reduction_db() const { return reduction_db_; }

  double rate() const { return rate_; }
  int control_interval() const { return control_interval_; }
  float attack_base() const { return attack_base_; }
  const ChainSettings& settings() const { return settings_; }

  // The soft saturator: clamps to -3..3, then u(u^2 + 27) / (9u^2 + 27).
  static double sat(double u);
  // Wanted reduction in dB for a detector level `over` dB above the threshold.
  static double wanted_reduction(double over, double slope);

 private:
  enum Control : int {
    c_input_gain, c_output_gain, c_hp_coef, c_hp_on, c_ls_coef, c_ls_gain, c_hs_coef, c_hs_gain,
    c_tone_on, c_threshold, c_det_coef, c_fast_release, c_slow_release, c_slope, c_comp_on,
    c_blend, c_makeup_gain, c_field_coef, c_width, c_field_on, c_weight, c_sheen, c_density,
    c_flux_on, c_edge_on, control_count
  };

  struct Channel {
    float hp = 0, low_shelf = 0, high_shelf = 0, detector = 0;
    float flux_250 = 0, flux_2500 = 0, flux_5 = 0, flux_memory = 0, flux_env = 0;
    float final_memory = 0, final_5 = 0;
  };

  double flux(Channel& ch, double x) const;
  double final_stage(Channel& ch, double x) const;
  void run_gain_computer();

  ChainSettings settings_{};
  double rate_ = 192000.0;
  std::array<double, control_count> target_{};
  std::array<double, control_count> current_{};

  float glide_ = 0, detector_smoothing_ = 0, attack_base_ = 0;
  float coef_250_ = 0, coef_2500_ = 0, coef_8500_ = 0, coef_5_ = 0;
  float env_smoothing_ = 0, sat_smoothing_ = 0;
  int control_interval_ = 8;

  std::array<Channel, 2> channels_{};
  float field_low_ = 0, field_8500_ = 0;
  double detector_energy_ = 0;
  double fast_reduction_ = 0, slow_reduction_ = 0;
  double gain_ = 1, gain_step_ = 0;
  float reduction_db_ = 0;
  int countdown_ = 0;
};

}  // namespace vek
