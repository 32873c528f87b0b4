#pragma once
// The audio device layer as playback and recording see it: audio systems
// (hosts) with devices that describe what they can do and build streams.
// RtAudio serves it on the machine (rtaudio_backend.h); FakeBackend serves it
// in tests (fake_backend.h).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace davud_playback::devices {

// Sample formats a device may report. Only F32, I32 and I16 are usable.
enum class SampleFormat : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U32, U64, F32, F64, Dsd };

// The layer's short name of a format ("f32", "i24", ...).
const char* format_name(SampleFormat format) noexcept;

struct BufferRange {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  friend bool operator==(const BufferRange&, const BufferRange&) = default;
};

// One supported configuration range of a device.
struct ConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_rate = 0;  // Hz, inclusive
  std::uint32_t max_rate = 0;  // Hz, inclusive
  std::optional<BufferRange> buffer;  // none: the layer does not know
  SampleFormat format = SampleFormat::F32;
  friend bool operator==(const ConfigRange&, const ConfigRange&) = default;
};

// A supported configuration with one sample rate.
struct SupportedConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::optional<BufferRange> buffer;
  SampleFormat format = SampleFormat::F32;
  friend bool operator==(const SupportedConfig&, const SupportedConfig&) = default;
};

// What a stream is built with. No buffer_frames: the device's default size.
struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint32_t> buffer_frames;
  friend bool operator==(const StreamConfig&, const StreamConfig&) = default;
};

// "StreamConfig { channels: 2, sample_rate: 48000, buffer_size: Fixed(256) }".
std::string debug_text(const StreamConfig& config);

// An error a running stream reports, or a failure of the layer.
struct StreamError {
  enum class Kind : std::uint8_t {
    DeviceNotAvailable,  // the device is gone (unplugged)
    StreamInvalidated,   // the configuration no longer holds; the stream must be rebuilt
    Other,               // underruns, route changes and everything else
  };
  Kind kind = Kind::Other;
  std::string text;
};

// A built stream. Dropping it stops it and ends its callbacks.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual std::expected<void, std::string> start() = 0;
  // The frames per buffer the layer settled on, when it knows.
  virtual std::optional<std::uint32_t> buffer_frames() const { return std::nullopt; }
  // Times the audio system itself lost input since the stream was built, as
  // its driver flags it (a late JACK cycle, an input overflow): input missing
  // for a reason other than our own.
  virtual std::uint64_t overruns() const { return 0; }
  // For a stream whose callback does not come back (a plug-in stuck in it):
  // closing it would wait for that callback for good, in every audio system.
  // Cuts its output off from what it played into where that takes no wait,
  // and tells its error callback nothing more; the caller then keeps the
  // stream, and what its callback reads, for the rest of the process
  // instead of dropping it (see keep_for_good).
  virtual void abandon() noexcept {}
};

// Abandons the stream and keeps it for the rest of the process: never
// closed, so nothing waits for its stuck callback.
void keep_for_good(std::unique_ptr<Stream> stream) noexcept;

// Interleaved samples in the stream's format: `data` holds frames x channels
// values of that format.
using OutputCallback = std::function<void(void* data, std::size_t samples)>;
using InputCallback = std::function<void(const void* data, std::size_t samples)>;
using ErrorCallback = std::function<void(const StreamError& error)>;

class Device {
 public:
  virtual ~Device() = default;
  // The display name; none when it cannot be read.
  virtual std::optional<std::string> name() const = 0;
  virtual bool is_render() const = 0;   // an output endpoint
  virtual bool is_capture() const = 0;  // an input endpoint
  virtual std::expected<std::vector<ConfigRange>, std::string> output_ranges() const = 0;
  virtual std::expected<std::vector<ConfigRange>, std::string> input_ranges() const = 0;
  virtual std::expected<SupportedConfig, std::string> default_output_config() const = 0;
  virtual std::expected<SupportedConfig, std::string> default_input_config() const = 0;
  virtual std::expected<std::unique_ptr<Stream>, std::string> build_output(const StreamConfig& config,
                                                                           SampleFormat format,
                                                                           OutputCallback data,
                                                                           ErrorCallback error) = 0;
  virtual std::expected<std::unique_ptr<Stream>, std::string> build_input(const StreamConfig& config,
                                                                          SampleFormat format, InputCallback data,
                                                                          ErrorCallback error) = 0;
};

using DevicePtr = std::shared_ptr<Device>;

// One audio system.
class Host {
 public:
  virtual ~Host() = default;
  virtual std::string name() const = 0;
  // Every device in the layer's order, or the layer's error.
  virtual std::expected<std::vector<DevicePtr>, std::string> devices() const = 0;
  virtual DevicePtr default_output() const = 0;
  virtual DevicePtr default_input() const = 0;
};

using HostPtr = std::shared_ptr<Host>;

// The audio systems of the machine, the default one first.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::vector<HostPtr> hosts() const = 0;
  // What the user should hear of their own links to our streams since the
  // last call (a linked port of theirs that went away), oldest first.
  virtual std::vector<std::string> take_notices() { return {}; }
};

}  // namespace davud_playback::devices
