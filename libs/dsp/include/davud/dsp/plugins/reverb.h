#pragma once
// The room and plate reverbs: one stereo feedback delay network voiced two
// ways. A smoothed pre-delay per side, four all-pass diffusers per side,
// eight modulated, damped delay lines mixed by a normalised 8 x 8 Hadamard
// matrix, decay gains from the decay time, a low cut on the wet signal,
// stereo width by mid/side and a smoothed dry/wet mix.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::reverb {

const PluginInfo& room_reverb_info();
const PluginInfo& plate_reverb_info();

// Times in ms, rate in Hz.
struct Voicing {
  std::array<float, 8> line_ms{};
  std::array<float, 4> allpass_ms{};
  float mod_depth_ms = 0.0f;
  float mod_rate_hz = 0.0f;
};

const Voicing& room_voicing();
const Voicing& plate_voicing();

// A Schroeder all-pass over a buffer of exact length.
struct AllPass {
  std::vector<float> buffer;
  std::size_t position = 0;

  float process(float x, float a);
  // process() of every sample of `samples` in turn, in place.
  void process_block(float* samples, std::size_t count, float a);
};

class Reverb final : public Plugin {
 public:
  // The info must outlive the reverb (the built-in ones are static).
  static Reverb build(const PluginInfo& info, const Voicing& voicing) { return Reverb(info, voicing); }
  static Reverb room() { return build(room_reverb_info(), room_voicing()); }
  static Reverb plate() { return build(plate_reverb_info(), plate_voicing()); }

  const PluginInfo& info() const override { return *info_; }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;

  // The feedback gain of network line k (0..7).
  float decay_gain(std::size_t k) const { return k < gains_.size() ? gains_[k] : 0.0f; }

 private:
  Reverb(const PluginInfo& info, const Voicing& voicing);
  void update();
  void update_gains();

  Params params_;
  std::array<DelayLine, 2> pre_delay_;
  std::array<std::array<AllPass, 4>, 2> allpasses_;
  std::array<DelayLine, 8> lines_;
  const PluginInfo* info_;
  Voicing voicing_;
  std::size_t channels_ = 0;
  std::array<float, 8> damping_state_{};
  std::array<float, 8> gains_{};
  std::array<Biquad, 2> low_cut_;
  float sample_rate_ = kDefaultSampleRate;
  float damping_coefficient_ = 0.0f;
  Smoother mix_;
  Smoother size_;
  Smoother pre_delay_ms_;
  Smoother width_;
  float lfo_phase_ = 0.0f;
};

}  // namespace davud_dsp::plugins::reverb
