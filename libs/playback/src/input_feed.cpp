#include "davud/playback/input_feed.h"

#include <algorithm>
#include <cstring>

#include "davud/mix/threads.h"
#include "davud/playback/devices.h"
#include "log.h"

namespace davud_playback::record {

using devices::SampleFormat;

std::optional<devices::SupportedConfig> pick_input_config(std::span<const devices::ConfigRange> ranges,
                                                          std::uint32_t sample_rate) {
  const devices::ConfigRange* best = nullptr;
  std::uint32_t best_rank = 0;
  for (const auto& r : ranges) {
    const auto rank = devices::format_rank(r.format);
    if (!rank || r.min_rate > sample_rate || sample_rate > r.max_rate) continue;
    if (!best || *rank < best_rank || (*rank == best_rank && r.channels > best->channels)) {
      best = &r;
      best_rank = *rank;
    }
  }
  if (!best) return std::nullopt;
  return devices::SupportedConfig{best->channels, sample_rate, best->buffer, best->format};
}

InputFeed::InputFeed(std::uint64_t channels, std::shared_ptr<InputRing> monitor, std::shared_ptr<Shared> shared)
    : chunk_(std::max<std::uint64_t>(channels, 1) * 8192),
      scratch_(chunk_, 0.0F),
      monitor_(std::move(monitor)),
      shared_(std::move(shared)) {}

void InputFeed::feed(std::span<const float> chunk) noexcept {
  if (monitor_) monitor_->push(chunk);
  if (shared_->recording.load(std::memory_order_acquire)) {
    const std::uint64_t arming = shared_->arming.load(std::memory_order_acquire);
    if (arming != arming_) {
      arming_ = arming;
      pending_ = 0;
    }
    shared_->ring.push(chunk, pending_);
  } else {
    pending_ = 0;
  }
}

void InputFeed::on_block(const void* data, std::size_t samples, SampleFormat format) noexcept {
  davud_mix::threads::mark_audio_thread();
  shared_->guarded([&] {
    for (std::size_t start = 0; start < samples; start += chunk_) {
      const std::size_t n = std::min<std::size_t>(chunk_, samples - start);
      switch (format) {
        case SampleFormat::I16: {
          const auto* in = static_cast<const std::int16_t*>(data) + start;
          for (std::size_t i = 0; i < n; ++i) scratch_[i] = static_cast<float>(in[i]) * (1.0F / 32768.0F);
          break;
        }
        case SampleFormat::I32: {
          const auto* in = static_cast<const std::int32_t*>(data) + start;
          for (std::size_t i = 0; i < n; ++i) {
            scratch_[i] = static_cast<float>(static_cast<double>(in[i]) * (1.0 / 2147483648.0));
          }
          break;
        }
        default:
          std::memcpy(scratch_.data(), static_cast<const float*>(data) + start, n * sizeof(float));
          break;
      }
      feed(std::span<const float>(scratch_.data(), n));
    }
  });
}

void on_input_error(Shared& shared, const devices::StreamError& error) {
  davud_mix::threads::mark_audio_thread();
  using Kind = devices::StreamError::Kind;
  if (error.kind == Kind::DeviceNotAvailable || error.kind == Kind::StreamInvalidated) {
    auto running = static_cast<std::uint8_t>(StreamState::Running);
    shared.state.compare_exchange_strong(running, static_cast<std::uint8_t>(StreamState::Unavailable));
  }
  log_detail::warn(log_detail::kRecord, "input stream error: " + error.text);
}

std::expected<std::unique_ptr<devices::Stream>, std::string> build_input(devices::Device& device,
                                                                         const devices::StreamConfig& config,
                                                                         SampleFormat format,
                                                                         std::shared_ptr<Shared> shared,
                                                                         std::shared_ptr<InputRing> monitor) {
  auto feed = std::make_shared<InputFeed>(config.channels, std::move(monitor), shared);
  auto on_data = [feed, format](const void* data, std::size_t samples) { feed->on_block(data, samples, format); };
  auto on_error = [shared](const devices::StreamError& error) { on_input_error(*shared, error); };
  return device.build_input(config, format, std::move(on_data), std::move(on_error));
}

}  // namespace davud_playback::record
