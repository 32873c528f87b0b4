#include "davud/playback/fake_backend.h"

#include <algorithm>

namespace davud_playback::devices {

class FakeStream : public Stream {
 public:
  FakeStream(std::shared_ptr<FakeStreamState> state, std::optional<std::string> start_error)
      : state_(std::move(state)), start_error_(std::move(start_error)) {}
  ~FakeStream() override {
    std::lock_guard lock(state_->mutex_);
    state_->alive_ = false;
    state_->on_output_ = nullptr;
    state_->on_input_ = nullptr;
    state_->on_error_ = nullptr;
  }
  std::expected<void, std::string> start() override {
    if (start_error_) return std::unexpected(*start_error_);
    std::lock_guard lock(state_->mutex_);
    state_->started_ = true;
    return {};
  }
  std::optional<std::uint32_t> buffer_frames() const override { return state_->config.buffer_frames; }

 private:
  std::shared_ptr<FakeStreamState> state_;
  std::optional<std::string> start_error_;
};

bool FakeStreamState::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool FakeStreamState::alive() const {
  std::lock_guard lock(mutex_);
  return alive_;
}

bool FakeStreamState::deliver(const void* data, std::size_t samples) {
  std::lock_guard lock(mutex_);
  if (!alive_ || !started_ || !on_input_) return false;
  on_input_(data, samples);
  return true;
}

bool FakeStreamState::pull(void* data, std::size_t samples) {
  std::lock_guard lock(mutex_);
  if (!alive_ || !started_ || !on_output_) return false;
  on_output_(data, samples);
  return true;
}

bool FakeStreamState::raise(const StreamError& error) {
  std::lock_guard lock(mutex_);
  if (!alive_ || !on_error_) return false;
  on_error_(error);
  return true;
}

std::expected<std::vector<ConfigRange>, std::string> FakeDevice::output_ranges() const {
  if (ranges_error) return std::unexpected(*ranges_error);
  return out_ranges;
}

std::expected<std::vector<ConfigRange>, std::string> FakeDevice::input_ranges() const {
  if (ranges_error) return std::unexpected(*ranges_error);
  return in_ranges;
}

std::expected<SupportedConfig, std::string> FakeDevice::default_output_config() const {
  if (!render) return std::unexpected(std::string("Device does not support output"));
  if (!default_out) return std::unexpected(default_error);
  return *default_out;
}

std::expected<SupportedConfig, std::string> FakeDevice::default_input_config() const {
  if (!capture) return std::unexpected(std::string("Device does not support input"));
  if (!default_in) return std::unexpected(default_error);
  return *default_in;
}

std::expected<std::unique_ptr<Stream>, std::string> FakeDevice::build(const StreamConfig& config, SampleFormat format,
                                                                      bool output, OutputCallback on_output,
                                                                      InputCallback on_input, ErrorCallback error) {
  if (std::find(refuse_build.begin(), refuse_build.end(), config) != refuse_build.end()) {
    return std::unexpected(build_error);
  }
  auto state = std::make_shared<FakeStreamState>();
  state->config = config;
  state->format = format;
  state->output = output;
  state->on_output_ = std::move(on_output);
  state->on_input_ = std::move(on_input);
  state->on_error_ = std::move(error);
  streams.push_back(state);
  return std::make_unique<FakeStream>(std::move(state), start_error);
}

std::expected<std::unique_ptr<Stream>, std::string> FakeDevice::build_output(const StreamConfig& config,
                                                                             SampleFormat format, OutputCallback data,
                                                                             ErrorCallback error) {
  return build(config, format, true, std::move(data), {}, std::move(error));
}

std::expected<std::unique_ptr<Stream>, std::string> FakeDevice::build_input(const StreamConfig& config,
                                                                            SampleFormat format, InputCallback data,
                                                                            ErrorCallback error) {
  return build(config, format, false, {}, std::move(data), std::move(error));
}

std::expected<std::vector<DevicePtr>, std::string> FakeHost::devices() const {
  if (enumerate_error) return std::unexpected(*enumerate_error);
  return std::vector<DevicePtr>(all.begin(), all.end());
}

}  // namespace davud_playback::devices
