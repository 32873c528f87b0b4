#pragma once
// The whole DRAE signal path, run in place on one or two channels: analysis,
// rumble high-pass and hum notches, the noise reducer, then the adaptive EQ,
// LOW and BITE, the level-matched dynamics and the 2x saturation.

#include "analyser.h"
#include "character.h"
#include "dsp_blocks.h"
#include "hum_detector.h"
#include "noise_reducer.h"

#include <array>
#include <atomic>
#include <vector>

namespace drae {

// Written by the processor before every block.
struct EngineSettings {
  float drae = 60.0f;
  float clean = 50.0f;
  float punch = 50.0f;
  float tone = 60.0f;
  float low = 0.0f;
  float bite = 0.0f;
  int character = 2;
  float output = 0.0f;
  bool listen = false;
  bool auto_adapt = true;
};

// Published at the end of every block for the editor.
struct Telemetry {
  std::atomic<float> noise_floor_db{-120.0f};
  std::atomic<float> gain_reduction_db{0.0f};  // the editor takes it by exchanging it with 0
  std::atomic<float> pitch_hz{0.0f};
  std::atomic<float> lowest_note_hz{41.2f};
  std::atomic<int> hum_hz{0};
  std::array<std::atomic<float>, band_count> eq_curve_db{};
  std::atomic<float> high_pass_hz{25.0f};
  std::atomic<float> low_db{0.0f};
  std::atomic<float> bite_db{0.0f};
  std::atomic<float> boom_cut_db{0.0f};
  std::atomic<bool> analysed{false};
};

// The macro's scaling of the three amounts.
struct MacroAmounts {
  float macro, clean, punch, tone;
};
MacroAmounts macro_amounts(const EngineSettings& settings);

// Per-block dynamics constants from PUNCH, CLEAN and the character.
struct DynamicsCoefficients {
  double threshold_db, ratio, slope;
  double attack, release_fast, release_slow;  // one-pole coefficients per sample
  double slap_amount, boom_depth, expander_range_db;
};
DynamicsCoefficients dynamics_coefficients(float punch_amount, float clean_amount, const CharacterProfile& profile,
                                           double sample_rate);

// Wanted gain reduction (dB) for a level `over_db` above the threshold: 10 dB soft knee.
double gain_computer(double over_db, double slope);

// Shape of the saturation from the macro and the character.
struct SaturationShape {
  double amount;  // B; at or below 0.001 the saturation is skipped
  double drive, bias, full_mix, split_mix;
};
SaturationShape saturation_shape(float macro, const CharacterProfile& profile);

// Where the rumble high-pass heads for a lowest note.
float high_pass_goal(const CharacterProfile& profile, float lowest_note_hz);

// The correction (dB per band) that brings the measured spectrum to the base
// curve plus the character's offsets, before it is smoothed into the target.
BandValues eq_correction(const BandValues& measured, const BandValues& noise, float lowest_note_hz,
                         float high_pass_hz, double sample_rate, const CharacterProfile& profile);

class Engine {
 public:
  Engine();

  void prepare(double sample_rate, int channels);
  // Everything learned and every filter, ring and envelope back to its state
  // after prepare, without allocating (a non-finite state is mended this way).
  void reset();
  void process(float* const* channels, int channel_count, int samples);
  // False when an envelope, level or filter state has become NaN or infinite.
  bool state_is_finite() const;
  void update_filters(bool force);

  EngineSettings settings;
  Telemetry telemetry;

  // Latency parts: the reducer's frame, the lookahead and the half-band pair.
  int noise_frame_length() const { return reducer_.frame_length(); }
  int lookahead_length() const { return lookahead_; }
  static constexpr int halfband_latency = halfband_delay;
  int latency() const { return noise_frame_length() + lookahead_length() + halfband_latency; }

