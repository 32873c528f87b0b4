/*
 * Offers the audio systems RtAudio was built with, together with a JACK host made elsewhere,
 * behind the backend's host, device and stream interfaces. Hosts list their devices afresh on each
 * request, and a device opens a stream with an RtAudio object of its own. Audio then flows from
 * RtAudio's thread through on_audio() to the callback the caller gave. A stream being destroyed
 * hands its RtAudio object and callbacks to the shared StreamKeeper, and opening a new one first
 * gives pending closes time to settle.
 */
#include "davud/playback/rtaudio_backend.h"

#include <RtAudio.h>

#include <algorithm>
#include <atomic>
#include <string_view>

#include "davud/playback/driver_log.h"
#include "jack_backend.h"
#include "log.h"
#include "stream_keeper.h"

namespace davud_playback::devices {

namespace {

// The index is RtAudio's number for the device in one particular listing and may mean another
// device in the next.
struct Listed {
  unsigned int index = 0;
  RtAudio::DeviceInfo info;
};

// Each call makes an RtAudio object just for the listing and drops it afterwards. Exceptions end
// here and become the error text.
std::expected<std::vector<Listed>, std::string> list(RtAudio::Api api) {
  try {
    RtAudio audio(api);
    // A device it cannot probe is left out of the list; its warning would
    // only go to the standard error stream.
    audio.showWarnings(false);
    std::vector<Listed> out;
    const unsigned int count = audio.getDeviceCount();
    for (unsigned int i = 0; i < count; ++i) {
      RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
      if (!info.probed) continue;
      // The index is stored because skipped devices leave gaps: with devices 0 and 2 probed and 1
      // not, the entries at positions 0 and 1 carry the indices 0 and 2.
      out.push_back(Listed{i, std::move(info)});
    }
    return out;
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

// RtAudio converts to and from its device's native format, so every device
// takes the three usable formats; the rate list it probed is what it runs.
std::vector<ConfigRange> ranges(const RtAudio::DeviceInfo& info, unsigned int channels) {
  // One range per format and rate, with equal lowest and highest rate: rates of 44100 and 48000
  // give six ranges. A device without channels in this direction gets none.
  std::vector<ConfigRange> out;
  if (channels == 0) return out;
  // Clamped before narrowing, since the range holds 16 bits: 70000 channels would otherwise wrap
  // to 4464.
  const auto ch = static_cast<std::uint16_t>(std::min(channels, 65535U));
  for (auto format : {SampleFormat::F32, SampleFormat::I32, SampleFormat::I16}) {
    for (auto rate : info.sampleRates) out.push_back(ConfigRange{ch, rate, rate, std::nullopt, format});
  }
  return out;
}

// Formats other than the two integer ones are opened as float, in line with the formats ranges()
// offers.
RtAudioFormat rt_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16: return RTAUDIO_SINT16;
    case SampleFormat::I32: return RTAUDIO_SINT32;
    default: return RTAUDIO_FLOAT32;
  }
}

// RtAudio keeps a raw pointer to this object for the stream's whole life, so it must stay at one
// address and outlive the RtAudio object. Only the callback of the stream's own direction is set.
struct Callbacks {
  OutputCallback output;
  InputCallback input;
  ErrorCallback error;
  unsigned int channels = 0;
  std::atomic<std::uint64_t> overflows{0};  // blocks the driver flagged as overflowed input
};

// RtAudio's error callback carries no pointer of ours. It is called on the
// thread that met the error: for a running stream, the thread that calls
// on_audio, which names its stream here first.
thread_local const Callbacks* current_stream = nullptr;

void on_error(RtAudioError::Type type, const std::string& text) {
  // Warnings go to the log at debug level and never reach the stream, as they do not stop it. An
  // error met on a thread that has named no stream, such as one raised while opening, is logged as
  // a warning.
  const bool warning = type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
  if (warning || current_stream == nullptr || !current_stream->error) {
    log_detail::write(warning ? spdlog::level::debug : spdlog::level::warn, log_detail::kDevices, text);
    return;
  }
  // RtAudio has stopped the stream by now: it must be built again.
  current_stream->error(StreamError{StreamError::Kind::StreamInvalidated, text});
}

int on_audio(void* out, void* in, unsigned int frames, double, RtAudioStreamStatus status, void* user) {
  auto* callbacks = static_cast<Callbacks*>(user);
  current_stream = callbacks;
  // Relaxed order is enough: the number is only a count and orders no other data.
  if ((status & RTAUDIO_INPUT_OVERFLOW) != 0) callbacks->overflows.fetch_add(1, std::memory_order_relaxed);
  // Callers get interleaved samples, not frames: 256 frames of 2 channels are 512 samples.
  const std::size_t samples = std::size_t{frames} * callbacks->channels;
  // A stream is opened in one direction, so RtAudio passes a null buffer for the other.
  if (callbacks->output && out) callbacks->output(out, samples);
  if (callbacks->input && in) callbacks->input(in, samples);
  // Zero tells RtAudio to keep the stream running.
  return 0;
}

// A stream and what it calls, closed together on the keeper's thread.
struct Held {
  std::unique_ptr<RtAudio> audio;
  std::unique_ptr<Callbacks> callbacks;
};

void close_held(Held& held) {
  try {
    // Aborting discards output still queued, where stopping would wait for it to be played.
    if (held.audio->isStreamRunning()) held.audio->abortStream();
    if (held.audio->isStreamOpen()) held.audio->closeStream();
  } catch (const std::exception&) {
    // Closing a stream whose device is gone may fail; nothing is left to do.
  }
  // Outside the try block, so it also happens after a failed close. The RtAudio object must go
  // before the callbacks it points to; left to the struct, members would be destroyed in reverse
  // order, callbacks first.
  held.audio.reset();
}

// Owns an opened stream through a shared Held, so that the closing job can keep it alive after
// this object is gone.
class RtStream : public Stream {
 public:
  RtStream(std::unique_ptr<RtAudio> audio, std::unique_ptr<Callbacks> callbacks, unsigned int frames,
           std::shared_ptr<StreamKeeper> keeper)
      : held_(std::make_shared<Held>(Held{std::move(audio), std::move(callbacks)})),
        frames_(frames),
        keeper_(std::move(keeper)) {}
  ~RtStream() override {
    // The job takes its own reference to the held stream. The driver is therefore not closed by
    // this destructor itself, and the callbacks may still run after it returns.
    keeper_->retire([held = held_] { close_held(*held); });
  }
  std::expected<void, std::string> start() override {
    try {
      held_->audio->startStream();
      // With an error callback set, RtAudio reports a failed start there instead of throwing.
      if (!held_->audio->isStreamRunning()) return std::unexpected(std::string("the stream did not start"));
      return {};
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  }
  // The size RtAudio settled on when the stream was opened, which can differ from the one
  // requested.
  std::optional<std::uint32_t> buffer_frames() const override { return frames_; }
  std::uint64_t overruns() const override { return held_->callbacks->overflows.load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<Held> held_;
  unsigned int frames_ = 0;
  std::shared_ptr<StreamKeeper> keeper_;
};

// Answers about name, channels and rates come from the information taken at listing time; only
// opening a stream looks at the system again.
class RtDevice : public Device {
 public:
  RtDevice(RtAudio::Api api, Listed listed, std::shared_ptr<StreamKeeper> keeper)
      : api_(api), listed_(std::move(listed)), keeper_(std::move(keeper)) {}

  std::optional<std::string> name() const override { return listed_.info.name; }
  bool is_render() const override { return listed_.info.outputChannels > 0; }
  bool is_capture() const override { return listed_.info.inputChannels > 0; }
  std::expected<std::vector<ConfigRange>, std::string> output_ranges() const override {
    return ranges(listed_.info, listed_.info.outputChannels);
  }
  std::expected<std::vector<ConfigRange>, std::string> input_ranges() const override {
    return ranges(listed_.info, listed_.info.inputChannels);
  }
  std::expected<SupportedConfig, std::string> default_output_config() const override {
    if (!is_render()) return std::unexpected(std::string("Device does not support output"));
    return default_config(listed_.info.outputChannels);
  }
  std::expected<SupportedConfig, std::string> default_input_config() const override {
    if (!is_capture()) return std::unexpected(std::string("Device does not support input"));
    return default_config(listed_.info.inputChannels);
  }
  std::expected<std::unique_ptr<Stream>, std::string> build_output(const StreamConfig& config, SampleFormat format,
                                                                   OutputCallback data, ErrorCallback error) override {
    // The input callback stays empty, which makes on_audio() skip that direction; build_input()
    // does the reverse.
    auto callbacks = std::make_unique<Callbacks>();
    callbacks->output = std::move(data);
    callbacks->error = std::move(error);
    return build(config, format, std::move(callbacks), true);
  }
  std::expected<std::unique_ptr<Stream>, std::string> build_input(const StreamConfig& config, SampleFormat format,
                                                                  InputCallback data, ErrorCallback error) override {
    auto callbacks = std::make_unique<Callbacks>();
    callbacks->input = std::move(data);
    callbacks->error = std::move(error);
    return build(config, format, std::move(callbacks), false);
  }

 private:
  std::expected<SupportedConfig, std::string> default_config(unsigned int channels) const {
    // The preferred rate wins, then the first one listed: with no preference and rates of 44100
    // and 48000, the result is 44100. A device with neither cannot be given a default.
    std::uint32_t rate = listed_.info.preferredSampleRate;
    if (rate == 0 && !listed_.info.sampleRates.empty()) rate = listed_.info.sampleRates.front();
    if (rate == 0) return std::unexpected(std::string("the device reports no sample rate"));
    return SupportedConfig{static_cast<std::uint16_t>(std::min(channels, 65535U)), rate, std::nullopt,
                           SampleFormat::F32};
  }

  // Opens but does not start the stream. The steps depend on their order: earlier closes settle
  // first, then the device is looked up, and the callbacks are complete before RtAudio receives
  // their address.
  std::expected<std::unique_ptr<Stream>, std::string> build(const StreamConfig& config, SampleFormat format,
                                                            std::unique_ptr<Callbacks> callbacks, bool output) {
    // A stream closing on the keeper's thread may still hold its device.
    keeper_->settle(std::chrono::milliseconds(1000));
    try {
      auto audio = std::make_unique<RtAudio>(api_);
      // Devices are numbered anew on every listing: find this one by name.
      unsigned int index = listed_.index;
      // If the listing fails or no longer has the name, the index from the original listing is
      // used. A device first seen at 3 and now listed at 2 is opened at 2.
      if (auto now = list(api_)) {
        for (const auto& l : *now) {
          if (l.info.name == listed_.info.name) {
            index = l.index;
            break;
          }
        }
      }
      RtAudio::StreamParameters params;
      params.deviceId = index;
      params.nChannels = config.channels;
      params.firstChannel = 0;
      RtAudio::StreamOptions options;
      options.streamName = output ? "davud-out" : "davud-in";
      // Zero asks RtAudio for the smallest size it allows. openStream() writes the size it really
      // uses back into this variable.
      unsigned int frames = config.buffer_frames.value_or(0);
      // Set before opening, because on_audio() multiplies by it.
      callbacks->channels = config.channels;
      audio->showWarnings(false);
      // Passing parameters for just one side makes the stream output-only or input-only.
      audio->openStream(output ? &params : nullptr, output ? nullptr : &params, rt_format(format), config.sample_rate,
                        &frames, &on_audio, callbacks.get(), &options, &on_error);
      // Moving the unique_ptr leaves the callbacks at the address RtAudio already holds. If
      // opening throws instead, the RtAudio object is destroyed before them.
      return std::make_unique<RtStream>(std::move(audio), std::move(callbacks), frames, keeper_);
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  }

  RtAudio::Api api_;
  Listed listed_;
  std::shared_ptr<StreamKeeper> keeper_;
};

class RtHost : public Host {
 public:
  RtHost(RtAudio::Api api, std::shared_ptr<StreamKeeper> keeper) : api_(api), keeper_(std::move(keeper)) {}
  std::string name() const override { return RtAudio::getApiDisplayName(api_); }
  std::expected<std::vector<DevicePtr>, std::string> devices() const override {
    auto listed = list(api_);
    if (!listed) return std::unexpected(listed.error());
    std::vector<DevicePtr> out;
    for (auto& l : *listed) out.push_back(std::make_shared<RtDevice>(api_, std::move(l), keeper_));
    return out;
  }
  DevicePtr default_output() const override { return first_default(true); }
  DevicePtr default_input() const override { return first_default(false); }

 private:
  // A device marked as the system's default wins over list order; without such a mark the first
  // one with channels in this direction is taken. A failed listing or no fitting device gives
  // null.
  DevicePtr first_default(bool output) const {
    auto listed = list(api_);
    if (!listed) return nullptr;
    const Listed* fallback = nullptr;
    for (const auto& l : *listed) {
      const bool fits = output ? l.info.outputChannels > 0 : l.info.inputChannels > 0;
      if (!fits) continue;
      if (output ? l.info.isDefaultOutput : l.info.isDefaultInput) return std::make_shared<RtDevice>(api_, l, keeper_);
      // Points into the local listing, so it is copied into a device before returning.
      if (!fallback) fallback = &l;
    }
    return fallback ? std::make_shared<RtDevice>(api_, *fallback, keeper_) : nullptr;
  }
  RtAudio::Api api_;
  std::shared_ptr<StreamKeeper> keeper_;
};

// JACK first, through libjack itself; then the other systems RtAudio was
// built with. The first system that lists a device is the default.
class RtBackend : public AudioBackend {
 public:
  std::vector<HostPtr> hosts() const override {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    // The JACK host is one object kept for the backend's life, while the other hosts are made anew
    // on each call.
    std::vector<HostPtr> out{jack_};
    std::optional<std::size_t> first_with_devices;
    if (auto listed = jack_->devices(); listed && !listed->empty()) first_with_devices = 0;
    for (const auto api : apis) {
      // JACK is already in the list through its own host; RtAudio's version would show it twice.
      if (api == RtAudio::UNIX_JACK) continue;
      // Once a system with devices is found, the rest are added without listing them, which spares
      // opening each driver.
      if (!first_with_devices) {
        // The size before the push is the position the host is about to take.
        if (auto listed = list(api); listed && !listed->empty()) first_with_devices = out.size();
      }
      out.push_back(std::make_shared<RtHost>(api, keeper_));
    }
    if (first_with_devices) {
      const auto at = out.begin() + static_cast<std::ptrdiff_t>(*first_with_devices);
      // Moves just the chosen host to the front and keeps the order of the others: with JACK, A
      // and B and devices only on B, the result is B, JACK, A. For position 0 nothing moves.
      std::rotate(out.begin(), at, at + 1);
    }
    return out;
  }
  std::vector<std::string> take_notices() override { return patches_->take_notices(); }

 private:
  // Shared with every stream, which hands its close to it.
  std::shared_ptr<StreamKeeper> keeper_ = std::make_shared<StreamKeeper>();
  std::shared_ptr<PatchBook> patches_ = std::make_shared<PatchBook>();
  // Must stay below the keeper and the patch book: members are initialised in order of
  // declaration, and this one is built from both.
  HostPtr jack_ = make_jack_host(keeper_, patches_);
};

}  // namespace

std::unique_ptr<AudioBackend> make_rtaudio_backend() {
  // Done before the backend exists, because constructing it already creates the JACK host.
  driver_log::route_to_logger();
  return std::make_unique<RtBackend>();
}

}  // namespace davud_playback::devices
