#pragma once
// Short-time spectral gate: learns the noise spectrum from minimum statistics
// of the gaps between notes and attenuates each bin by a Wiener-type gain.
// Delays the signal by exactly one frame.

#include "dsp_blocks.h"

#include <complex>
#include <vector>

namespace drae {

class NoiseReducer {
 public:
  // Sizes everything for the rate; forgets what was learned and starts the
  // rings and the hop count again (a smaller frame must not index past them).
  void prepare(double sample_rate, int channels);
  // Back to the prepared state (nothing learned, empty rings) without allocating.
  void reset();

  int frame_length() const { return frame_; }
  int hop() const { return hop_; }
  int bins() const { return bins_; }

  // Per block.
  void set_block(float depth_db, float over_subtraction, float program_level_db, bool listen) {
    depth_db_ = depth_db;
    over_subtraction_ = over_subtraction;
    program_level_db_ = program_level_db;
    listen_ = listen;
  }

  // One sample of channel `channel`; the caller calls `advance` after all channels.
  float exchange(int channel, float in) {
    const auto c = static_cast<std::size_t>(channel);
    const auto p = static_cast<std::size_t>(position_);
    input_[c][p] = in;
    const float out = output_[c][p];
    output_[c][p] = 0.0f;
    return out;
  }
  void advance() {
    if (++position_ == frame_) position_ = 0;
    if (++hop_counter_ >= hop_) {
      hop_counter_ = 0;
      process_frame();
    }
  }

  bool learned() const { return learned_; }
  float noise_level_db() const { return noise_level_db_; }
  float average_reduction_db() const { return average_reduction_db_; }
  const std::vector<float>& gains() const { return gains_; }
  const std::vector<double>& noise_power() const { return noise_power_; }

  void process_frame();

 private:
  double sample_rate_ = 48000.0;
  int channels_ = 2;
  int frame_ = 512;
  int hop_ = 128;
  int bins_ = 257;
  Fft fft_;
  std::vector<float> window_;
  double window_energy_ = 0.0;
  std::vector<std::vector<float>> input_, output_;
  std::vector<std::vector<std::complex<float>>> spectrum_;
  std::vector<double> frame_power_, smoothed_power_, noise_power_, clean_power_, segment_minimum_;
  std::vector<std::vector<double>> segment_history_;
  std::vector<float> gains_, smoothing_scratch_, floor_weight_;
  int position_ = 0;
  int hop_counter_ = 0;
  int segment_frames_ = 0;
  int segment_length_ = 4;
  int history_index_ = 0;
  int history_count_ = 0;
  float depth_db_ = 0.0f;
  float over_subtraction_ = 1.3f;
  float program_level_db_ = -30.0f;
  float noise_level_db_ = -120.0f;
  float average_reduction_db_ = 0.0f;
  bool listen_ = false;
  bool learned_ = false;
};

}  // namespace drae
