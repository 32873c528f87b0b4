/*
 * Encodes float channels to MP3 and writes the result into an Out. Writer::open checks the options
 * and creates the encoder; each write then sends samples through rate_, if there is one,
 * interleaves them for the encoder and drains finished chunks into sink_. finish must come last:
 * it pushes out what the filter and the encoder still hold, then goes back to the stream's start
 * to write the info frame. A failed write sets failed_, and write and finish refuse from then on.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "davud/audio-io/mp3.h"

namespace davud_audio_io {
namespace {

constexpr std::uint32_t SILENT_FRAMES = 1152;  // one MPEG-1 Layer III frame

// The converter's low-pass for a bit rate: on below 224 kbit/s.
struct LowPass {
  bool on = false;
  double cutoff_hz = 0.0;
};

// When on is true, Rate::make builds a filter even for equal rates, so a 44100 Hz source at 128
// kbps and 44100 Hz still goes through rate_.
LowPass low_pass_for(std::uint32_t bitrate) {
  switch (bitrate) {
    case 128:
      return {true, 16'000.0};
    case 160:
      return {true, 17'500.0};
    case 192:
      return {true, 18'500.0};
    default:
      return {};
  }
}

std::string bitrate_list() {
  std::string text = "[";
  for (std::size_t i = 0; i < mp3::ALLOWED_BITRATES.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(mp3::ALLOWED_BITRATES[i]);
  }
  return text + "]";
}

std::expected<void, AudioError> check_stream(std::size_t channels, std::uint32_t source_rate,
                                             const mp3::Mp3Options& options) {
  if (auto ok = options.check(); !ok) return ok;
  if (channels != 1 && channels != 2) {
    return std::unexpected(
        AudioError::unsupported("an MP3 of " + std::to_string(channels) + " channels (it holds one or two)"));
  }
  if (source_rate == 0) return std::unexpected(AudioError::unsupported("audio with no sample rate"));
  return {};
}

std::vector<std::span<const float>> views_of(const std::vector<std::vector<float>>& lists) {
  // The spans point into the lists and go stale once a list grows or is destroyed.
  return {lists.begin(), lists.end()};
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::mp3 {

std::expected<void, AudioError> Mp3Options::check() const {
  if (std::find(ALLOWED_BITRATES.begin(), ALLOWED_BITRATES.end(), bitrate) == ALLOWED_BITRATES.end()) {
    return std::unexpected(AudioError::unsupported("an MP3 of " + std::to_string(bitrate) + " kbps (use one of " +
                                                   bitrate_list() + ")"));
  }
  if (sample_rate != 44'100 && sample_rate != 48'000) {
    return std::unexpected(
        AudioError::unsupported("an MP3 at " + std::to_string(sample_rate) + " Hz (use 44100 or 48000)"));
  }
  return {};
}

std::uint32_t Mp3Options::rate_for(std::uint32_t source_rate) {
  // 88200 is a multiple of 44100 and keeps to it, while 22050 and 32000 go to 48000. Zero is
  // tested first because 0 % 44100 is also 0.
  return source_rate != 0 && source_rate % 44'100 == 0 ? 44'100 : 48'000;
}

std::expected<Writer, AudioError> Writer::open(Out sink, std::size_t channels, std::uint32_t source_rate,
                                               Mp3Options options) {
  // open_with checks again, since it can be called alone; checking here first means no encoder is
  // created for refused options.
  if (auto ok = check_stream(channels, source_rate, options); !ok) return std::unexpected(ok.error());
  return open_with(std::move(sink), channels, source_rate, options, make_lame_encoder(options.bitrate));
}

std::expected<Writer, AudioError> Writer::open_with(Out sink, std::size_t channels, std::uint32_t source_rate,
                                                    Mp3Options options, std::unique_ptr<Encoder> encoder) {
  if (auto ok = check_stream(channels, source_rate, options); !ok) return std::unexpected(ok.error());
  // Taken before any byte is written, because the sink may already hold data and finish seeks back
  // to this spot.
  const auto start = sink.position();
  if (!start) return std::unexpected(AudioError::io_error(start.error()));
  if (!encoder) return std::unexpected(AudioError::encode("MP3: the encoder could not be started"));
  Writer w(std::move(sink), std::move(encoder));
  w.stream_start_ = *start;
  w.channels_ = channels;
  w.sample_rate_ = options.sample_rate;
  const LowPass low_pass = low_pass_for(options.bitrate);
  w.rate_ = Rate::make(channels, source_rate, options.sample_rate, low_pass.on, low_pass.cutoff_hz);
  w.scratch_.assign(channels, {});
  return w;
}

std::expected<void, AudioError> Writer::write(ChannelSpans input, std::uint64_t frames) {
  if (failed_) return std::unexpected(failed_write_error());
  auto result = write_block(input, frames);
  if (!result) failed_ = true;
  return result;
}

std::expected<void, AudioError> Writer::write_block(ChannelSpans input, std::uint64_t frames) {
  if (!rate_) return encode(input, frames);
  for (auto& list : scratch_) list.clear();
  // This may yield no samples while the filter waits for its window to fill; encode then only
  // drains.
  rate_->push(input, frames, scratch_);
  return encode_scratch();
}

std::expected<void, AudioError> Writer::encode_scratch() {
  const auto views = views_of(scratch_);
  return encode(views, scratch_.empty() ? 0 : scratch_[0].size());
}

std::expected<void, AudioError> Writer::encode(ChannelSpans lists, std::uint64_t frames) {
  if (frames > 0) {
    // Cleared here and not after the push: finish takes a non-empty interleave_ as the sign that
    // samples were encoded.
    interleave_.clear();
    interleave_.reserve(static_cast<std::size_t>(frames) * channels_);
    for (std::uint64_t i = 0; i < frames; ++i) {
      for (std::size_t c = 0; c < channels_; ++c) {
        const float s = c < lists.size() && i < lists[c].size() ? lists[c][static_cast<std::size_t>(i)] : 0.0f;
        // NaN and infinities become silence before they reach the encoder.
        interleave_.push_back(std::isfinite(s) ? s : 0.0f);
      }
    }
    if (auto pushed = encoder_->push(interleave_, channels_, sample_rate_); !pushed) {
      return std::unexpected(AudioError::encode("MP3: " + pushed.error()));
    }
  }
  return drain();
}

std::expected<void, AudioError> Writer::drain() {
  if (!sink_) return std::unexpected(failed_write_error());
  while (auto chunk = encoder_->take_chunk()) {
    if (auto wrote = sink_->write_all(*chunk); !wrote) return std::unexpected(AudioError::io_error(wrote.error()));
    bytes_written_ += chunk->size();
  }
  return {};
}

std::expected<Out, AudioError> Writer::finish() && {
  if (failed_) return std::unexpected(failed_write_error());
  if (rate_) {
    Rate rate = std::move(*rate_);
    rate_.reset();
    // push left its last output here; without the clear it would be encoded twice.
    for (auto& list : scratch_) list.clear();
    rate.finish(scratch_);
    if (auto ok = encode_scratch(); !ok) return std::unexpected(ok.error());
  }
  // Both tests are needed: after a short stream the encoder may not have given a chunk yet, so
  // bytes_written_ can be 0 although samples were pushed.
  if (bytes_written_ == 0 && interleave_.empty()) {
    // A stream with no samples still holds one frame of silence.
    const std::vector<float> silence(SILENT_FRAMES, 0.0f);
    const std::vector<std::span<const float>> lists(channels_, silence);
    if (auto ok = encode(lists, SILENT_FRAMES); !ok) return std::unexpected(ok.error());
  }
  // The encoder is finished before the last drain so that its remaining chunks reach the sink.
  if (auto done = encoder_->finish(); !done) return std::unexpected(AudioError::encode("MP3: " + done.error()));
  if (auto ok = drain(); !ok) return std::unexpected(ok.error());
  if (!sink_) return std::unexpected(failed_write_error());
  Out sink = std::move(*sink_);
  sink_.reset();
  const auto info = encoder_->info_frame();
  // The info frame overwrites the stream's first bytes, and the size test keeps it inside what was
  // written. With a start of 100, 5000 bytes written and a 400-byte frame, bytes 100 to 499 are
  // replaced and the sink returns to 5100.
  if (info && bytes_written_ >= info->size()) {
    auto io = [](std::error_code e) { return AudioError::io_error(e); };
    const auto end = sink.position();
    if (!end) return std::unexpected(io(end.error()));
    if (auto r = sink.seek(stream_start_); !r) return std::unexpected(io(r.error()));
    if (auto r = sink.write_all(*info); !r) return std::unexpected(io(r.error()));
    if (auto r = sink.seek(*end); !r) return std::unexpected(io(r.error()));
  }
  return sink;
}

}  // namespace davud_audio_io::mp3
