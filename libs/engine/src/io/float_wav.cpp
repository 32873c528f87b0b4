#include "davud/engine/io/float_wav.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/file_encoder.h"
#include "davud/audio-io/out.h"
#include "davud/model/integrity.h"
#include "davud/model/source.h"

namespace davud_engine::io {

namespace {

using davud_audio_io::AudioError;

// What a block read out of a checked cache is read into: the most a block
// of all channels takes, and never less than one stretch a channel.
constexpr std::uint64_t kCopyBytes = std::uint64_t{8} << 20;

// The frames of each block of `audio`: kFloatWavBlock, or as many whole
// stretches as fit the copy's room where many channels are copied.
std::uint64_t block_frames(const davud_model::source::SourceAudio& audio, bool copied) {
  if (!copied || audio.channel_count() == 0) return kFloatWavBlock;
  constexpr std::uint64_t kStretch = davud_model::source::Integrity::kStretch;
  const std::uint64_t fit = kCopyBytes / (audio.channel_count() * sizeof(float)) / kStretch * kStretch;
  return std::clamp(fit, kStretch, kFloatWavBlock);
}

}  // namespace

std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio) {
  return write_float_wav(fd, audio, {});
}

std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio,
                                                                const std::function<bool()>& stop) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(AudioError::io_error({errno, std::generic_category()}));
  auto sink = davud_audio_io::Out::adopt_file(copy);
  if (!sink) return std::unexpected(AudioError::io_error(sink.error()));
  const davud_audio_io::EncodeOptions options{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                              davud_audio_io::FileFormat::Wav};
  const std::size_t channels = audio.channel_count();
  auto encoder = davud_audio_io::FileEncoder::create(std::move(*sink), options, channels, audio.sample_rate(),
                                                     std::nullopt);
  if (!encoder) return std::unexpected(std::move(encoder.error()));
  const std::uint64_t frames = audio.frames();
  // Audio with checks is read out of its cache into memory of the write's
  // own and checked there, interleaved audio is taken apart there; other
  // audio is encoded from where it lies.
  const davud_model::source::Integrity* integrity = audio.integrity();
  const bool copied = integrity != nullptr || !audio.planar();
  const std::uint64_t step = block_frames(audio, copied);
  std::vector<std::vector<float>> copies(copied ? channels : 0,
                                         std::vector<float>(static_cast<std::size_t>(std::min(step, frames))));
  std::vector<std::span<float>> into(copies.size());
  std::vector<std::span<const float>> block(channels);
  const auto damaged = [] { return std::unexpected(AudioError::io_error(std::make_error_code(std::errc::io_error))); };
  for (std::uint64_t at = 0; at < frames; at += step) {
    const std::uint64_t n = std::min(step, frames - at);
    if (stop && stop()) {
      return std::unexpected(AudioError::io_error(std::make_error_code(std::errc::operation_canceled)));
    }
    if (copied) {
      // The next block is on its way from the disk while this one is checked and written.
      audio.will_need(at + n, at + n + step);
      for (std::size_t c = 0; c < copies.size(); ++c) {
        into[c] = std::span<float>(copies[c]).first(static_cast<std::size_t>(n));
        block[c] = into[c];
      }
      if (!audio.read(at, into)) {
        if (integrity != nullptr) integrity->mark_damaged();
        return damaged();
      }
      if (integrity != nullptr && !integrity->verify_copy(at, block)) return damaged();
    } else {
      for (std::size_t c = 0; c < channels; ++c) {
        const std::span<const float> channel = audio.channel(c);
        const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(at, channel.size()));
        block[c] = channel.subspan(from, static_cast<std::size_t>(std::min<std::uint64_t>(n, channel.size() - from)));
      }
    }
    if (auto written = encoder->write(block, n); !written) return written;
  }
  auto finished = std::move(*encoder).finish();
  if (!finished) return std::unexpected(std::move(finished.error()));
  if (auto flushed = finished->flush(); !flushed) return std::unexpected(AudioError::io_error(flushed.error()));
  return {};
}

}  // namespace davud_engine::io
