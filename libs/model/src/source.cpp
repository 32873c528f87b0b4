#include "davud/model/source.h"

#include <algorithm>
#include <array>

#include "json_support.h"

namespace davud_model::source {

SourceAudio::SourceAudio(davud_audio_io::AudioBuffer buffer) : sample_rate_(buffer.sample_rate) {
  auto owned = std::make_shared<const std::vector<std::vector<float>>>(std::move(buffer.channels));
  channels_.reserve(owned->size());
  peaks_.reserve(owned->size());
  for (const std::vector<float>& channel : *owned) {
    channels_.emplace_back(channel);
    peaks_.push_back(davud_audio_io::peaks::Peaks::build(channel));
  }
  storage_ = std::move(owned);
}

SourceAudio::SourceAudio(std::shared_ptr<const void> storage, std::vector<std::span<const float>> channels,
                         std::uint32_t sample_rate, std::vector<davud_audio_io::peaks::Peaks> peaks)
    : storage_(std::move(storage)),
      channels_(std::move(channels)),
      sample_rate_(sample_rate),
      peaks_(std::move(peaks)),
      mapped_(true),
      residency_(std::make_shared<Residency>(frames())) {}

std::uint64_t SourceAudio::frames() const {
  if (channels_.empty()) return 0;
  std::size_t shortest = channels_.front().size();
  for (const std::span<const float> channel : channels_) shortest = std::min(shortest, channel.size());
  return shortest;
}

davud_audio_io::AudioBuffer SourceAudio::copy() const {
  davud_audio_io::AudioBuffer out;
  out.sample_rate = sample_rate_;
  out.channels.reserve(channels_.size());
  for (const std::span<const float> channel : channels_) out.channels.emplace_back(channel.begin(), channel.end());
  return out;
}

SharedAudio SourcePool::get(SourceId id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

void SourcePool::insert(SourceId id, SharedAudio audio) { entries_.insert_or_assign(id, std::move(audio)); }

SharedAudio SourcePool::remove(SourceId id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  SharedAudio audio = std::move(it->second);
  entries_.erase(it);
  return audio;
}

bool SourcePool::contains(SourceId id) const { return entries_.contains(id); }

}  // namespace davud_model::source

namespace davud_json {

using davud_model::detail::finite_or;
using davud_model::source::Source;
using davud_model::source::VideoSource;

namespace {

constexpr std::array<Field, 9> kSourceFields = {{
    {"id"}, {"name"}, {"path"}, {"channels"}, {"frames"}, {"sample_rate"}, {"format"},
    {"time_reference", false}, {"unsaved", false},
}};

constexpr std::array<Field, 8> kVideoFields = {{
    {"id"}, {"name"}, {"path"}, {"width", false}, {"height", false},
    {"frame_rate", false}, {"duration", false}, {"codec", false},
}};

}  // namespace

void Codec<Source>::write(Writer& out, const Source& s) {
  out.begin_object();
  write_field(out, "id", s.id);
  write_field(out, "name", s.name);
  write_field(out, "path", s.path);
  write_field(out, "channels", s.channels);
  write_field(out, "frames", s.frames);
  write_field(out, "sample_rate", s.sample_rate);
  write_field(out, "format", s.format);
  write_field(out, "time_reference", s.time_reference);
  write_field(out, "unsaved", s.unsaved);
  out.end_object();
}

Result<Source> Codec<Source>::read(Reader& in) {
  Source s;
  auto done = read_record(in, "struct Source", kSourceFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, s.id);
      case 1: return read_into(r, s.name);
      case 2: return read_into(r, s.path);
      case 3: return read_into(r, s.channels);
      case 4: return read_into(r, s.frames);
      case 5: return read_into(r, s.sample_rate);
      case 6: return read_into(r, s.format);
      case 7: return read_into(r, s.time_reference);
      default: return read_into(r, s.unsaved);
    }
  }, 7);
  if (!done) return std::unexpected(std::move(done.error()));
  return s;
}

void Codec<VideoSource>::write(Writer& out, const VideoSource& v) {
  out.begin_object();
  write_field(out, "id", v.id);
  write_field(out, "name", v.name);
  write_field(out, "path", v.path);
  write_field(out, "width", v.width);
  write_field(out, "height", v.height);
  out.key("frame_rate");
  out.number(finite_or(v.frame_rate, 0.0));
  out.key("duration");
  out.number(finite_or(v.duration, 0.0));
  write_field(out, "codec", v.codec);
  out.end_object();
}

Result<VideoSource> Codec<VideoSource>::read(Reader& in) {
  VideoSource v;
  auto done = read_record(in, "struct VideoSource", kVideoFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, v.id);
      case 1: return read_into(r, v.name);
      case 2: return read_into(r, v.path);
      case 3: return read_into(r, v.width);
      case 4: return read_into(r, v.height);
      case 5: return read_into(r, v.frame_rate);
      case 6: return read_into(r, v.duration);
      default: return read_into(r, v.codec);
    }
  }, 3);
  if (!done) return std::unexpected(std::move(done.error()));
  return v;
}

}  // namespace davud_json
