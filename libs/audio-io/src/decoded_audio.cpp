#include "davud/audio-io/decoded_audio.h"

#include <algorithm>
#include <utility>

#include "stretch_check.h"

namespace davud_audio_io::decoded_audio {

Reader::Reader(decoded_cache::Cached cached)
    : channels_(cached.channels.size()),
      frames_(cached.channels.empty() ? 0 : cached.channels.front().size()),
      sample_rate_(cached.sample_rate),
      channel_spans_(cached.channels),
      samples_file_(cached.mapping),
      record_file_(std::move(cached.file)),
      record_device_(cached.mapping->device()),
      record_inode_(cached.mapping->inode()),
      peaks_(std::move(cached.peaks)),
      by_channel_(std::move(cached.checks)) {
  if (channels_ == 1) frames_as_they_lie_ = {channel_spans_.front().data(), 1, frames_};
}

Reader::Reader(float_wav_index::InPlace found, std::filesystem::path index)
    : channels_(found.samples.channels),
      frames_(found.samples.frames),
      sample_rate_(found.sample_rate),
      interleaved_(found.samples.channels > 1),
      read_in_place_(true),
      frames_as_they_lie_(found.samples),
      samples_file_(found.file),
      record_file_(std::move(index)),
      record_device_(found.index->device()),
      record_inode_(found.index->inode()),
      peaks_(std::move(found.peaks)) {
  if (!interleaved_) {
    // One channel lies just as a planar cache's does, and is read and checked as one.
    channel_spans_ = {std::span<const float>(found.samples.data, static_cast<std::size_t>(found.samples.frames))};
    decoded_cache::Checks kept;
    kept.mapping = found.index;  // where the overview lies
    kept.channels = channel_spans_;
    kept.overviews = std::move(found.overviews);
    kept.sample_checks = {found.sample_checks};
    kept.overview_checks = std::move(found.overview_checks);
    by_channel_ = std::move(kept);
  } else {
    by_frame_ = std::move(found);
  }
}

std::vector<std::vector<std::uint32_t>> Reader::stretch_checks() const {
  std::vector<std::vector<std::uint32_t>> out;
  if (by_frame_) {
    out.emplace_back(by_frame_->sample_checks.begin(), by_frame_->sample_checks.end());
    return out;
  }
  out.reserve(by_channel_->sample_checks.size());
  for (const std::span<const std::uint32_t> channel : by_channel_->sample_checks) {
    out.emplace_back(channel.begin(), channel.end());
  }
  return out;
}

bool Reader::samples_intact(std::uint64_t first, ChannelSpans samples) const {
  return by_channel_ && by_channel_->samples_intact(first, samples);
}

bool Reader::frames_intact(std::uint64_t first, std::span<const float> frames) const {
  return by_frame_ && by_frame_->samples_intact(first, frames);
}

bool Reader::overview_intact() const {
  return by_frame_ ? by_frame_->overview_intact() : by_channel_->overview_intact();
}

std::optional<decoded_cache::SourceStamp> made_from(const std::filesystem::path& record) {
  if (auto recorded = decoded_cache::recorded_stamp(record)) return *recorded;
  if (auto recorded = float_wav_index::made_from(record)) return *recorded;
  return std::nullopt;
}

std::vector<std::uint32_t> interleaved_checks(ChannelSpans channels) {
  if (channels.empty()) return {};
  const std::size_t width = channels.size();
  const std::uint64_t frames = channels.front().size();
  stretch_check::Checker checker(static_cast<std::size_t>(decoded_cache::kCheckFrames) * width * sizeof(float));
  std::vector<float> woven(static_cast<std::size_t>(decoded_cache::kCheckFrames) * width);
  for (std::uint64_t first = 0; first < frames; first += decoded_cache::kCheckFrames) {
    const auto count = static_cast<std::size_t>(std::min(decoded_cache::kCheckFrames, frames - first));
    for (std::size_t c = 0; c < width; ++c) {
      for (std::size_t i = 0; i < count; ++i) woven[i * width + c] = channels[c][first + i];
    }
    checker.feed(std::as_bytes(std::span<const float>(woven).first(count * width)));
  }
  return checker.finish();
}

std::expected<Writer, std::string> Writer::planar(const std::filesystem::path& cache, std::size_t channels,
                                                  std::uint32_t sample_rate, std::uint64_t frames, bool estimated) {
  auto begun = decoded_cache::Builder::begin(cache, channels, frames, estimated);
  if (!begun) return std::unexpected(std::move(begun.error()));
  return Writer(Form(std::in_place_type<decoded_cache::Builder>, std::move(*begun)), sample_rate);
}

std::expected<Writer, std::string> Writer::float_wav(const std::filesystem::path& wav,
                                                     const std::filesystem::path& index, std::size_t channels,
                                                     std::uint32_t sample_rate) {
  auto begun = float_wav_index::Writer::begin(wav, channels, sample_rate);
  if (!begun) return std::unexpected(std::move(begun.error()));
  return Writer(Form(std::in_place_type<FloatWav>, FloatWav{std::move(*begun), index}), sample_rate);
}

std::expected<void, std::string> Writer::append(ChannelSpans block) {
  if (auto* planar = std::get_if<decoded_cache::Builder>(&form_)) return planar->append(block);
  return std::get<FloatWav>(form_).writer.append(block);
}

std::uint64_t Writer::frames() const {
  if (const auto* planar = std::get_if<decoded_cache::Builder>(&form_)) return planar->frames();
  return std::get<FloatWav>(form_).writer.frames();
}

std::expected<void, std::string> Writer::finish(const decoded_cache::SourceStamp& made_from) {
  if (auto* planar = std::get_if<decoded_cache::Builder>(&form_)) return planar->finish(made_from, sample_rate_);
  FloatWav& wav = std::get<FloatWav>(form_);
  return wav.writer.finish(wav.index, made_from);
}

}  // namespace davud_audio_io::decoded_audio
