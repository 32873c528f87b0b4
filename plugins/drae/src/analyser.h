#pragma once
// Listens to the input before any processing: the spectrum in the adaptive
// EQ's bands, the noise in those bands during quiet frames, the pitch of the
// note played and, from recent pitches, the instrument's lowest note.

#include "character.h"
#include "dsp_blocks.h"
#include "hum_detector.h"

#include <array>
#include <complex>
#include <vector>

namespace drae {

class Analyser {
 public:
  // Sizes everything for the rate and forgets what was learned; the ring
  // position and the hop count start again too, so a smaller size after a
  // rate change never reads past the ring or waits for a hop that can't come.
  void prepare(double sample_rate);
  // Back to the prepared state (nothing measured, empty ring) without allocating.
  void reset();

  int size() const { return size_; }
  int hop() const { return hop_; }

  // Inputs of the next frames, stored by the engine's control tick.
  void set_context(float program_level_db, float noise_reference_db, bool adapt) {
    program_level_db_ = program_level_db;
    noise_reference_db_ = noise_reference_db;
    adapt_ = adapt;
  }

  // One sample of the input's channel mean; runs a frame when a hop completes.
  void push(float mean, HumDetector& hum) {
    ring_[static_cast<std::size_t>(write_)] = mean;
    if (++write_ == size_) write_ = 0;
    if (++hop_counter_ >= hop_) {
      hop_counter_ = 0;
      run_frame(hum);
    }
  }

  bool analysed() const { return analysed_; }
  const BandValues& band_levels() const { return band_levels_; }
  const BandValues& noise_band_levels() const { return noise_band_levels_; }
  float frame_level_db() const { return frame_level_db_; }
  float pitch_hz() const { return pitch_hz_; }
  float lowest_note_hz() const { return lowest_note_hz_; }
  int measured_frames() const { return measured_frames_; }

  void run_frame(HumDetector& hum);

 private:
  void detect_pitch();
  void track_lowest_note();

  double sample_rate_ = 48000.0;
  int size_ = 8192;
  int hop_ = 2048;
  Fft fft_;
  std::vector<float> ring_;
  int write_ = 0;
  int hop_counter_ = 0;
  std::vector<float> window_;
  double window_energy_ = 1.0;
  std::vector<float> window_autocorrelation_;
  std::vector<std::complex<float>> spectrum_;
  std::vector<double> power_;
  std::array<int, band_count> low_bin_{}, high_bin_{};
  BandValues band_levels_{};
  BandValues noise_band_levels_{};
  bool analysed_ = false;
  int measured_frames_ = 0;
  float frame_level_db_ = -120.0f;
  float pitch_hz_ = 0.0f;
  std::array<float, 256> pitch_history_{};
  std::array<float, 256> selection_scratch_{};
  int history_write_ = 0;
  int history_count_ = 0;
  float lowest_note_hz_ = 41.2f;
  float program_level_db_ = -30.0f;
  float noise_reference_db_ = -100.0f;
  bool adapt_ = true;
};

}  // namespace drae
