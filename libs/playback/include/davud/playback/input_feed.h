#pragma once
// The input side of a recording device: choosing the input configuration for
// a wanted rate, and the callbacks that convert every delivered block to
// float and feed the monitoring ring and, while recording, the capture ring.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/playback/backend.h"
#include "davud/playback/input_ring.h"
#include "davud/playback/record_shared.h"

namespace davud_playback::record {

std::optional<devices::SupportedConfig> pick_input_config(std::span<const devices::ConfigRange> ranges,
                                                          std::uint32_t sample_rate);

// The state the data callback of one input stream owns.
class InputFeed {
 public:
  InputFeed(std::uint64_t channels, std::shared_ptr<InputRing> monitor, std::shared_ptr<Shared> shared);

  // One delivered block of interleaved samples in `format`.
  void on_block(const void* data, std::size_t samples, devices::SampleFormat format) noexcept;

  std::uint64_t pending() const noexcept { return pending_; }

 private:
  void feed(std::span<const float> chunk) noexcept;

  std::uint64_t chunk_;
  std::vector<float> scratch_;
  std::shared_ptr<InputRing> monitor_;
  std::shared_ptr<Shared> shared_;
  std::uint64_t pending_ = 0;
  std::uint64_t arming_ = 0;  // the arming that pending_ belongs to
};

// Reacts to an error of the input stream: marks the device as gone for the
// two kinds that mean so, and logs it.
void on_input_error(Shared& shared, const devices::StreamError& error);

// Builds (does not start) an input stream whose callbacks feed the two rings.
std::expected<std::unique_ptr<devices::Stream>, std::string> build_input(devices::Device& device,
                                                                         const devices::StreamConfig& config,
                                                                         devices::SampleFormat format,
                                                                         std::shared_ptr<Shared> shared,
                                                                         std::shared_ptr<InputRing> monitor);

}  // namespace davud_playback::record
