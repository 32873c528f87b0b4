#pragma once
// The output stream: choosing the device and one output configuration from
// the user's AudioConfig, trying the candidate configurations until one
// starts, and the device callback that cuts device buffers into chunks of
// at most 8192 frames, lets the render state fill them and converts the
// samples to the device's format.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "davud/playback/backend.h"
#include "davud/playback/callback.h"
#include "davud/playback/devices.h"

namespace davud_playback::stream {

inline constexpr std::size_t kChunkFrames = 8192;

struct OpenedDevice {
  devices::DevicePtr device;
  std::string name;
  devices::StreamConfig config;
  devices::SampleFormat format = devices::SampleFormat::F32;
};

std::expected<OpenedDevice, std::string> open_device(const devices::AudioBackend& backend, std::uint32_t sample_rate,
                                                     std::uint16_t channels, const devices::AudioConfig& config);

// The chosen configuration, then (for a fixed buffer size) the same with the
// device's default buffer.
std::vector<devices::StreamConfig> candidates(const devices::StreamConfig& chosen);

// One started attempt.
struct Opened {
  std::unique_ptr<devices::Stream> stream;  // dropping it stops the stream
  CmdSender commands;
  HandBackReceiver retired;
  std::shared_ptr<callback::Fault> fault;
};

using BuildAttempt = std::function<std::expected<Opened, std::string>(const devices::StreamConfig&)>;
using StartAttempt = std::function<std::expected<void, std::string>(Opened&)>;

// The first candidate that builds and starts, with its attempt; warnings for the others.
std::optional<std::pair<devices::StreamConfig, Opened>> first_started(std::span<const devices::StreamConfig> list,
                                                                      const BuildAttempt& build,
                                                                      const StartAttempt& start);

// What the data callback of one output stream owns.
class OutputFeed {
 public:
  OutputFeed(std::unique_ptr<callback::AudioState> state, std::shared_ptr<callback::Fault> fault,
             std::shared_ptr<Shared> shared, std::size_t channels);
  // One device buffer of interleaved samples in `format`.
  void on_buffer(void* data, std::size_t samples, devices::SampleFormat format) noexcept;

 private:
  std::unique_ptr<callback::AudioState> state_;
  std::shared_ptr<callback::Fault> fault_;
  std::shared_ptr<Shared> shared_;
  std::size_t channels_;
  std::size_t chunk_;
  std::vector<float> scratch_;
};

// Marks a lost device or an invalid configuration in the fault record; logs every error.
void on_output_error(callback::Fault& fault, const devices::StreamError& error);

std::expected<std::unique_ptr<devices::Stream>, std::string> build_output(
    devices::Device& device, const devices::StreamConfig& config, devices::SampleFormat format,
    std::unique_ptr<callback::AudioState> state, std::shared_ptr<callback::Fault> fault,
    std::shared_ptr<Shared> shared);

// Rendered value to device sample: saturating, toward zero, NaN as 0.
std::int32_t to_i32(float value) noexcept;
std::int16_t to_i16(float value) noexcept;

}  // namespace davud_playback::stream
