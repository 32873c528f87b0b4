#pragma once
// A processor that records what the strip sends it and does what a test
// tells it: scale, add a latency, write a fixed sample, take a key, throw
// (or tell that its host caught a throw), take a twin probe (or three)
// through one pass.

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/plugin_info.h"

namespace davud_mix_test {

struct ProbeLog {
  std::vector<std::pair<std::string, float>> params;  // set_param calls in order
  std::size_t processed = 0;
  std::size_t transports = 0;
  std::size_t keyed = 0;
  std::size_t paired = 0;        // process_pair calls that took the twin along
  std::size_t fours = 0;         // process_four calls that took the three twins along
  std::vector<float> first_key;  // first sample of each key channel, last keyed block
};

class Probe final : public davud_dsp::Plugin {
 public:
  explicit Probe(std::shared_ptr<ProbeLog> log) : log_(std::move(log)) {}

  float gain = 1.0F;
  std::optional<float> write;  // when set, sample 0 of channel 0 becomes this
  bool throws = false;         // process throws once it has written its block
  bool host_caught = false;    // process answers that its host caught a throw
  std::size_t reported_latency = 0;
  bool key = false;
  float reduction = 0.0F;
  bool accept_state = true;
  std::size_t prepared_channels = 0;
  bool pairs = false;  // process_pair takes a twin probe that pairs too
  bool fours = false;  // process_four takes three twin probes that take four too

  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t channels) override { prepared_channels = channels; }
  void reset() override {}
  bool set_param(std::string_view id, float value) override {
    log_->params.emplace_back(std::string(id), value);
    return true;
  }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(davud_dsp::Channels channels, std::size_t frames) override {
    ++log_->processed;
    for (const auto& ch : channels) {
      for (std::size_t j = 0; j < frames && j < ch.size(); ++j) ch[j] *= gain;
    }
    if (write && !channels.empty() && !channels[0].empty()) channels[0][0] = *write;
    if (throws) throw std::runtime_error("the probe refuses this block");
  }
  // Each block as its own `process` would leave it, this one's first.
  bool process_pair(davud_dsp::Plugin& twin, davud_dsp::Channels channels, davud_dsp::Channels twin_channels,
                    std::size_t frames) override {
    auto* other = dynamic_cast<Probe*>(&twin);
    if (!pairs || other == nullptr || !other->pairs) return false;
    ++log_->paired;
    process(channels, frames);
    other->process(twin_channels, frames);
    return true;
  }
  // Each block as its own `process` would leave it, this one's first.
  bool process_four(std::span<davud_dsp::Plugin* const, 3> twins, std::span<const davud_dsp::Channels, 4> channels,
                    std::size_t frames) override {
    std::array<Probe*, 3> others{};
    for (std::size_t i = 0; i < 3; ++i) {
      others[i] = dynamic_cast<Probe*>(twins[i]);
      if (!fours || others[i] == nullptr || !others[i]->fours) return false;
    }
    ++log_->fours;
    process(channels[0], frames);
    for (std::size_t i = 0; i < 3; ++i) others[i]->process(channels[i + 1], frames);
    return true;
  }
  bool takes_key() const override { return key; }
  void process_keyed(davud_dsp::Channels channels, davud_dsp::KeyChannels k, std::size_t frames) override {
    ++log_->keyed;
    log_->first_key.clear();
    for (const auto& ch : k) log_->first_key.push_back(ch.empty() ? 0.0F : ch[0]);
    process(channels, frames);
  }
  bool process_threw() const override { return host_caught; }
  std::size_t latency() const override { return reported_latency; }
  float gain_reduction_db() const override { return reduction; }
  void set_transport(const davud_dsp::Transport&) override { ++log_->transports; }
  bool load_state(std::span<const std::uint8_t>) override { return accept_state; }

 private:
  std::shared_ptr<ProbeLog> log_;
  davud_dsp::PluginInfo info_{};
};

}  // namespace davud_mix_test
