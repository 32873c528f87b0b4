#pragma once
// The built-in compressor: feed-forward peak detection with a soft-knee gain
// computer in dB, the gain reduction (not the level) smoothed with separate
// attack and release, the gain applied to a look-ahead-delayed copy of the
// signal. It reads an optional key (side-chain) input, can high-pass its
// detector, turns into a 1000:1 limiter with "limiter", and has makeup gain
// and a dry/wet mix. The channel strip drives a whole Compressor through
// update and run.

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/plugins/envelope_glide.h"

namespace davud_dsp::plugins::dynamics {

const PluginInfo& compressor_info();

// The static gain reduction in dB (0 or positive) of a level in dB.
float compressor_curve(float level_db, float threshold_db, float ratio, float knee_db);

// The builds of the compressor's passes over a chunk: four, eight or
// sixteen slots to a vector. Every one gives the same bits.
enum class ChunkPath { kBaseline, kAvx2, kAvx512 };

// Whether this processor can run `path`.
bool chunk_path_available(ChunkPath path);
// The widest path this processor can run.
ChunkPath widest_chunk_path();

class Compressor final : public Plugin {
 public:
  // At the defaults, no channels prepared, already updated for 48000 Hz.
  Compressor();

  const PluginInfo& info() const override { return compressor_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override { run(channels, std::nullopt, frames); }
  // Another Compressor with as many channels and frames, its envelope's
  // steps beside this one's; false for any other twin, for this instance
  // itself, and for blocks that share samples.
  bool process_pair(Plugin& twin, Channels channels, Channels twin_channels, std::size_t frames) override;
  bool takes_key() const override { return true; }
  void process_keyed(Channels channels, KeyChannels key, std::size_t frames) override { run(channels, key, frames); }
  std::size_t latency() const override { return lookahead_; }
  float gain_reduction_db() const override { return block_reduction_; }

  // Recomputes the derived values from the parameters.
  void update();
  // One block; the detector reads the key when one is given.
  void run(Channels channels, std::optional<KeyChannels> key, std::size_t frames);

  float envelope_db() const { return static_cast<float>(glide_.envelope); }
  // Follows the envelope on `path` from now on, or on the widest this
  // processor has where it lacks it. Every path gives the same bits.
  void use_envelope_path(envelope_glide::Path path) {
    envelope_path_ = envelope_glide::path_available(path) ? path : envelope_glide::widest_path();
  }
  // Takes its chunk passes on `path` from now on, or on the widest this
  // processor has where it lacks it. Every path gives the same bits.
  void use_chunk_path(ChunkPath path) { chunk_path_ = chunk_path_available(path) ? path : widest_chunk_path(); }

 private:
  template <class Lanes>
  struct Pass;
  struct Builds;

  void run_pair(Compressor& twin, Channels channels, Channels twin_channels, std::size_t frames);

  Params params_;
  std::vector<Biquad> sidechain_;
  std::vector<DelayLine> lookahead_lines_;
  std::size_t lookahead_ = 0;
  float sample_rate_ = kDefaultSampleRate;
  envelope_glide::State glide_;
  // The magnitude below which a sample needs no level (the smallest float
  // not below a power of ten in double), for the knee start it was worked
  // out for (the power is taken when that moves, not in every block).
  float quiet_knee_start_ = std::numeric_limits<float>::quiet_NaN();
  float quiet_below_ = 0.0f;
  float attack_ = 0.0f;
  float release_ = 0.0f;
  envelope_glide::Coefficients glide_coefficients_ = envelope_glide::Coefficients::of(0.0f, 0.0f);
  Smoother makeup_{1.0f, 1.0f, 0.0f};
  Smoother mix_{1.0f, 1.0f, 0.0f};
  float block_reduction_ = 0.0f;
  envelope_glide::Path envelope_path_ = envelope_glide::widest_path();
  ChunkPath chunk_path_ = widest_chunk_path();
};

}  // namespace davud_dsp::plugins::dynamics
