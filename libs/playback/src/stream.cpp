/*
 * Opens an output device and feeds it rendered audio in the sample format it takes. `open_device`
 * settles the device, channel count, rate and format; `candidates` turns that choice into a list
 * of configurations, and `first_started` walks the list with the caller's build and start steps.
 * `build_output` puts an `OutputFeed` behind the data callback, where each buffer is rendered as
 * floats and then converted. The `Fault` is shared between the feed and the error callback, so
 * either can outlive the other.
 */
#include "davud/playback/stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "davud/mix/threads.h"
#include "log.h"

namespace davud_playback::stream {

using devices::SampleFormat;

// Searches the listed ranges first and turns to the device's default configuration only when none
// fits. The error string is what the caller gets if neither yields a format that has a rank.
std::expected<OpenedDevice, std::string> open_device(const devices::AudioBackend& backend, std::uint32_t sample_rate,
                                                     std::uint16_t channels, const devices::AudioConfig& config) {
  auto system = devices::host(backend, config.system);
  devices::DevicePtr dev = system ? devices::device(*system, config.output, true) : nullptr;
  if (!dev) return std::unexpected(std::string("no output device"));
  std::string name = devices::device_name(*dev).value_or("Audio device");
  // A mono request still searches for stereo: 1 channel gives a cap of 2, while 6 accepts ranges
  // of 2 to 6 channels.
  const std::uint16_t cap = std::max<std::uint16_t>(channels, 2);

  std::vector<devices::ConfigRange> ranges;
  if (dev->is_render()) {
    if (auto listed = dev->output_ranges()) ranges = std::move(*listed);
  }
  // Ranges without a rank must go before the search, which dereferences `format_rank` unchecked.
  std::erase_if(ranges, [](const devices::ConfigRange& r) { return !devices::format_rank(r.format); });

  std::vector<std::uint32_t> rates;
  // The configured rate comes first and the search stops at the first rate that fits, so a range
  // at that rate wins even over a better format at `sample_rate`.
  if (config.sample_rate) rates.push_back(*config.sample_rate);
  rates.push_back(sample_rate);

  std::optional<devices::SupportedConfig> chosen;
  for (auto rate : rates) {
    const devices::ConfigRange* best = nullptr;
    for (const auto& r : ranges) {
      if (r.min_rate > rate || rate > r.max_rate || r.channels < 2 || r.channels > cap) continue;
      const auto rank = *devices::format_rank(r.format);
      // The lowest format rank wins, then the most channels; on a full tie the range listed
      // earlier stays.
      if (!best || rank < *devices::format_rank(best->format) ||
          (rank == *devices::format_rank(best->format) && r.channels > best->channels)) {
        best = &r;
      }
    }
    if (best) {
      chosen = devices::SupportedConfig{best->channels, rate, best->buffer, best->format};
      break;
    }
  }
  if (!chosen) {
    if (!dev->is_render()) return std::unexpected(std::string("Device does not support output"));
    auto fallback = dev->default_output_config();
    if (!fallback) return std::unexpected(fallback.error());
    if (devices::format_rank(fallback->format)) {
      chosen = *fallback;
    } else {
      // The default's format has no rank, so its rate and channels are tried with a listed format,
      // then the requested rate with `cap`.
      chosen = devices::supported_format_config(ranges, fallback->sample_rate, fallback->channels);
      if (!chosen) chosen = devices::supported_format_config(ranges, sample_rate, cap);
      if (!chosen) {
        return std::unexpected(std::string("unsupported device sample format ") + devices::format_name(fallback->format));
      }
    }
  }
  devices::StreamConfig stream_config{chosen->channels, chosen->sample_rate, std::nullopt};
  // Without a buffer size that the chosen range accepts, `buffer_frames` stays empty and no size
  // is asked for.
  if (devices::buffer_size(config.buffer_size, chosen->buffer)) stream_config.buffer_frames = config.buffer_size;
  return OpenedDevice{std::move(dev), std::move(name), stream_config, chosen->format};
}

std::vector<devices::StreamConfig> candidates(const devices::StreamConfig& chosen) {
  std::vector<devices::StreamConfig> list{chosen};
  // A fixed buffer size may be refused when the stream is opened, so the same configuration
  // follows without one. With no size set, the list has one entry.
  if (chosen.buffer_frames) {
    auto fallback = chosen;
    fallback.buffer_frames.reset();
    list.push_back(fallback);
  }
  return list;
}

// A failed build or start is logged and the next configuration tried. An attempt that was built
// but did not start is destroyed before the next build. Returns the configuration that worked
// along with its stream, or nothing when the list runs out.
std::optional<std::pair<devices::StreamConfig, Opened>> first_started(std::span<const devices::StreamConfig> list,
                                                                      const BuildAttempt& build,
                                                                      const StartAttempt& start) {
  for (const auto& config : list) {
    auto attempt = build(config);
    if (!attempt) {
      log_detail::warn(log_detail::kStream, "cannot open audio stream (" + devices::debug_text(config) + "): " +
                                                attempt.error());
      continue;
    }
    if (auto started = start(*attempt); !started) {
      log_detail::warn(log_detail::kStream, "audio stream failed to start: " + started.error());
      continue;
    }
    return std::pair(config, std::move(*attempt));
  }
  return std::nullopt;
}

std::int32_t to_i32(float value) noexcept {
  if (std::isnan(value)) return 0;
  const double scaled = static_cast<double>(value) * 2147483648.0;
  if (scaled >= 2147483647.0) return 2147483647;
  if (scaled <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(scaled);
}

// 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 scales to 32768 and is held at 32767. NaN would
// pass through the clamp, so it is turned to silence before.
std::int16_t to_i16(float value) noexcept {
  if (std::isnan(value)) return 0;
  const float scaled = std::clamp(value * 32768.0F, -32768.0F, 32767.0F);
  return static_cast<std::int16_t>(scaled);
}

// `chunk_` is a whole number of frames, so a split buffer never cuts a frame in two. Counting zero
// channels as one keeps it above zero; otherwise the loop in `on_buffer` would not advance.
OutputFeed::OutputFeed(std::unique_ptr<callback::AudioState> state, std::shared_ptr<callback::Fault> fault,
                       std::shared_ptr<Shared> shared, std::size_t channels)
    : state_(std::move(state)),
      fault_(std::move(fault)),
      shared_(std::move(shared)),
      channels_(channels),
      chunk_(std::max<std::size_t>(channels, 1) * kChunkFrames),
      scratch_(chunk_, 0.0F) {}

// `samples` counts interleaved values, not frames. A buffer of any length is rendered in pieces of
// at most `chunk_`, so `scratch_` never has to grow in the callback.
void OutputFeed::on_buffer(void* data, std::size_t samples, SampleFormat format) noexcept {
  davud_mix::threads::mark_audio_thread();
  for (std::size_t start = 0; start < samples; start += chunk_) {
    const std::size_t n = std::min(chunk_, samples - start);
    callback::guarded_block(*fault_, *shared_, std::span<float>(scratch_.data(), n), *state_, channels_);
    switch (format) {
      case SampleFormat::I32: {
        auto* out = static_cast<std::int32_t*>(data) + start;
        for (std::size_t i = 0; i < n; ++i) out[i] = to_i32(scratch_[i]);
        break;
      }
      case SampleFormat::I16: {
        auto* out = static_cast<std::int16_t*>(data) + start;
        for (std::size_t i = 0; i < n; ++i) out[i] = to_i16(scratch_[i]);
        break;
      }
      // What is neither I32 nor I16 is taken as 32-bit float and copied unchanged.
      default:
        std::memcpy(static_cast<float*>(data) + start, scratch_.data(), n * sizeof(float));
        break;
    }
  }
}

void on_output_error(callback::Fault& fault, const devices::StreamError& error) {
  davud_mix::threads::mark_audio_thread();
  using Kind = devices::StreamError::Kind;
  // Only these two kinds mark the device as failed; other errors are just logged.
  if (error.kind == Kind::DeviceNotAvailable || error.kind == Kind::StreamInvalidated) fault.device_error.store(true);
  log_detail::warn(log_detail::kStream, "audio stream error: " + error.text);
}

std::expected<std::unique_ptr<devices::Stream>, std::string> build_output(
    devices::Device& device, const devices::StreamConfig& config, SampleFormat format,
    std::unique_ptr<callback::AudioState> state, std::shared_ptr<callback::Fault> fault,
    std::shared_ptr<Shared> shared) {
  // The feed owns a move-only state, so it sits behind a `shared_ptr` to keep the callback
  // copyable. `state` is used up here even if the device then refuses the stream: another attempt
  // needs a new one.
  auto feed = std::make_shared<OutputFeed>(std::move(state), fault, std::move(shared), config.channels);
  auto on_data = [feed, format](void* data, std::size_t samples) { feed->on_buffer(data, samples, format); };
  auto on_error = [fault](const devices::StreamError& error) { on_output_error(*fault, error); };
  return device.build_output(config, format, std::move(on_data), std::move(on_error));
}

}  // namespace davud_playback::stream
