#include "davud/playback/devices.h"

#include <algorithm>
#include <cstdlib>

#include "log.h"

namespace davud_playback::devices {

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool supports(const Device& device, bool output) { return output ? device.is_render() : device.is_capture(); }

std::vector<DeviceInfo> list_direction(const Host& host, bool output) {
  std::vector<DeviceInfo> out;
  const DevicePtr fallback = output ? host.default_output() : host.default_input();
  const std::optional<std::string> default_name = fallback ? device_name(*fallback) : std::nullopt;
  auto all = host.devices();
  if (!all) return out;
  for (const auto& dev : *all) {
    if (!dev || !supports(*dev, output)) continue;
    if (auto info = describe(*dev, default_name, output)) out.push_back(std::move(*info));
  }
  return out;
}

}  // namespace

const char* format_name(SampleFormat format) noexcept {
  switch (format) {
    case SampleFormat::I8: return "i8";
    case SampleFormat::I16: return "i16";
    case SampleFormat::I24: return "i24";
    case SampleFormat::I32: return "i32";
    case SampleFormat::I64: return "i64";
    case SampleFormat::U8: return "u8";
    case SampleFormat::U16: return "u16";
    case SampleFormat::U32: return "u32";
    case SampleFormat::U64: return "u64";
    case SampleFormat::F32: return "f32";
    case SampleFormat::F64: return "f64";
    case SampleFormat::Dsd: return "dsd";
  }
  return "?";
}

std::string debug_text(const StreamConfig& config) {
  std::string buffer =
      config.buffer_frames ? "Fixed(" + std::to_string(*config.buffer_frames) + ")" : std::string("Default");
  return "StreamConfig { channels: " + std::to_string(config.channels) +
         ", sample_rate: " + std::to_string(config.sample_rate) + ", buffer_size: " + buffer + " }";
}

void keep_for_good(std::unique_ptr<Stream> stream) noexcept {
  if (!stream) return;
  stream->abandon();
  // Dropped, the stream would close and wait for the callback that never
  // comes back: it goes with the process instead, and with it what its
  // callback reads.
  (void)stream.release();
}

std::vector<std::uint32_t> DeviceInfo::buffer_sizes() const {
  std::vector<std::uint32_t> sizes;
  for (auto size : kBufferSizes) {
    if (buffer_min && size < *buffer_min) continue;
    if (buffer_max && size > *buffer_max) continue;
    sizes.push_back(size);
  }
  return sizes;
}

AudioSystems audio_systems(const AudioBackend& backend) {
  auto systems = std::make_shared<std::vector<AudioSystem>>();
  const auto hosts = backend.hosts();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const auto& h = hosts[i];
    if (!h) continue;
    systems->push_back(AudioSystem{.name = h->name(),
                                   .is_default = i == 0,
                                   .outputs = list_direction(*h, true),
                                   .inputs = list_direction(*h, false)});
  }
  return systems;
}

std::optional<DeviceInfo> describe(const Device& dev, const std::optional<std::string>& default_name, bool output) {
  auto name = device_name(dev);
  if (!name) return std::nullopt;
  std::vector<ConfigRange> ranges;
  if (supports(dev, output)) {
    auto listed = output ? dev.output_ranges() : dev.input_ranges();
    if (!listed) return std::nullopt;
    ranges = std::move(*listed);
  }
  std::erase_if(ranges, [](const ConfigRange& r) { return !format_rank(r.format); });

  DeviceInfo info;
  info.name = *name;
  for (const auto& r : ranges) info.max_channels = std::max(info.max_channels, r.channels);
  for (auto rate : kStandardRates) {
    if (std::any_of(ranges.begin(), ranges.end(),
                    [rate](const ConfigRange& r) { return r.min_rate <= rate && rate <= r.max_rate; })) {
      info.sample_rates.push_back(rate);
    }
  }
  for (const auto& r : ranges) {
    if (!r.buffer) continue;
    info.buffer_min = info.buffer_min ? std::min(*info.buffer_min, r.buffer->min) : r.buffer->min;
    info.buffer_max = info.buffer_max ? std::max(*info.buffer_max, r.buffer->max) : r.buffer->max;
  }
  info.is_default = default_name && *default_name == *name;
  return info;
}

HostPtr host(const AudioBackend& backend, const std::optional<std::string>& system) {
  const auto hosts = backend.hosts();
  if (hosts.empty()) return nullptr;
  if (!system) return hosts.front();
  for (const auto& h : hosts) {
    if (h && equal_ignoring_ascii_case(h->name(), *system)) return h;
  }
  log_detail::warn(log_detail::kDevices, "audio system `" + *system + "` is not available; using the default");
  return hosts.front();
}

DevicePtr device(const Host& h, const std::optional<std::string>& name, bool output) {
  if (name) {
    if (auto all = h.devices()) {
      for (const auto& dev : *all) {
        if (!dev || !supports(*dev, output)) continue;
        if (auto n = device_name(*dev); n && *n == *name) return dev;
      }
    }
    log_detail::warn(log_detail::kDevices, "audio device `" + *name + "` is not available; using the default");
  }
  return output ? h.default_output() : h.default_input();
}

std::optional<std::string> device_name(const Device& dev) { return dev.name(); }

std::optional<std::uint32_t> format_rank(SampleFormat format) noexcept {
  switch (format) {
    case SampleFormat::F32: return 0;
    case SampleFormat::I32: return 1;
    case SampleFormat::I16: return 2;
    default: return std::nullopt;
  }
}

bool buffer_size(std::optional<std::uint32_t> requested, const std::optional<BufferRange>& range) noexcept {
  if (!requested) return false;
  if (!range) return *requested >= kMinBuffer && *requested <= kMaxBuffer;
  return *requested >= range->min && *requested <= range->max;
}

std::optional<SupportedConfig> supported_format_config(std::span<const ConfigRange> ranges, std::uint32_t sample_rate,
                                                       std::uint16_t channels) {
  const ConfigRange* best = nullptr;
  std::uint32_t best_rank = 0;
  auto taking_part = [&](const ConfigRange& r) {
    return format_rank(r.format) && r.min_rate <= sample_rate && sample_rate <= r.max_rate;
  };
  for (const auto& r : ranges) {
    if (!taking_part(r) || r.channels != channels) continue;
    const auto rank = *format_rank(r.format);
    if (!best || rank < best_rank) {
      best = &r;
      best_rank = rank;
    }
  }
  if (!best) {
    std::uint32_t best_distance = 0;
    for (const auto& r : ranges) {
      if (!taking_part(r)) continue;
      const auto rank = *format_rank(r.format);
      const auto distance = static_cast<std::uint32_t>(std::abs(int{r.channels} - int{channels}));
      const bool better = !best || rank < best_rank ||
                          (rank == best_rank && (distance < best_distance ||
                                                 (distance == best_distance && r.channels > best->channels)));
      if (better) {
        best = &r;
        best_rank = rank;
        best_distance = distance;
      }
    }
  }
  if (!best) return std::nullopt;
  return SupportedConfig{
      .channels = best->channels, .sample_rate = sample_rate, .buffer = best->buffer, .format = best->format};
}

}  // namespace davud_playback::devices
