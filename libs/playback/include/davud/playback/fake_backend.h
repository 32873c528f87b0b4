#pragma once
// An audio device layer without hardware: devices with the ranges, names and
// failures a test gives them, and streams that run only when the test drives
// them (deliver input, pull output, raise an error).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/playback/backend.h"

namespace davud_playback::devices {

// What one built fake stream holds; shared by the stream and the test.
class FakeStreamState {
 public:
  StreamConfig config;
  SampleFormat format = SampleFormat::F32;
  bool output = true;

  bool started() const;
  bool alive() const;  // the stream object still exists
  // Runs the input callback with interleaved samples in the stream's format.
  // Returns false when the stream is gone or not started.
  bool deliver(const void* data, std::size_t samples);
  // Runs the output callback into `data` (the stream's format).
  bool pull(void* data, std::size_t samples);
  // Runs the error callback.
  bool raise(const StreamError& error);

 private:
  friend class FakeDevice;
  friend class FakeStream;
  mutable std::mutex mutex_;
  bool started_ = false;
  bool alive_ = true;
  OutputCallback on_output_;
  InputCallback on_input_;
  ErrorCallback on_error_;
};

class FakeDevice : public Device {
 public:
  std::optional<std::string> display_name;
  bool render = true;
  bool capture = false;
  std::vector<ConfigRange> out_ranges;
  std::vector<ConfigRange> in_ranges;
  std::optional<std::string> ranges_error;  // makes both range lists fail
  std::optional<SupportedConfig> default_out;
  std::optional<SupportedConfig> default_in;
  std::string default_error = "The requested device is no longer available";
  // Stream configurations whose build fails, with the text; and a start failure.
  std::vector<StreamConfig> refuse_build;
  std::string build_error = "the stream configuration is not supported";
  std::optional<std::string> start_error;
  std::vector<std::shared_ptr<FakeStreamState>> streams;  // every stream built, oldest first

  std::optional<std::string> name() const override { return display_name; }
  bool is_render() const override { return render; }
  bool is_capture() const override { return capture; }
  std::expected<std::vector<ConfigRange>, std::string> output_ranges() const override;
  std::expected<std::vector<ConfigRange>, std::string> input_ranges() const override;
  std::expected<SupportedConfig, std::string> default_output_config() const override;
  std::expected<SupportedConfig, std::string> default_input_config() const override;
  std::expected<std::unique_ptr<Stream>, std::string> build_output(const StreamConfig& config, SampleFormat format,
                                                                   OutputCallback data, ErrorCallback error) override;
  std::expected<std::unique_ptr<Stream>, std::string> build_input(const StreamConfig& config, SampleFormat format,
                                                                  InputCallback data, ErrorCallback error) override;

 private:
  // One stream of either direction; the other direction's callback is empty.
  std::expected<std::unique_ptr<Stream>, std::string> build(const StreamConfig& config, SampleFormat format,
                                                            bool output, OutputCallback on_output,
                                                            InputCallback on_input, ErrorCallback error);
};

class FakeHost : public Host {
 public:
  std::string system_name = "Fake";
  std::vector<std::shared_ptr<FakeDevice>> all;
  std::shared_ptr<FakeDevice> default_out;
  std::shared_ptr<FakeDevice> default_in;
  std::optional<std::string> enumerate_error;

  std::string name() const override { return system_name; }
  std::expected<std::vector<DevicePtr>, std::string> devices() const override;
  DevicePtr default_output() const override { return default_out; }
  DevicePtr default_input() const override { return default_in; }
};

class FakeBackend : public AudioBackend {
 public:
  std::vector<std::shared_ptr<FakeHost>> systems;
  std::vector<HostPtr> hosts() const override { return {systems.begin(), systems.end()}; }
};

}  // namespace davud_playback::devices
