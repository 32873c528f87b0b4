#pragma once
// The auto pan: moves the balance of a stereo signal between left and right,
// driven by an LFO of seven waveforms (speed as BPM plus a musical duration,
// optionally following or locked to the transport) or by the input's own
// level. Triggers decide whether the LFO runs freely or sweeps once after
// playback starts, after the input crosses a threshold, or on a manual switch.

#include <cstddef>
#include <optional>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::auto_pan {

const PluginInfo& auto_pan_info();

enum class Trigger : std::size_t { Free, Single, BeatClock, Envelope, Manual };

// The position (-1 start side .. +1) of a waveform index at phase p (0..1);
// an index outside 0..6 gives the sine.
float waveform_value(std::size_t waveform, double p);

class AutoPan final : public Plugin {
 public:
  AutoPan();

  const PluginInfo& info() const override { return auto_pan_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  void set_transport(const Transport& transport) override;

  double phase() const { return phase_; }
  float pan() const { return pan_.current; }
  bool held() const { return held_; }

 private:
  void update();
  void restart_state();

  Params params_;
  Transport transport_{0.0, 0, 0.0, 0.0, 0.0, 0, 0, 0, false, false};
  std::size_t channels_ = 0;
  std::size_t samples_since_transport_ = 0;
  double phase_ = 0.0;
  std::size_t below_count_ = 0;
  std::size_t trigger_in_force_ = 0;
  float sample_rate_ = kDefaultSampleRate;
  float envelope_ = 0.0f;
  Smoother output_{1.0f, 1.0f, 0.0f};
  Smoother width_{1.0f, 1.0f, 0.0f};
  Smoother manual_;
  Smoother pan_;
  bool was_playing_ = false;
  bool held_ = false;
  bool armed_ = true;
  bool last_manual_trigger_ = false;
  bool first_frame_ = true;
};

}  // namespace davud_dsp::plugins::auto_pan