  // Read-only views for checks and the editor.
  const Analyser& analyser() const { return analyser_; }
  const NoiseReducer& noise_reducer() const { return reducer_; }
  const HumDetector& hum_detector() const { return hum_; }
  float program_level_db() const { return program_level_db_; }
  float level_match_gain_db() const { return level_match_gain_db_; }
  float level_match_target_db() const { return level_match_target_db_; }
  float makeup_db() const { return makeup_db_; }
  float expander_gain_db() const { return expander_gain_db_; }
  float compensation() const { return compensation_; }
  float hum_depth_db() const { return hum_depth_db_; }
  bool hum_notches_active() const { return notch_active_; }
  const BandValues& target_curve() const { return target_; }
  const BandValues& applied_curve() const { return applied_; }
  float high_pass_hz() const { return high_pass_hz_; }
  bool high_pass_on() const { return high_pass_on_; }
  const Biquad& hum_notch(int channel, int section) const {
    return notches_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(section)];
  }

 private:
  void control_tick();
  void follow_level();
  void update_target();
  // Constants of stage C for one block, from the settings.
  struct StageC {
    double threshold, slope, attack, release_fast, release_slow, release_weight;
    double slap_attack, slap_release, slap_amount, boom_depth, boom_smoothing, boom_avg_smoothing;
    double expander_open, expander_close, expander_range, makeup_smoothing, power_smoothing;
    float drive, bias, full_mix, split_mix, output_gain, t0, full_norm, split_norm;
    bool saturate;
  };
  StageC stage_c_constants() const;
  // Stage C for sample t of every channel.
  void stage_c_main(float* const* ch, int n, int t, const StageC& constants);
  void stage_c_listen(float* const* ch, int n, int t);

  double fs_ = 48000.0;
  int channels_ = 2;
  int lookahead_ = 48;
  int tick_countdown_ = 0;
  // Samples since prepare, modulo 32: the makeup, compensation and boom shelf
  // updates keep their own rhythm whatever the host's block size.
  int phase_ = 0;

  // Per block.
  MacroAmounts amounts_{1.0f, 0.5f, 0.5f, 0.6f};
  const CharacterProfile* profile_ = &character_table[2];
  bool adapt_ = true;
  bool high_pass_on_ = true;

  Analyser analyser_;
  NoiseReducer reducer_;
  HumDetector hum_;

  // Level and dynamics.
  double input_power_ = 0.0;
  double input_power_coefficient_ = 0.0;
  float program_level_db_ = -30.0f;
  bool follower_started_ = false;
  float noise_reference_db_ = -100.0f;
  float level_match_target_db_ = 0.0f;
  float level_match_gain_db_ = 0.0f;
  Biquad detector_high_pass_;
  double detector_power_ = 0.0;
  double detector_smoothing_ = 0.0;
  double reduction_db_ = 0.0;
  double release_weight_ = 0.0;
  double slap_db_ = 0.0;
  double expander_gain_db_ = 0.0;
  float makeup_db_ = 0.0f;
  double k0_ = 0.0, k1_ = 0.0;
  Biquad boom_low_pass_, boom_band_pass_;
  double low_power_ = 0.0, mid_power_ = 0.0;
  double boom_average_ = 0.0;
  bool boom_started_ = false;
  double boom_gain_db_ = 0.0;
  double boom_designed_db_ = 1e9;
  std::array<Biquad, 2> boom_shelf_{};
  std::array<std::vector<float>, 2> lookahead_line_{};
  int lookahead_pos_ = 0;
  double block_reduction_max_ = 0.0;

  // Hum notches.
  float hum_depth_db_ = 0.0f;
  float notch_designed_depth_db_ = 0.0f;
  int notch_designed_hz_ = 0;
  bool notch_active_ = false;
  std::array<std::array<Biquad, 8>, 2> notches_{};

  // Adaptive EQ and tone.
  BandValues target_{};
  BandValues applied_{};
  BandValues band_designed_db_{};
  std::array<std::array<Biquad, band_count>, 2> bands_{};
  float high_pass_hz_ = 25.0f;
  float high_pass_designed_hz_ = -1.0f;
  std::array<Biquad, 2> high_pass_{};
  std::array<Biquad, 2> low_shelf_{}, bite_peak_{};
  float low_designed_db_ = 1e9f, bite_designed_db_ = 1e9f;

  // Saturation and output.
  std::array<HalfbandFir, 2> halfband_{};
  std::array<std::array<Biquad, 2>, 2> split_{};
  std::array<std::array<float, 26>, 2> align_{};
  int align_pos_ = 0;
  float compensation_ = 1.0f;
  double p_in_ = 0.0, p_out_ = 0.0;
};

}  // namespace drae
